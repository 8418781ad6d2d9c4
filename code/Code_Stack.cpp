/*
 * Runs a function on a separately mapped stack segment by switching contexts with ucontext, and
 * keeps t_stack_low at the lowest usable address of whichever stack the thread is on. The thread's
 * own bounds are read from pthread once per thread. RunOnFreshStack takes a segment from a small
 * per-thread cache or maps one with a guard page, enters it through Trampoline, and on return
 * restores the outer hop and stack bound and releases the segment. Because each call saves the
 * outer values on its own stack, hops can nest. Under AddressSanitizer every switch is announced
 * as a fiber switch.
 */
#include "Code_Stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define ZR_ASAN_FIBERS 1
#endif

namespace zr {

namespace {

thread_local bool t_bounds_known = false;

}  // namespace

// The initial-exec model makes each read a fixed offset from the thread pointer.
constinit thread_local uintptr_t t_stack_low __attribute__((tls_model("initial-exec"))) = 0;

void LearnStackBounds() {
  // Set before querying, so a failed query is not retried and t_stack_low stays 0.
  if (t_bounds_known) return;
  t_bounds_known = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    size_t guard = 0;
    pthread_attr_getguardsize(&attr, &guard);
    // The lowest usable address skips the guard size reported for the thread.
    t_stack_low = uintptr_t(addr) + guard;
  }
  pthread_attr_destroy(&attr);
}

namespace {

struct Segment {
  char* base = nullptr;  // start of the mapping; its first page is the guard
  size_t size = 0;
};
// Segments kept for the next hop; unmapped when the thread ends.
struct SegmentCache {
  std::vector<Segment> free;
  ~SegmentCache() {
    for (const Segment& s : free) munmap(s.base, s.size);
  }
};
thread_local SegmentCache t_cache;

size_t PageSize() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

bool MapSegment(Segment& s) {
  // A cached segment still has its guard page protected from its first mapping.
  if (!t_cache.free.empty()) {
    s = t_cache.free.back();
    t_cache.free.pop_back();
    return true;
  }
  // MAP_NORESERVE means no swap is reserved for the whole segment up front.
  void* p = mmap(nullptr, kStackSegmentBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return false;
  s.base = static_cast<char*>(p);
  s.size = kStackSegmentBytes;
  mprotect(s.base, PageSize(), PROT_NONE);  // overflow faults instead of corrupting memory
  return true;
}

void ReleaseSegment(const Segment& s) {
  // At most two segments stay cached per thread; any further one is unmapped at once.
  if (t_cache.free.size() < 2) t_cache.free.push_back(s);
  else munmap(s.base, s.size);
}

struct Hop {
  void (*fn)(void*);
  void* arg;
  ucontext_t caller;
#ifdef ZR_ASAN_FIBERS
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  size_t caller_size = 0;
#endif
};
thread_local Hop* t_hop = nullptr;

// Takes no arguments; it finds its Hop through t_hop, which RunOnFreshStack sets just before
// switching.
void Trampoline() {
  Hop* h = t_hop;
#ifdef ZR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &h->caller_bottom, &h->caller_size);
#endif
  h->fn(h->arg);
#ifdef ZR_ASAN_FIBERS
  __sanitizer_start_switch_fiber(nullptr, h->caller_bottom, h->caller_size);
#endif
  // Returning resumes h->caller through uc_link.
}

}  // namespace

bool RunOnFreshStack(void (*fn)(void*), void* arg) {
  FindStackBounds();
  Segment seg;
  // When no segment can be had, fn is not run and false is returned.
  if (!MapSegment(seg)) return false;
  Hop hop{fn, arg, {}};
  ucontext_t callee;
  getcontext(&callee);
  callee.uc_stack.ss_sp = seg.base;
  callee.uc_stack.ss_size = seg.size;
  callee.uc_link = &hop.caller;
  makecontext(&callee, Trampoline, 0);

  Hop* outer_hop = t_hop;
  const uintptr_t outer_low = t_stack_low;
  t_hop = &hop;
  // The stack grows down toward seg.base, so the usable bound starts just above the guard page.
  t_stack_low = uintptr_t(seg.base + PageSize());
#ifdef ZR_ASAN_FIBERS
  __sanitizer_start_switch_fiber(&hop.fake_stack, seg.base, seg.size);
#endif
  // Returns here once fn finishes, since uc_link points at hop.caller.
  swapcontext(&hop.caller, &callee);
#ifdef ZR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(hop.fake_stack, nullptr, nullptr);
#endif
  t_hop = outer_hop;
  t_stack_low = outer_low;
  ReleaseSegment(seg);
  return true;
}

}  // namespace zr
