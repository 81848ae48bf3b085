// Bounds-checked reads of the big- and little-endian numbers container formats are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaro::containers {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Whether [offset, offset + size) lies within `bytes`, without overflow.
inline bool Fits(ByteView bytes, uint64_t offset, uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// Big-endian reads; the caller checks the range with Fits first.
inline uint16_t Be16(ByteView b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
inline uint32_t Be24(ByteView b, size_t at) {
    return uint32_t{b[at]} << 16 | uint32_t{b[at + 1]} << 8 | b[at + 2];
}
inline uint32_t Be32(ByteView b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline uint16_t Le16(ByteView b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t Le32(ByteView b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
inline uint64_t Le64(ByteView b, size_t at) {
    return uint64_t{Le32(b, at)} | uint64_t{Le32(b, at + 4)} << 32;
}

// Four bytes as text ('PICT').
inline std::string FourCharCode(ByteView b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// CRC-16/XMODEM (polynomial 0x1021, initial value 0): the check of MacBinary II headers and
// of BinHex 4.0's three parts.
inline uint16_t Crc16Xmodem(ByteView bytes, uint16_t crc = 0) {
    for (uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

}  // namespace tessaro::containers
