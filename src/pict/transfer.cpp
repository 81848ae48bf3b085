/*
 * Turns QuickDraw transfer-mode numbers into Transfer values and applies an Ink to every covered
 * pixel of a Coverage on a blue-green-red(-alpha) canvas. Composite walks the coverage row by row,
 * intersects each row with the clip's spans, trims it to the canvas and charges the pixel budget
 * per span. For each pixel it then derives a one-bit source and its colour from the ink's glyph
 * bits or pattern, and lets the transfer combine that with the canvas. Arithmetic modes are
 * computed per channel with the op colour.
 */
#include "pict/transfer.h"

#include <algorithm>

namespace tessaro::pict {
namespace {

struct ModeRow {
    int mode;
    Transfer transfer;
};

// The arithmetic modes plus the few numbers TransferFor cannot derive from the low three bits. The
// undocumented 23 draws nothing.
constexpr ModeRow kArithmetic[] = {
    {32, Transfer::Blend},   {33, Transfer::AddPin},      {34, Transfer::AddOver},
    {35, Transfer::SubPin},  {36, Transfer::Transparent}, {37, Transfer::AddMax},
    {38, Transfer::SubOver}, {39, Transfer::AdMin},       {49, Transfer::Or},
    {50, Transfer::Hilite},  {23, Transfer::Nothing},
};

// A remainder that is never negative, so pattern cells keep tiling left of and above the pattern
// origin: Mod(-3, 8) is 5, where -3 % 8 is -3.
int Mod(int a, int b) {
    const int m = a % b;
    return m < 0 ? m + b : m;
}

// Index 0, 1 and 2 are blue, green and red, the order pixels store them in, so channel k of a
// colour lines up with byte k of a pixel.
uint8_t Channel(const Rgba& c, int i) { return i == 0 ? c.b : (i == 1 ? c.g : c.r); }

// One channel of an arithmetic mode: `s` the source, `d` the canvas, `op` the op colour's.
uint8_t Arithmetic(Transfer t, int s, int d, int op) {
    // Blend weights the source by op/255 with rounding: s 200, d 100, op 128 gives (25600 + 12700
    // + 127) / 255 = 150. AddPin and SubPin clamp at the op channel; AddOver and SubOver wrap
    // modulo 256; AddMax keeps the higher channel value and AdMin the lower.
    switch (t) {
        case Transfer::Blend:
            return static_cast<uint8_t>((s * op + d * (255 - op) + 127) / 255);
        case Transfer::AddPin:
            return static_cast<uint8_t>(std::min(s + d, std::max(op, 0)));
        case Transfer::AddOver:
            return static_cast<uint8_t>((s + d) & 0xFF);
        case Transfer::SubPin:
            return static_cast<uint8_t>(std::max(d - s, op));
        case Transfer::AddMax:
            return static_cast<uint8_t>(std::max(s, d));
        case Transfer::SubOver:
            return static_cast<uint8_t>((d - s) & 0xFF);
        case Transfer::AdMin:
            return static_cast<uint8_t>(std::min(s, d));
        default:
            return static_cast<uint8_t>(s);
    }
}

// Pixels are blue, green, red and, with four bytes per pixel, alpha; everything drawn here is
// opaque, and alpha is written as such in case a pixel copy left a translucent pixel below.
void Put(uint8_t* p, const Rgba& c, bool alpha) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    if (alpha) {
        p[3] = 255;
    }
}

// Complements only the colour bytes; alpha is forced opaque for the same reason as in Put.
void InvertPixel(uint8_t* p, bool alpha) {
    p[0] = static_cast<uint8_t>(~p[0]);
    p[1] = static_cast<uint8_t>(~p[1]);
    p[2] = static_cast<uint8_t>(~p[2]);
    if (alpha) {
        p[3] = 255;
    }
}

}  // namespace

Transfer TransferFor(int mode, bool& known) {
    known = true;
    // The dither bit 64 is cleared first, so 100 (64 + 36) becomes Transparent. A negative mode
    // stays negative and ends up unknown.
    const int m = mode == 64 ? 0 : (mode & ~64);
    if (m >= 0 && m < 16) {
        // Source modes 0-7 and pattern modes 8-15 share their low three bits, and the first eight
        // Transfer members follow the same order. For example, patXor 10 gives 10 & 7 = 2, Xor.
        return static_cast<Transfer>(m & 7);
    }
    for (const ModeRow& row : kArithmetic) {
        if (row.mode == m) {
            return row.transfer;
        }
    }
    // Anything else, including 16-22 and 24-31, is drawn as copy; the caller decides whether to
    // report it.
    known = false;
    return Transfer::Copy;
}

