// zandrel eval: script code from the command line, run in a game of one
// empty room without a window.
#pragma once

namespace zr {

// Runs the pieces of code given by argv[first..argc); returns the exit status.
int RunEval(int argc, char** argv, int first);

}  // namespace zr
