// Files this program composes itself around a device-independent bitmap: Windows icons and
// 8-bit BMP files whose colour table holds only the colours in use.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>

namespace tessaro {

// Writes `image` to `path` as a Windows icon holding one picture of exactly its size and depth
// (1 to 256 pixels each way, square or not; 1, 4, 8, 16 (5-5-5), 24 or 32 bits). Transparent
// pixels (alpha 0, or a transparent palette entry) are set in the icon's mask. Other depths
// are written as 32-bit. False for larger pictures or a write failure.
bool WriteIcon(FIBITMAP* image, const std::string& path);

// Writes an 8-bit palette bitmap as BMP (format `formatId`, flags `flags`, as FreeImage writes
// it) whose colour table is cut to the entries up to the highest index any pixel uses. False
// when the bitmap is not 8-bit palettised or the file cannot be written.
bool WriteExactPaletteBmp(FIBITMAP* image, int32_t formatId, int32_t flags,
                          const std::string& path);

}  // namespace tessaro
