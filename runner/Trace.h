// The trace log: "Trace.log" beside the executable, appended to, CRLF lines.
#pragma once

#include <string>
#include <string_view>

namespace zr {

extern bool TraceEnabled;

// Switches tracing on from the environment and the program arguments.
// Every argument is examined; tracing is never switched off once on.
void InitTrace(int argc, char** argv);
// Folder of the running executable (with trailing '/').
std::string ExecutableFolder();
std::string ExecutablePath();
// Where trace lines go; defaults to Trace.log beside the executable.
void SetTraceFile(std::string path);
// Appends text (one or more lines) when tracing is on; touches nothing otherwise.
void WriteTrace(std::string_view text);
// The two start lines.
void TraceBanner();

inline constexpr char kProductBanner[] = "               Zandrel Runner v8.1.141.11549";
inline constexpr char kVersionText[] = "8.1.141.11549";

}  // namespace zr
