// JPEG 2000 for pictures too small for FreeImage's writer.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>

namespace tessaro {

// FreeImage always asks OpenJPEG for six resolution levels, which needs at least 32 pixels
// each way; smaller pictures fail to encode. True when `image` is such a picture.
bool TooSmallForFreeImageJpeg2000(FIBITMAP* image);

// Writes an 8-bit grey, 24-bit, 32-bit or 48-bit picture to `path` as a JPEG 2000 codestream
// (`jp2` false) or JP2 file, with as many resolution levels as its size allows and the
// compression rate of FreeImage's writer (`flags`, 16:1 when 0). Other depths are written as
// 24-bit colour. False when OpenJPEG cannot encode it.
bool WriteJpeg2000(FIBITMAP* image, bool jp2, int32_t flags, const std::string& path);

}  // namespace tessaro
