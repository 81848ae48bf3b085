// Recognising Macintosh PICT data by its picture header, and completing pictures that lack the
// 512-byte file header.
#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// Size of the application header that PICT files carry in front of the picture itself.
inline constexpr size_t kPictFileHeaderSize = 512;

enum class PictLayout {
    NotPict,     // neither layout shows a PICT picture header
    WithHeader,  // a PICT file: 512 header bytes, then the picture
    Headerless,  // the picture alone, as held in resources, clipboards and documents
};

// The layout of PICT data from its first bytes (at least the first 526 when the data is that
// long). A picture starts with its size (2 bytes), its frame rectangle (top, left, bottom,
// right, 2 bytes each, which must enclose at least one pixel) and the version opcode: 0x11 0x01
// for version 1, 0x0011 0x02FF for version 2.
PictLayout DetectPictLayout(std::string_view leadingBytes);

// The layout of the file at `path`; NotPict when it is not a regular file or cannot be read.
PictLayout ReadPictLayout(const std::string& path);

// Writes `target` as 512 zero bytes followed by the whole of `source`; false on any failure
// (then no target file is left).
bool WriteWithFileHeader(const std::string& source, const std::string& target);

}  // namespace tessaro
