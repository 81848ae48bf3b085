/*
 * Adapts the pict library's decoder to the pipeline. DecodePictNatively gives the library a
 * callback that allocates a 24-bit FreeImage bitmap of the requested size and returns a pixel
 * target starting at the top row and stepping back by the pitch. After a Drawn result, it stores
 * the resolution as dots per metre and, when every pixel is grey, swaps in an 8-bit paletted copy.
 * The other outcomes pass through with the library's reason and notes.
 */
#include "engine/decode/native_pict.h"

#include <cmath>
#include <cstddef>
#include <optional>

#include "pict/decode.h"

namespace tessaro {
namespace {

// About 39.37 inches per metre.
constexpr double kInchesPerMetre = 1.0 / 0.0254;

// Whether every pixel of a 24-bit bitmap is grey.
bool AllGrey(FIBITMAP* bitmap) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* p = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x, p += 3) {
            if (p[0] != p[1] || p[0] != p[2]) {
                return false;
            }
        }
    }
    return true;
}

// The same grey picture as an 8-bit bitmap with a grey ramp for its palette.
Bitmap ToGrey(FIBITMAP* bitmap) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    // On allocation failure the null bitmap is returned, and DecodePictNatively turns that into
    // "out of memory".
    Bitmap grey(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8));
    if (!grey) {
        return grey;
    }
    RGBQUAD* palette = FreeImage_GetPalette(grey.get());
    // An identity ramp: index i shows (i, i, i), so copying one byte of each grey pixel keeps its
    // value.
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* from = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        BYTE* to = FreeImage_GetScanLine(grey.get(), static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            to[x] = from[x * 3];
        }
    }
    // The resolution is copied because it was set on the 24-bit bitmap before the conversion.
    FreeImage_SetDotsPerMeterX(grey.get(), FreeImage_GetDotsPerMeterX(bitmap));
    FreeImage_SetDotsPerMeterY(grey.get(), FreeImage_GetDotsPerMeterY(bitmap));
    return grey;
}

unsigned DotsPerMetre(double dpi) {
    // 72 dpi gives 72 × 39.37 = 2834.6, which rounds to 2835.
    return static_cast<unsigned>(std::lround(dpi * kInchesPerMetre));
}

}  // namespace

NativeDecode DecodePictNatively(const std::string& path, double vectorScale) {
    NativeDecode result;
    // The picture is drawn straight into the bitmap the pipeline goes on with (FreeImage keeps
    // the bottom row first, so the rows run backwards).
    Bitmap bitmap;
    pict::DecodeOptions options;
    options.vectorScale = vectorScale;
    // FreeImage stores the bottom row first, so the target starts at scanline height − 1 and steps
    // by minus the pitch, 3 bytes per pixel. A failed allocation returns nullopt to the library.
    options.target = [&bitmap](int width, int height) -> std::optional<pict::PixelTarget> {
        bitmap.reset(FreeImage_Allocate(width, height, 24));
        if (!bitmap) {
            return std::nullopt;
        }
        return pict::PixelTarget{FreeImage_GetScanLine(bitmap.get(), height - 1),
                                 -static_cast<std::ptrdiff_t>(FreeImage_GetPitch(bitmap.get())), 3};
    };
    const pict::DecodeResult decoded = pict::DecodePictureFile(path, options);
    result.reason = decoded.reason;
    result.notes = decoded.notes;
    switch (decoded.outcome) {
        case pict::Outcome::Drawn:
            FreeImage_SetDotsPerMeterX(bitmap.get(), DotsPerMetre(decoded.image.xDpi));
            FreeImage_SetDotsPerMeterY(bitmap.get(), DotsPerMetre(decoded.image.yDpi));
            result.image = AllGrey(bitmap.get()) ? ToGrey(bitmap.get()) : std::move(bitmap);
            // `outcome` keeps its default of Refused here, so the chain stops with this reason.
            if (!result.image) {
                result.reason = "out of memory";
                return result;
            }
            result.outcome = NativeOutcome::Drawn;
            return result;
        case pict::Outcome::NotFullyDrawn:
            result.outcome = NativeOutcome::NotFullyDrawn;
            return result;
        case pict::Outcome::Refused:
            result.outcome = NativeOutcome::Refused;
            return result;
    }
    // Reached only for a value outside the three cases, and the result stays Refused.
    return result;
}

}  // namespace tessaro
