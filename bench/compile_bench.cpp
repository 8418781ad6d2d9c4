// Compiling a script of 2,000 lines: every pass, from the text to the
// program that runs.
#include <benchmark/benchmark.h>

#include <string>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"

namespace {

// Lines of the kinds a game's scripts are made of: locals, arrays, calls,
// conditions, loops, with and switch.
std::string ScriptOf2000Lines() {
  static const char* const kLines[] = {
      "var i, j, k, s, t;",
      "s = 0; t = \"\";",
      "for (i = 0; i < 10; i += 1) {",
      "  a[i] = i * 2 + floor(sqrt(i));",
      "  if (a[i] mod 3 == 0 && i > 2) s += a[i]; else s -= 1;",
      "  t += string_char_at(\"abcdef\", i mod 6 + 1);",
      "}",
      "switch (s mod 4) { case 0: k = 1; break; case 1: k = 2; break; default: k = 3; }",
      "with (all) { x += 1; y = x div 2; }",
      "while (k < 100) { k *= 2; m[k mod 7, k mod 5] = k; }",
  };
  std::string text;
  for (int line = 0; line < 2000; ++line) {
    text += kLines[line % 10];
    text += "\r\n";
  }
  return text;
}

void BM_Compile2000Lines(benchmark::State& state) {
  zr::RegisterBuiltinFunctions();
  const std::string text = ScriptOf2000Lines();
  for (auto _ : state) {
    zr::CCode code(text, false);
    if (!code.Compile()) state.SkipWithError(zr::ErrorText().c_str());
    benchmark::DoNotOptimize(code.i_ops.data());
  }
}
BENCHMARK(BM_Compile2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
