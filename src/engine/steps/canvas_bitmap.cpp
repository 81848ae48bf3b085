#include "engine/steps/canvas_bitmap.h"

#include <cstring>
#include <span>

namespace tessaro {

// A canvas row's blue, green, red, alpha bytes are FreeImage's 32-bit pixel layout, so rows
// are copied as they are.
static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3);

Bitmap CanvasToBitmap(const Canvas& canvas) {
    if (!canvas) {
        return nullptr;
    }
    const int width = CanvasWidth(canvas);
    const int height = CanvasHeight(canvas);
    Bitmap bitmap(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                     FI_RGBA_BLUE_MASK));
    if (!bitmap) {
        return nullptr;
    }
    // FreeImage keeps the bottom row first.
    for (int y = 0; y < height; ++y) {
        const std::span<const uint8_t> row = CanvasRow(canvas, y);
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), height - 1 - y), row.data(), row.size());
    }
    return bitmap;
}

}  // namespace tessaro
