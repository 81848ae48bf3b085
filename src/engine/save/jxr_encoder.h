// Lossless JPEG XR encoding with jxrlib.
//
// This header and its source deliberately know nothing of FreeImage: FreeImage.h defines
// _WINDOWS_, which makes jxrlib's headers declare a 24-byte GUID while the installed library is
// built with a 16-byte one, so every call that passes a pixel format goes wrong. (That mismatch
// is also why FreeImage's own JPEG XR writer fails on every save here.)
#pragma once

#include <cstdint>
#include <string>

namespace tessaro {

// Pixel layouts the encoder accepts, as they lie in memory.
enum class JxrLayout {
    kBlackWhite,  // 1 bit per pixel, most significant bit first
    kGray8,
    kBgr555,  // 16-bit words, blue in the low bits
    kBgr565,
    kBgr24,
    kBgra32,     // alpha kept as a separate plane in the file
    kRgb48,      // three 16-bit samples
    kRgbFloat96  // three 32-bit floats
};

struct JxrPicture {
    JxrLayout layout = JxrLayout::kBgr24;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;            // bytes from one row to the next
    const uint8_t* rows = nullptr;  // top row first
    bool oneIsBlack = false;        // kBlackWhite only: a set bit is a black pixel
    float dpiX = 96.0f;
    float dpiY = 96.0f;
};

// Writes `picture` losslessly to `path` (created or truncated). False when jxrlib refuses it;
// a partial file may then remain at `path`.
bool EncodeJxr(const JxrPicture& picture, const std::string& path);

}  // namespace tessaro
