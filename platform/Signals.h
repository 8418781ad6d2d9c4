// Ctrl-C (SIGINT) and SIGTERM: the handlers only note the signal; the
// interpreter and the main loop look at the note and end the game as
// closing its window would. A second signal ends the process at once.
#pragma once

#include <csignal>

namespace zr::platform {

// The number of the first stop signal received, 0 while none came.
extern volatile std::sig_atomic_t g_stop_signal;
inline bool StopRequested() { return g_stop_signal != 0; }

// Installs the handlers (once per process).
void InstallStopSignals();
// The exit status for a run ended by a stop signal: 128 + its number
// (130 for SIGINT, 143 for SIGTERM); 0 when none came.
int StopExitStatus();

}  // namespace zr::platform
