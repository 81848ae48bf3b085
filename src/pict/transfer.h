// Patterns and transfer modes: how the pixels a shape or text covers are changed. QuickDraw's
// boolean modes combine a one-bit source (a pattern's bit, a glyph's pixel) coloured by the
// foreground and background colours with the canvas; its arithmetic modes combine colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pict/budget.h"
#include "pict/coverage.h"
#include "pict/geometry.h"
#include "pict/raster.h"
#include "pict/region.h"

namespace tessaro::pict {

// An 8 x 8 one-bit pattern (row 0 first, bit 7 leftmost), or a pixel pattern of any size
// whose pixels carry their own colours, or one plain colour (an RGB pixel pattern).
struct Pattern {
    enum class Kind : uint8_t { Bits, Pixels, Colour };
    Kind kind = Kind::Bits;
    std::array<uint8_t, 8> bits{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int width = 0;  // Pixels
    int height = 0;
    std::vector<Rgba> pixels;
    Rgba colour;  // Colour
};

inline Pattern BitsPattern(uint8_t fill) {
    Pattern p;
    p.bits.fill(fill);
    return p;
}

// What a transfer mode does, the dither flag (64) taken off.
enum class Transfer : uint8_t {
    Copy,
    Or,
    Xor,
    Bic,
    NotCopy,
    NotOr,
    NotXor,
    NotBic,
    Blend,
    AddPin,
    AddOver,
    SubPin,
    Transparent,
    AddMax,
    SubOver,
    AdMin,
    Hilite,  // a highlight on screen; leaves nothing on paper
    // Mode 23, undocumented: the applications that use it draw in it what must not show (a
    // first pass of a gradient that is then drawn again under its clip; empty lines that
    // carry PostScript for printers), so it leaves nothing.
    Nothing,
    Invert,  // the invert verb: every covered pixel inverted, whatever the pattern
    // An invert after HiliteMode: pixels of the background colour take the highlight colour
    // and pixels of the highlight colour the background colour; others stay.
    SwapHighlight,
};

// The transfer for a QuickDraw mode number: the source modes 0-7 and the pattern modes 8-15
// alike, the arithmetic modes 32-39, grayishTextOr (49) as Or, hilite (50), ditherCopy (64)
// undocumented 23 as Nothing, and the dither flag on any mode. An unknown mode gives Copy and
// `known` false.
Transfer TransferFor(int mode, bool& known);

// Everything that decides the colour of one covered pixel.
struct Ink {
    Transfer transfer = Transfer::Copy;
    Pattern pattern;
    Rgba foreground = kBlack;
    Rgba background = kWhite;
    Rgba opColour{0x80, 0x80, 0x80, 255};  // blend's weight; the pins of addPin and subPin
    Rgba highlight;                        // SwapHighlight
    // Pattern cells are counted from this canvas point (the picture's origin).
    int originX = 0;
    int originY = 0;
    // A one-bit source over the coverage instead of the pattern (a line of text's glyphs):
    // the bit of pixel (x, y) is sourceBits[(y - sourceTop) * sourceWidth + x - sourceLeft].
    const uint8_t* sourceBits = nullptr;
    int sourceLeft = 0;
    int sourceTop = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// Changes every pixel of `coverage` inside the canvas and `clip` (canvas coordinates; none is
// the whole canvas) with `ink`. False when the pixel budget runs out.
bool Composite(Canvas& canvas, const Coverage& coverage, const Region* clip, const Ink& ink,
               Budget& budget);

}  // namespace tessaro::pict
