// Repairs for FreeImage writers that mishandle some bitmaps. Each takes the bitmap about to be
// written and returns the one to write instead: `image` itself when it needs no repair, else
// a repaired copy owned by `holder`; null when the copy could not be made.
#pragma once

#include "engine/image.h"

namespace tessaro {

// PBM: a set bit means black.
FIBITMAP* ForPbm(FIBITMAP* image, Bitmap& holder);
// WBMP: a set bit means white.
FIBITMAP* ForWbmp(FIBITMAP* image, Bitmap& holder);
// PFM: rows bottom first.
FIBITMAP* ForPfm(FIBITMAP* image, Bitmap& holder);
// PGM: grey levels, never palette indices.
FIBITMAP* ForPgm(FIBITMAP* image, Bitmap& holder);
// JPEG-2000: colour palettes become 24-bit colour.
FIBITMAP* ForJpeg2000(FIBITMAP* image, Bitmap& holder);
// Targa: 16-bit pixels as 5-5-5.
FIBITMAP* ForTga(FIBITMAP* image, Bitmap& holder);

}  // namespace tessaro
