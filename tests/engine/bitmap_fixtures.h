// Small bitmaps made in memory for the engine tests, and pixel reading in top-down
// coordinates (FreeImage stores rows bottom-up).
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <ostream>

#include "engine/image.h"

namespace tessaro::test {

struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p) {
        return out << "(" << p.red << "," << p.green << "," << p.blue << "," << p.alpha << ")";
    }
};

// A width x height bitmap of 24 or 32 bits with every pixel `fill`.
inline Bitmap MakeBitmap(int width, int height, int bpp, Pixel fill = {}) {
    Bitmap image(FreeImage_Allocate(width, height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                    FI_RGBA_BLUE_MASK));
    const int bytes = bpp / 8;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(image.get(), y);
        for (int x = 0; x < width; ++x) {
            BYTE* p = row + x * bytes;
            p[FI_RGBA_RED] = static_cast<BYTE>(fill.red);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(fill.green);
            p[FI_RGBA_BLUE] = static_cast<BYTE>(fill.blue);
            if (bytes == 4) {
                p[FI_RGBA_ALPHA] = static_cast<BYTE>(fill.alpha);
            }
        }
    }
    return image;
}

// Sets one pixel of a 24- or 32-bit bitmap; y counts from the top.
inline void SetPixel(const Bitmap& image, int x, int y, Pixel value) {
    const int bytes = static_cast<int>(FreeImage_GetBPP(image.get())) / 8;
    BYTE* p = FreeImage_GetScanLine(image.get(), Height(image) - 1 - y) + x * bytes;
    p[FI_RGBA_RED] = static_cast<BYTE>(value.red);
    p[FI_RGBA_GREEN] = static_cast<BYTE>(value.green);
    p[FI_RGBA_BLUE] = static_cast<BYTE>(value.blue);
    if (bytes == 4) {
        p[FI_RGBA_ALPHA] = static_cast<BYTE>(value.alpha);
    }
}

// One pixel of a 24- or 32-bit bitmap; y counts from the top. Alpha is 255 for 24 bits.
inline Pixel PixelAt(const Bitmap& image, int x, int y) {
    const int bytes = static_cast<int>(FreeImage_GetBPP(image.get())) / 8;
    const BYTE* p = FreeImage_GetScanLine(image.get(), Height(image) - 1 - y) + x * bytes;
    return {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], bytes == 4 ? p[FI_RGBA_ALPHA] : 255};
}

// True when every channel of a and b differs by at most `tolerance`.
inline bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    auto close = [tolerance](int u, int v) { return u - v <= tolerance && v - u <= tolerance; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) &&
           close(a.alpha, b.alpha);
}

}  // namespace tessaro::test
