/*
 * Converts a finished bitmap to the run's output depth: PickAutoBpp picks a depth from the
 * format's allowed list for automatic runs, ConvertBitDepth dispatches on it, and the helpers ask
 * the writer catalogue for grey versus palette 8-bit and 555 versus 565 16-bit, quantising palette
 * depths from a 24-bit copy.
 */
#include "engine/save/depth.h"

#include <algorithm>
#include <vector>

#include "app/formats.h"
#include "engine/save/writer_rows.h"

namespace tessaro {
namespace {

bool IsGreyEightBitFormat(std::string_view ext) {
    const WriterRow* row = FindWriterRow(ext);
    // An extension without a writer row counts as not grey, so it gets a quantised palette.
    return row != nullptr && row->greyEightBit;
}

bool KeepsSixteenBitAs555(std::string_view ext) {
    const WriterRow* row = FindWriterRow(ext);
    return row != nullptr && row->sixteenBit == SixteenBitLayout::Rgb555;
}

Bitmap Wrap(FIBITMAP* bitmap) { return Bitmap(bitmap); }

// An 8-bit palette image of at most `colours` colours, quantised from a 24-bit copy of `image`.
Bitmap QuantizeColours(const Bitmap& image, int colours) {
    // Holds the 24-bit copy alive until quantising ends, as source may point into it.
    Bitmap truecolour;
    FIBITMAP* source = image.get();
    if (Bpp(image) != 24) {
        truecolour = Wrap(FreeImage_ConvertTo24Bits(image.get()));
        if (!truecolour) {
            return nullptr;
        }
        source = truecolour.get();
    }
    return Wrap(FreeImage_ColorQuantizeEx(source, FIQ_WUQUANT, colours, 0, nullptr));
}

// A 256-colour palette image from a 24-bit copy of `image`.
Bitmap QuantizeTo8Bits(const Bitmap& image) { return QuantizeColours(image, 256); }

// A 4-bit picture with a palette of the picture's own 16 colours (FreeImage's own 4-bit
// conversion makes 16 greys of every picture).
Bitmap QuantizeTo4Bits(const Bitmap& image) {
    const Bitmap eight = QuantizeColours(image, 16);
    if (!eight) {
        return nullptr;
    }
    const unsigned width = FreeImage_GetWidth(eight.get());
    const unsigned height = FreeImage_GetHeight(eight.get());
    Bitmap four = Wrap(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 4));
    if (!four) {
        return nullptr;
    }
    const RGBQUAD* from = FreeImage_GetPalette(eight.get());
    RGBQUAD* to = FreeImage_GetPalette(four.get());
    for (unsigned i = 0; i < 16; ++i) {
        to[i] = from[i];
    }
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* in = FreeImage_GetScanLine(eight.get(), static_cast<int>(y));
        BYTE* out = FreeImage_GetScanLine(four.get(), static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            // The 16-colour quantisation leaves indices 0 to 15, so the low four bits hold the
            // whole index.
            const BYTE index = in[x] & 0x0F;
            // Even x fills the high nibble and odd x the low one, keeping the other half: indices
            // 3 at x=4 and 9 at x=5 give byte 2 the value 0x39.
            out[x / 2] = static_cast<BYTE>(x % 2 == 0 ? (out[x / 2] & 0x0F) | (index << 4)
                                                      : (out[x / 2] & 0xF0) | index);
        }
    }
    // The new bitmap is allocated fresh, so the resolution is copied from the source picture.
    FreeImage_SetDotsPerMeterX(four.get(), FreeImage_GetDotsPerMeterX(image.get()));
    FreeImage_SetDotsPerMeterY(four.get(), FreeImage_GetDotsPerMeterY(image.get()));
    return four;
}

Bitmap ConvertTo16Bits(const Bitmap& image, std::string_view ext) {
    Bitmap truecolour;
    FIBITMAP* source = image.get();
    // Only bitmaps above 32 bits pass through a 24-bit copy; others go to the 16-bit conversion as
    // they are.
    if (Bpp(image) > 32) {
        truecolour = Wrap(FreeImage_ConvertTo24Bits(image.get()));
        if (!truecolour) {
            return nullptr;
        }
        source = truecolour.get();
    }
    return Wrap(KeepsSixteenBitAs555(ext) ? FreeImage_ConvertTo16Bits555(source)
                                          : FreeImage_ConvertTo16Bits565(source));
}

}  // namespace

int PickAutoBpp(std::string_view ext, int depth) {
    const std::vector<int> allowed = AllowedDepths(ext);
    if (allowed.empty()) {
        return depth;
    }
    for (int candidate : allowed) {
        // Example: allowed 1, 8, 24 and depth 16 give 24; depth 48 finds nothing and gives the
        // last entry, 24; an empty list keeps the depth.
        if (candidate >= depth) {
            return candidate;
        }
    }
    return allowed.back();
}

Bitmap ConvertBitDepth(Bitmap image, RunState& state) {
    if (state.AutoBpp) {
        // Recomputed on each call from the file's source depth, so each file of an automatic run
        // gets its own depth.
        state.OutputBpp = PickAutoBpp(state.OutputExt, state.SourceBpp);
    }
    if (!image || Bpp(image) == state.OutputBpp) {
        return image;
    }
    // The old bitmap is released when `image` goes out of scope, also when the conversion fails.
    switch (state.OutputBpp) {
        case 1:
            return Wrap(FreeImage_Dither(image.get(), FID_FS));
        case 4:
            return QuantizeTo4Bits(image);
        case 8:
            if (IsGreyEightBitFormat(state.OutputExt)) {
                return Wrap(FreeImage_ConvertTo8Bits(image.get()));
            }
            return QuantizeTo8Bits(image);
        case 16:
            return ConvertTo16Bits(image, state.OutputExt);
        case 24:
            return Wrap(FreeImage_ConvertTo24Bits(image.get()));
        case 32:
            return Wrap(FreeImage_ConvertTo32Bits(image.get()));
        case 48:
            return Wrap(FreeImage_ConvertToRGB16(image.get()));
        case 96:
            return Wrap(FreeImage_ConvertToRGBF(image.get()));
        default:
            // Any other depth yields null, and the input bitmap is released on return.
            return nullptr;
    }
}

}  // namespace tessaro
