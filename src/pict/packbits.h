// PackBits, bounded on both sides: never reads past the packed bytes nor writes past the row.
#pragma once

#include <cstdint>
#include <span>

namespace tessaro::pict {

// Unpacks `packed` into `row` in units of `unitBytes` bytes (1 for ordinary PackBits, 2 for the
// 16-bit pixels of packType 3). A flag byte n of 0..127 copies n + 1 units, -1..-127 repeats
// the next unit 1 - n times, -128 is a no-op. True when `row` was filled before the packed bytes
// ran out; a run longer than what is left of the row is cut at its end, and bytes left over
// once the row is full are ignored.
bool UnpackBits(std::span<const uint8_t> packed, std::span<uint8_t> row, int unitBytes);

// The number of bytes of `packed` that unpack to a row of exactly `rowSize` bytes, runs ending
// at the row's end; 0 when no prefix of `packed` does.
size_t PackedLength(std::span<const uint8_t> packed, size_t rowSize, int unitBytes);

}  // namespace tessaro::pict
