// The classic Mac System's resource decompressors. From System 7 on, a resource whose attribute
// bit 0x01 is set holds its data compressed behind a small header that names the 'dcmp' resource
// able to expand it. The System brings 'dcmp' 0, 1, 2 and 3; these are rebuilt here so that
// pictures kept in resource forks can be read without a Mac. Any other decompressor is an
// application's own code, which a reader cannot run, so such resources are refused with a reason
// naming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaro::containers {

// Whether `data` is a compressed resource: it starts with the signature 0xA89F6572 of the
// compressed resource header. A true answer says nothing yet about whether it can be expanded.
bool IsCompressedResource(std::span<const uint8_t> data);

// The decompressed bytes of a compressed resource (header included in `data`), exactly as long
// as the header says. Returns nullopt with `reason` set (when given) when it cannot be
// decompressed: a header cut off or of an unknown version, a decompressor other than the
// System's 'dcmp' 0 to 3 ("compressed by the application's own decompressor 'dcmp' 200"), a
// decompressed length above `maxOutput` ("decompressed size beyond the limit"), or compressed
// data that is cut off or inconsistent ("compressed data broken at byte 555", counted from the
// start of `data`). Never reads outside `data`, never holds more than `maxOutput` + 1 bytes of
// output and does work proportional to the input and output sizes, whatever the input.
std::optional<std::vector<uint8_t>> DecompressResource(std::span<const uint8_t> data,
                                                       size_t maxOutput,
                                                       std::string* reason = nullptr);

}  // namespace tessaro::containers
