/*
 * Replaces the global operator new and delete so that each new adds to one shared counter before
 * taking memory from malloc or aligned_alloc. While a trace scope is open and the budget from the
 * environment lasts, an allocation also prints its call stack. Direct malloc calls bypass both.
 */
#include "alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> allocations{0};

// Tracing: how many allocations are still to be printed, whether a trace
// scope is open, and a guard against the tracer's own allocations.
long traceLeft = -1;  // -1: not read from the environment yet
int traceScopes = 0;
thread_local bool inTrace = false;

// Formats into a stack buffer and writes straight to the descriptor, since stream output or
// backtrace_symbols could allocate in the middle of an allocation.
void traceAllocation(std::size_t size) {
  if (traceScopes == 0 || traceLeft <= 0 || inTrace) return;
  inTrace = true;
  --traceLeft;
  void* frames[32];
  const int n = backtrace(frames, 32);
  char line[64];
  const int len = std::snprintf(line, sizeof line, "---- allocation of %zu bytes\n", size);
  if (len > 0) (void)!write(STDERR_FILENO, line, static_cast<std::size_t>(len));
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
  inTrace = false;
}

void* allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  traceAllocation(size);
  // malloc(0) may return null, which would look like a failure, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  traceAllocation(size);
  const auto a = static_cast<std::size_t>(align);
  // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally requires:
  // 100 bytes at 64 become 163 / 64 * 64 = 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

std::uint64_t bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }

bench::AllocationTrace::AllocationTrace() {
  // The budget is shared by successive scopes: with N = 5, a scope that prints 3 leaves 2 for the
  // next.
  if (traceLeft < 0) {
    const char* v = std::getenv("ISLE_ALLOC_TRACE");
    traceLeft = v ? std::strtol(v, nullptr, 10) : 0;
    // The first backtrace loads the unwinder, which allocates: do it here.
    void* frame[1];
    inTrace = true;
    if (traceLeft > 0) backtrace(frame, 1);
    inTrace = false;
  }
  // A count, not a flag, so closing an inner scope leaves the outer one tracing.
  ++traceScopes;
}

bench::AllocationTrace::~AllocationTrace() { --traceScopes; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// free() takes blocks from both malloc and aligned_alloc, so the delete forms need neither size
// nor alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
