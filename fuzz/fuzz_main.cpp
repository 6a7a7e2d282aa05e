// One libFuzzer program per target: ISLE_FUZZ_ENTRY names its entry point.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return islefuzz::ISLE_FUZZ_ENTRY(data, size);
}
