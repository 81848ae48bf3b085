// The pictures compiled into the program, rendered at build time from the drawings in
// resources/ (PNG for icons and buttons, a 24-bit BMP for the banner).
#pragma once

#include <cstddef>
#include <span>

namespace tessaro {

enum class BuiltinSet { Icons, Buttons, Banner };

struct BuiltinPicture {
    BuiltinSet set;
    const char* key;  // image slot key ("Banner" for the banner)
    const unsigned char* data;
    size_t size;
};

std::span<const BuiltinPicture> BuiltinPictures();

}  // namespace tessaro
