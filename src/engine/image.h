// The one owning wrapper of FreeImage bitmaps used by every conversion step.
#pragma once

#include <FreeImage.h>

#include <memory>

namespace tessaro {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

// A bitmap owned by the step that holds it. Steps take the bitmap and return the one to go on
// with; a null Bitmap passes through the remaining steps and makes the save fail.
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

inline int Width(const Bitmap& image) {
    return image ? static_cast<int>(FreeImage_GetWidth(image.get())) : 0;
}
inline int Height(const Bitmap& image) {
    return image ? static_cast<int>(FreeImage_GetHeight(image.get())) : 0;
}
inline int Bpp(const Bitmap& image) {
    return image ? static_cast<int>(FreeImage_GetBPP(image.get())) : 0;
}

}  // namespace tessaro
