#include "Signals.h"

namespace zr::platform {

volatile std::sig_atomic_t g_stop_signal = 0;

namespace {
void OnStopSignal(int sig) {
  if (g_stop_signal == 0) g_stop_signal = sig;
}
}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = &OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // The handler goes back to the default after the first signal, so a
  // second Ctrl-C ends a game that does not stop.
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int StopExitStatus() { return g_stop_signal ? 128 + int(g_stop_signal) : 0; }

}  // namespace zr::platform
