// The QuickTime codecs a picture may carry, decoded in process through FFmpeg's libavcodec
// (codec API only) or, for plain rows, directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pict/geometry.h"
#include "pict/picture.h"

namespace tessaro::pict {

// Whether pictures compressed with `codec` (a four-character code) are drawn.
bool IsQuickTimeCodecDrawn(uint32_t codec);

// "jpeg", "rle " and the like; unprintable characters as '?'.
std::string FourCcText(uint32_t codec);

// Decodes the compressed picture of `image` into `pixels` (image.width x image.height, top row
// first). False with `reason` set when the payload is damaged or decodes to another size.
bool DecodeQuickTime(const QuickTimeImage& image, std::vector<Rgba>& pixels, std::string& reason);

// Apple's default colour table for `depth` bits (1, 2, 4 or 8; grey ramps for 34, 36 and 40).
ColourTable DefaultColourTable(int depth);

}  // namespace tessaro::pict
