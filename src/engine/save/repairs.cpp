#include "engine/save/repairs.h"

#include <utility>

namespace tessaro {
namespace {

int Luminance(const RGBQUAD& c) { return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue; }

// A copy of a 1-bit bitmap with every bit inverted and the two palette entries swapped: the
// same picture with the opposite bit meaning.
Bitmap SwapBitMeaning(FIBITMAP* image) {
    Bitmap copy(FreeImage_Clone(image));
    if (!copy) {
        return copy;
    }
    const unsigned bytes = FreeImage_GetLine(copy.get());
    for (unsigned y = 0; y < FreeImage_GetHeight(copy.get()); ++y) {
        BYTE* line = FreeImage_GetScanLine(copy.get(), static_cast<int>(y));
        for (unsigned x = 0; x < bytes; ++x) {
            line[x] = static_cast<BYTE>(~line[x]);
        }
    }
    RGBQUAD* palette = FreeImage_GetPalette(copy.get());
    std::swap(palette[0], palette[1]);
    return copy;
}

// FreeImage's PBM and WBMP writers store the raw bits and ignore the palette, while PBM means
// black by a set bit and WBMP white. `oneIsDark` is the meaning the format needs.
FIBITMAP* WithBitMeaning(FIBITMAP* image, bool oneIsDark, Bitmap& holder) {
    const RGBQUAD* palette = FreeImage_GetPalette(image);
    if (FreeImage_GetBPP(image) != 1 || palette == nullptr) {
        return image;
    }
    const int zero = Luminance(palette[0]);
    const int one = Luminance(palette[1]);
    if (zero == one || (one < zero) == oneIsDark) {
        return image;
    }
    holder = SwapBitMeaning(image);
    return holder.get();
}

}  // namespace

FIBITMAP* ForPbm(FIBITMAP* image, Bitmap& holder) { return WithBitMeaning(image, true, holder); }
FIBITMAP* ForWbmp(FIBITMAP* image, Bitmap& holder) { return WithBitMeaning(image, false, holder); }

// FreeImage writes PFM rows top first; the format stores the bottom row first.
FIBITMAP* ForPfm(FIBITMAP* image, Bitmap& holder) {
    holder.reset(FreeImage_Clone(image));
    if (holder && !FreeImage_FlipVertical(holder.get())) {
        holder.reset();
    }
    return holder.get();
}

// PGM holds grey levels; FreeImage would write a colour palette's indices as if they were.
FIBITMAP* ForPgm(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) != 8 || FreeImage_GetColorType(image) == FIC_MINISBLACK) {
        return image;
    }
    holder.reset(FreeImage_ConvertToGreyscale(image));
    return holder.get();
}

// FreeImage's JPEG-2000 writers refuse colour palettes (they take 8-bit grey only), so such a
// picture keeps its colours as 24-bit.
FIBITMAP* ForJpeg2000(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) > 8 || FreeImage_GetColorType(image) != FIC_PALETTE) {
        return image;
    }
    holder.reset(FreeImage_ConvertTo24Bits(image));
    return holder.get();
}

// 16-bit Targa pixels are always 5-5-5.
FIBITMAP* ForTga(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) != 16 || FreeImage_GetRedMask(image) == FI16_555_RED_MASK) {
        return image;
    }
    holder.reset(FreeImage_ConvertTo16Bits555(image));
    return holder.get();
}

}  // namespace tessaro
