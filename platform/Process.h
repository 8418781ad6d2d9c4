// Starting other programs and the priority of this one.
//
// Programs are started directly with an argument vector, never through a
// shell, so no text a game passes can become a command of its own.
// Documents and web addresses are handed to xdg-open as one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr::platform {

// Splits a command line into arguments by the Windows rules: arguments are
// separated by spaces and tabs; double quotes group; inside or outside quotes
// 2n backslashes before a quote give n backslashes and the quote acts, 2n+1
// give n backslashes and a literal quote; "" inside quotes gives one quote;
// other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts `program` (a host path, or a name found on PATH) with `args`
// (argv[1..]) in the current folder. Returns the process id, or -1 with
// `error` set when the program could not be started.
int StartProgram(const std::string& program, const std::vector<std::string>& args, std::string* error = nullptr);
// Opens a document or a web address with xdg-open; -1 when that fails.
int OpenWithDesktop(const std::string& target);
// Waits for the process to end, calling `pump` (when set) every 50 ms.
// Returns the exit status, or -1.
int WaitForProcess(int pid, void (*pump)());
// Runs `program` with `args` and collects what it writes to standard output
// (at most `max_output` bytes; the rest is read and dropped), calling `pump`
// (when set) while it runs. Returns the exit status, or -1 when it could not
// be started or did not end normally.
int RunForOutput(const std::string& program, const std::vector<std::string>& args, std::string& output,
                 size_t max_output, void (*pump)());
// True when `name` is an executable file in a folder of PATH.
bool OnPath(const std::string& name);
// Collects the programs started earlier that have ended (no zombies stay).
void ReapPrograms();

// True for an address that the desktop opens in a browser or mail program
// ("http://", "https://", "ftp://", "mailto:", "www.").
bool IsWebAddress(std::string_view text);
// True when `path` is a regular file this user may execute.
bool IsExecutableFile(const std::string& path);

// The priority of the calling thread: 3 highest ... 0 normal ... -3 idle.
// Raising it needs the right to do so; without it nothing changes.
void SetProgramPriority(int level);

}  // namespace zr::platform
