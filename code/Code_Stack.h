// The machine stack under the compiler and the interpreter. Both recurse over
// the code tree; the limits on nesting keep one piece of code within a known
// amount of stack, and nested runs move to a fresh stack segment on the same
// thread when the current one runs low, so deep script recursion needs no
// large stack from whoever starts the game.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zr {

// Lowest usable address of the stack this thread runs on; 0 until
// FindStackBounds has run on the thread.
extern thread_local constinit uintptr_t t_stack_low __attribute__((tls_model("initial-exec")));

// Learns the bounds of this thread's stack (once per thread; cheap after).
void LearnStackBounds();
inline void FindStackBounds() {
  if (!t_stack_low) LearnStackBounds();
}

// Bytes of machine stack left below the caller's frame on this thread.
inline size_t StackRemaining() {
  const uintptr_t here = uintptr_t(__builtin_frame_address(0));
  return here > t_stack_low ? here - t_stack_low : 0;
}
// True when less than `reserve` bytes remain. Never true before the bounds
// are known, since the lowest address then reads 0.
inline bool StackLow(size_t reserve) {
  // The same test as StackRemaining() < reserve, in one comparison: checked
  // at every nesting node of the interpreter.
  return uintptr_t(__builtin_frame_address(0)) < t_stack_low + reserve;
}

// Runs fn(arg) on a fresh stack segment of the current thread and returns
// when it has finished. False (fn not run) when no segment can be mapped.
bool RunOnFreshStack(void (*fn)(void*), void* arg);

// Size of one fresh segment.
inline constexpr size_t kStackSegmentBytes = size_t(64) << 20;

}  // namespace zr
