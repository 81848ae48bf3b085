// Compressors for the System's resource decompression schemes, so tests can make compressed
// resources of known content. They favour reaching every kind of operation over compact output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessaro::test {

// Each returns a whole compressed resource: the 18-byte header (signature 0xA89F6572, version 8
// for 'dcmp' 0 and 1, version 9 for 'dcmp' 2, the length of `data`) followed by the stream.
// 'dcmp' 0 and 1 use constant-table words, byte runs, remembered literals and references to
// them; 'dcmp' 2 uses a tagged stream over the fixed table, with literal words where needed.
std::vector<uint8_t> CompressDcmp0(std::span<const uint8_t> data);
std::vector<uint8_t> CompressDcmp1(std::span<const uint8_t> data);
std::vector<uint8_t> CompressDcmp2(std::span<const uint8_t> data);
// 'dcmp' 3 (version 9 header): literal blocks and back-references found by a greedy search.
std::vector<uint8_t> CompressDcmp3(std::span<const uint8_t> data);

// The header alone, for tests that assemble streams by hand: `parameters` are the four
// decompressor bytes of a version 9 header (ignored for version 8).
std::vector<uint8_t> CompressedHeader(int version, int dcmpId, uint32_t length,
                                      std::span<const uint8_t> parameters = {});

}  // namespace tessaro::test
