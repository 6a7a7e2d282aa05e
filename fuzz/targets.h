#pragma once
// The fuzz targets' entry points. Each takes one input and must neither crash
// nor trip a sanitizer on any bytes. The libFuzzer programs (fuzz preset) call
// them; the normal test suite replays every kept input of fuzz/regressions
// through them.
#include <cstddef>
#include <cstdint>

namespace islefuzz {

// A quest formula: evaluated alone and after counter replacement.
int formula(const std::uint8_t* data, std::size_t size);
// A scene, and the same text as a template and as a data asset.
int loader(const std::uint8_t* data, std::size_t size);
// A remote-configuration value as every type reads it.
int remoteValue(const std::uint8_t* data, std::size_t size);
// A stored JSON value as the position, record and quest-counter readers read it.
int storedJson(const std::uint8_t* data, std::size_t size);

// Called once before the first input: quiet logs, smaller JSON size limit
// (so inputs of fuzzing size reach it; the depth limit is the game's own).
void setUp();

}  // namespace islefuzz
