// Rows of pixel records turned into colours.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pict/picture.h"

namespace tessaro::pict {

// Decodes row `row` (0 = the top row of the bounds) of `source` into `out`, which holds one
// entry per pixel of the bounds' width. 1-bit bitmaps take `foreground` for set bits and
// `background` for clear ones, and mark clear bits in `clear`. With `opaque`, an alpha
// component is ignored (all 255). `scratch` is working memory kept between calls. False when
// the packed row does not fill the row.
bool DecodeSourceRow(const PixelSource& source, int row, bool opaque, Rgba foreground,
                     Rgba background, std::vector<uint8_t>& scratch, std::span<Rgba> out,
                     std::span<uint8_t> clear);

// Length of an unpacked row of `source`, and the unit its PackBits runs count in.
size_t UnpackedRowLength(const PixelSource& source);
int PackUnit(const PixelSource& source);

// Whether the record carries an alpha component that is not zero everywhere (an all-zero
// alpha plane, as Photoshop writes it, means an opaque picture). False on damaged rows too;
// drawing then finds the damage.
bool HasMeaningfulAlpha(const PixelSource& source);

}  // namespace tessaro::pict
