// The program's own PNG writer, on libdeflate: the chunks, colour types, bit depths and pixels
// that FreeImage's PNG writer gives for the bitmaps a conversion makes, in less time and fewer
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"

namespace tessaro {

struct PngOptions {
    int deflateLevel;  // libdeflate's scale, 0 (stored) to 12
    bool interlaced;   // Adam7
    // A colour picture of at most 256 colours may be written with a palette of exactly its
    // colours (and their transparency): the same pixels in fewer bytes. Off when the run asks
    // for a particular depth.
    bool fewestColours = false;
};

// The options of a PNG compression setting (0 none, 1 fastest, 2 default, 3 best; values
// outside are clamped) and the interlace setting.
PngOptions PngOptionsFor(int compressionSetting, bool interlaced);

// Filtered rows larger than this are compressed as a stream with zlib, a piece at a time;
// smaller ones whole, with libdeflate, which needs its whole input and output in memory.
constexpr size_t kPngWholePictureBytes = size_t{64} << 20;

// Whether the writer below takes `image`: bitmaps of 1, 4, 8, 24 and 32 bits, 16-bit grey and
// 48- and 64-bit colour, without an ICC profile, a background colour or text metadata (those
// stay with FreeImage, which writes them as chunks of their own).
bool PngWriterTakes(FIBITMAP* image);

// Writes `image` as a PNG file at `path`, laid out as FreeImage writes it: grey levels for
// FreeImage's grey palettes (inverted when white is the lowest), a palette and its
// transparency otherwise, RGB for a 32-bit picture whose alpha is opaque throughout, pHYs when
// both resolutions are set; with options.fewestColours, a colour picture of at most 256
// colours as a palette of 1, 4 or 8 bits (grey levels when the palette is FreeImage's grey). True
// when the file is complete; the error of a failed write is in LastWriteError(). False without
// writing when !PngWriterTakes(image).
bool WritePng(FIBITMAP* image, const std::string& path, const PngOptions& options);

// The same file as bytes in `out` (replaced), compressed whole whatever its size.
bool EncodePng(FIBITMAP* image, const PngOptions& options, std::vector<uint8_t>& out);

}  // namespace tessaro
