// A million calls of a native function of two reals (zr_example_hypot of
// the example library): through the external_call routine, as the
// interpreter calls a builtin, and through libffi directly in a plain loop
// with the signature prepared once. Prints both times, their ratio and the
// allocations of the external_call loop (none expected).
//
//   bench_external [calls]
#include <ffi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "code/Code_Function.h"
#include "code/Function_External.h"
#include "code/Variable_Class.h"
#include "platform/Native_Library.h"

#include "runner/tests/allocation_counter.h"

using namespace zr;


namespace {

// Returns the span from a to b in seconds as a double.
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Sets the counting of allocations so that g_allocations can be sampled around the external_call
  // loop.
  g_count_allocations = true;
  const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  RegisterBuiltinFunctions();
  // Binding the external functions by name is what lets FindFunction find external_define2 and
  // external_call.
  InstallExternalFunctions([](std::string_view name, TRoutine r) { BindFunction(name, r); });

  // Through external_define and external_call.
  const TRoutine define = GetFunction(FindFunction("external_define2"))->f_routine;
  const TRoutine call = GetFunction(FindFunction("external_call"))->f_routine;
  RValue args[kMaxArguments];
  RValue result;
  SetString(args[0], ZR_BENCH_EXAMPLE_LIBRARY);
  SetString(args[1], "zr_example_hypot");
  // The result is the id of the defined function, negative when defining fails; it becomes the
  // first argument of every call.
  define(nullptr, nullptr, 5, result, args);
  if (result.val < 0) {
    std::fprintf(stderr, "cannot define zr_example_hypot of %s\n", ZR_BENCH_EXAMPLE_LIBRARY);
    return 1;
  }
  const double id = result.val;

  // The same function through libffi alone.
  std::string error;
  void* lib = platform::OpenNativeLibrary(ZR_BENCH_EXAMPLE_LIBRARY, {}, error);
  void* fn = lib ? platform::FindNativeFunction(lib, "zr_example_hypot", error) : nullptr;
  if (!fn) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ffi_cif cif;
  ffi_type* types[2] = {&ffi_type_double, &ffi_type_double};
  // The signature, two doubles in and one double out, is prepared once and reused for every
  // ffi_call.
  ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_double, types);

  // The best times start at 1e9 s, so the first round always replaces them.
  double best_routine = 1e9, best_ffi = 1e9, sum_routine = 0, sum_ffi = 0;
  uint64_t allocations = 0;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    // Only the external_call loop is counted for allocations; the libffi loop lies outside the
    // before and after samples.
    const uint64_t before = g_allocations;
    for (long i = 0; i < calls; ++i) {
      SetReal(args[0], id);
      // i & 1023 repeats the inputs 0 to 1023 in both loops, so the two loops see the same calls
      // in the same order.
      SetReal(args[1], double(i & 1023));
      SetReal(args[2], 2.0);
      SetReal(result, 0.0);
      // The argument count of 3 covers the id and the function's two reals.
      call(nullptr, nullptr, 3, result, args);
      sum_routine += result.val;
    }
    allocations += g_allocations - before;
    auto t1 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) {
      double a = double(i & 1023), b = 2.0, out = 0.0;
      void* values[2] = {&a, &b};
      ffi_call(&cif, FFI_FN(fn), &out, values);
      sum_ffi += out;
    }
    auto t2 = std::chrono::steady_clock::now();
    // The minimum over five rounds is kept, so a round slowed by other load does not count.
    best_routine = std::min(best_routine, Seconds(t0, t1));
    best_ffi = std::min(best_ffi, Seconds(t1, t2));
  }
  // Same inputs, same function and the same order of summation should give bit-identical sums, so
  // exact comparison is used.
  if (sum_routine != sum_ffi) {
    std::fprintf(stderr, "the two loops disagree: %.17g and %.17g\n", sum_routine, sum_ffi);
    return 1;
  }
  std::printf("%ld calls of a function of two reals (best of 5)\n", calls);
  std::printf("  external_call: %8.2f ms  (%.1f ns a call)\n", best_routine * 1e3, best_routine * 1e9 / double(calls));
  std::printf("  libffi alone:  %8.2f ms  (%.1f ns a call)\n", best_ffi * 1e3, best_ffi * 1e9 / double(calls));
  // The ratio is external_call time over plain libffi time, best against best.
  std::printf("  ratio: %.2f  (at most 3 wanted)\n", best_routine / best_ffi);
  std::printf("  allocations in the external_call loops: %llu\n", (unsigned long long)allocations);
  platform::CloseNativeLibrary(lib);
  return 0;
}
