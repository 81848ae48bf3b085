#include "engine/decode/native_pict.h"

#include <cmath>

#include "pict/decode.h"

namespace tessaro {
namespace {

constexpr double kInchesPerMetre = 1.0 / 0.0254;

bool AllGrey(const pict::Image& image) {
    const std::vector<uint8_t>& p = image.bgra;
    for (size_t i = 0; i < p.size(); i += 4) {
        if (p[i] != p[i + 1] || p[i] != p[i + 2]) {
            return false;
        }
    }
    return true;
}

Bitmap ToBitmap(const pict::Image& image) {
    const bool grey = AllGrey(image);
    Bitmap bitmap(FreeImage_Allocate(image.width, image.height, grey ? 8 : 24));
    if (!bitmap) {
        return bitmap;
    }
    if (grey) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
        for (int i = 0; i < 256; ++i) {
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
        }
    }
    const size_t width = static_cast<size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        // FreeImage keeps the bottom row first.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), image.height - 1 - y);
        const uint8_t* from = image.bgra.data() + static_cast<size_t>(y) * width * 4;
        if (grey) {
            for (size_t x = 0; x < width; ++x) {
                line[x] = from[x * 4];
            }
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            line[x * 3 + FI_RGBA_BLUE] = from[x * 4];
            line[x * 3 + FI_RGBA_GREEN] = from[x * 4 + 1];
            line[x * 3 + FI_RGBA_RED] = from[x * 4 + 2];
        }
    }
    FreeImage_SetDotsPerMeterX(bitmap.get(),
                               static_cast<unsigned>(std::lround(image.xDpi * kInchesPerMetre)));
    FreeImage_SetDotsPerMeterY(bitmap.get(),
                               static_cast<unsigned>(std::lround(image.yDpi * kInchesPerMetre)));
    return bitmap;
}

}  // namespace

NativeDecode DecodePictNatively(const std::string& path) {
    NativeDecode result;
    pict::DecodeResult decoded = pict::DecodePictureFile(path);
    result.reason = decoded.reason;
    switch (decoded.outcome) {
        case pict::Outcome::Drawn:
            result.image = ToBitmap(decoded.image);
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
    return result;
}

}  // namespace tessaro