bool Composite(Canvas& target, const Coverage& coverage, const Region* clip, const Ink& ink,
               Budget& budget) {
    const Transfer t = ink.transfer;
    // These draw nothing, so they return before any budget is spent or the canvas is marked
    // touched.
    if (t == Transfer::Hilite || t == Transfer::Nothing) {
        return true;
    }
    // Reused across rows, so the clip intersection does not allocate for every row.
    std::vector<Span> limit;
    std::vector<Span> spans;
    const Pattern& pattern = ink.pattern;
    const int bpp = target.bytesPerPixel;
    const bool alpha = bpp == 4;
    const Rgba addPinOp = ink.opColour;
    for (size_t i = 0; i < coverage.rows.size(); ++i) {
        const int y = coverage.top + static_cast<int>(i);
        // Rows above or below the canvas are skipped whole; horizontal trimming happens per span
        // below.
        if (y < 0 || y >= target.height) {
            continue;
        }
        const std::vector<Span>* row = &coverage.rows[i];
        if (clip != nullptr) {
            RowSpans(*clip, y, limit);
            IntersectSpans(*row, limit, spans);
            row = &spans;
        }
        uint8_t* line = target.first + y * target.stride;
        // The pattern row is counted from the ink origin, so patterns stay aligned to the picture
        // rather than to each shape.
        const int py = Mod(y - ink.originY, 8);
        for (const Span& raw : *row) {
            const int left = std::max(raw.left, 0);
            const int right = std::min(raw.right, target.width);
            if (left >= right) {
                continue;
            }
            // The whole trimmed span is charged before any of its pixels change. A refusal returns
            // false with earlier spans already drawn.
            if (!budget.Spend(right - left)) {
                return false;
            }
            target.touched = true;
            for (int x = left; x < right; ++x) {
                uint8_t* p = line + static_cast<ptrdiff_t>(x) * bpp;
                if (t == Transfer::Invert) {
                    InvertPixel(p, alpha);
                    continue;
                }
                if (t == Transfer::SwapHighlight) {
                    // The pixel is compared as opaque, so its own alpha does not stop the swap.
                    // Pixels of any other colour are left alone.
                    const Rgba here{p[2], p[1], p[0], 255};
                    if (here == ink.background) {
                        Put(p, ink.highlight, alpha);
                    } else if (here == ink.highlight) {
                        Put(p, ink.background, alpha);
                    }
                    continue;
                }
                // The source: a bit and the colour it stands for.
                bool bit = true;
                Rgba source = ink.foreground;
                // Glyph bits take precedence over the pattern. A pixel outside the glyph rectangle
                // reads as a clear bit, which lets the copy modes paint background around text.
                if (ink.sourceBits != nullptr) {
                    const int sx = x - ink.sourceLeft;
                    const int sy = y - ink.sourceTop;
                    bit = sx >= 0 && sy >= 0 && sx < ink.sourceWidth && sy < ink.sourceHeight &&
                          ink.sourceBits[static_cast<size_t>(sy) * ink.sourceWidth + sx] != 0;
                } else if (pattern.kind == Pattern::Kind::Bits) {
                    // Bit 7 is the leftmost column. At x - originX = 0 the shift is 7; at -1, Mod
                    // gives 7 and the shift is 0, the rightmost bit.
                    bit = (pattern.bits[static_cast<size_t>(py)] >> (7 - Mod(x - ink.originX, 8))) &
                          1;
                } else if (pattern.kind == Pattern::Kind::Colour) {
                    source = pattern.colour;
                } else {
                    const int cx = Mod(x - ink.originX, pattern.width);
                    const int cy = Mod(y - ink.originY, pattern.height);
                    source = pattern.pixels[static_cast<size_t>(cy) * pattern.width + cx];
                }
                // A clear bit stands for the background colour, so Copy with a checkered pattern
                // lays down foreground and background alternately.
                if (!bit) {
                    source = ink.background;
                }
                switch (t) {
                    case Transfer::Copy:
                        Put(p, source, alpha);
                        break;
                    case Transfer::Or:
                        if (bit) {
                            Put(p, source, alpha);
                        }
                        break;
                    case Transfer::Xor:
                        if (bit) {
                            InvertPixel(p, alpha);
                        }
                        break;
                    case Transfer::Bic:
                        if (bit) {
                            Put(p, ink.background, alpha);
                        }
                        break;
                    // NotCopy puts the background colour where the bit is set and the foreground
                    // colour where it is clear.
                    case Transfer::NotCopy:
                        Put(p, bit ? ink.background : ink.foreground, alpha);
                        break;
                    case Transfer::NotOr:
                        if (!bit) {
                            Put(p, ink.foreground, alpha);
                        }
                        break;
                    case Transfer::NotXor:
                        if (!bit) {
                            InvertPixel(p, alpha);
                        }
                        break;
                    case Transfer::NotBic:
                        if (!bit) {
                            Put(p, ink.background, alpha);
                        }
                        break;
                    // Source pixels of exactly the background colour are skipped, whatever the
                    // bit.
                    case Transfer::Transparent:
                        if (!(source == ink.background)) {
                            Put(p, source, alpha);
                        }
                        break;
                    // Every arithmetic mode goes here, channel by channel with the op colour as
                    // third operand; the result is written opaque.
                    default: {
                        Rgba out{};
                        uint8_t* c[3] = {&out.b, &out.g, &out.r};
                        for (int k = 0; k < 3; ++k) {
                            *c[k] = Arithmetic(t, Channel(source, k), p[k], Channel(addPinOp, k));
                        }
                        Put(p, out, alpha);
                        break;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace tessaro::pict
