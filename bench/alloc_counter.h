#pragma once
// Counts heap allocations made by this program (operator new is replaced in
// alloc_counter.cpp, once for the whole benchmark program).
//
//   bench::AllocationScope scope;
//   world.frame(dt);
//   state.counters["allocs"] = scope.count();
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

}  // namespace bench
