#include "engine/save/depth.h"

#include <algorithm>
#include <vector>

#include "app/formats.h"
#include "engine/save/writer_rows.h"

namespace tessaro {
namespace {

bool IsGreyEightBitFormat(std::string_view ext) {
    const WriterRow* row = FindWriterRow(ext);
    return row != nullptr && row->greyEightBit;
}

bool KeepsSixteenBitAs555(std::string_view ext) {
    const WriterRow* row = FindWriterRow(ext);
    return row != nullptr && row->sixteenBit == SixteenBitLayout::Rgb555;
}

Bitmap Wrap(FIBITMAP* bitmap) { return Bitmap(bitmap); }

// A 256-colour palette image from a 24-bit copy of `image`.
Bitmap QuantizeTo8Bits(const Bitmap& image) {
    Bitmap truecolour;
    FIBITMAP* source = image.get();
    if (Bpp(image) != 24) {
        truecolour = Wrap(FreeImage_ConvertTo24Bits(image.get()));
        if (!truecolour) {
            return nullptr;
        }
        source = truecolour.get();
    }
    return Wrap(FreeImage_ColorQuantizeEx(source, FIQ_WUQUANT, 256, 0, nullptr));
}

Bitmap ConvertTo16Bits(const Bitmap& image, std::string_view ext) {
    Bitmap truecolour;
    FIBITMAP* source = image.get();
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
        if (candidate >= depth) {
            return candidate;
        }
    }
    return allowed.back();
}

Bitmap ConvertBitDepth(Bitmap image, RunState& state) {
    if (state.AutoBpp) {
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
            return Wrap(FreeImage_ConvertTo4Bits(image.get()));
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
            return nullptr;
    }
}

}  // namespace tessaro
