// JPEG XR files through jxrlib (FreeImage's own JPEG XR writer fails on every save here).
#pragma once

#include <FreeImage.h>

#include <string>

namespace tessaro {

// Writes `image` to `path` losslessly in the layout nearest to its own: 1-bit and 8-bit grey
// stay so, 16-bit keeps its 5-5-5 or 5-6-5 layout, 24/32/48-bit and float colour stay;
// colour palettes and other layouts go as 24-bit colour.
bool SaveJxr(FIBITMAP* image, const std::string& path);

}  // namespace tessaro
