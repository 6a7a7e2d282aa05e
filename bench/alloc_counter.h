#pragma once
// Counts heap allocations made by this program (operator new is replaced in
// alloc_counter.cpp, once for the whole benchmark program).
//
//   bench::AllocationScope scope;
//   world.frame(dt);
//   state.counters["allocs"] = scope.count();
//
// To find where a counted allocation comes from, run a benchmark with
// ISLE_ALLOC_TRACE=N in the environment: the first N allocations made inside
// a bench::AllocationTrace scope print their call stack to stderr (symbols
// from the executable's own table; build with -rdynamic or read them with
// addr2line).
#include <cstdint>

namespace bench {

std::uint64_t allocationCount();

class AllocationScope {
 public:
  AllocationScope() : start_(allocationCount()) {}
  std::uint64_t count() const { return allocationCount() - start_; }

 private:
  std::uint64_t start_;
};

// While one lives, allocations are traced as ISLE_ALLOC_TRACE asks.
class AllocationTrace {
 public:
  AllocationTrace();
  ~AllocationTrace();
  AllocationTrace(const AllocationTrace&) = delete;
  AllocationTrace& operator=(const AllocationTrace&) = delete;
};

}  // namespace bench
