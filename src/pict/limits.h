// Every bound the PICT decoder sets on its input, in one place. A picture outside them is
// refused with a reason; none of them is reached by a real picture.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tessaro::pict {

// Largest input accepted, in bytes.
inline constexpr size_t kMaxFileBytes = size_t{256} << 20;

// Canvas sides, in pixels, and the canvas area.
inline constexpr int kMinCanvasSide = 1;
// The largest scale a vector picture is drawn at (DecodeOptions::vectorScale).
inline constexpr double kMaxVectorScale = 8.0;
inline constexpr int kMaxCanvasSide = 32767;
inline constexpr int64_t kMaxCanvasPixels = int64_t{128} << 20;

// Pixel rows: rowBytes holds 14 bits; below kMinPackedRowBytes rows are stored unpacked, and
// above kMaxByteCountRowBytes each row's packed length is a word instead of a byte.
inline constexpr int kMaxRowBytes = 0x3FFF;
inline constexpr int kMinPackedRowBytes = 8;
inline constexpr int kMaxByteCountRowBytes = 250;
// ImageMagick's writer counts in a word whenever a row's unpacked data exceeds this.
inline constexpr int kMaxByteCountDataBytesOfImageMagick = 200;

// Sides of a pixel record's source (bounds) rectangle, and its area.
inline constexpr int kMaxSourceSide = 32767;
inline constexpr int64_t kMaxSourcePixels = int64_t{128} << 20;

// Pixels of one pixel pattern's cell.
inline constexpr int64_t kMaxPatternPixels = int64_t{1} << 20;

// Largest text drawn, in canvas pixels: larger sizes are drawn at this size.
inline constexpr int kMaxTextPixels = 2048;

// Colour tables hold at most 256 entries.
inline constexpr int kMaxColourEntries = 256;

// Regions and polygons: at least a size word and a bounds rectangle, and an even size.
inline constexpr int kMinShapeBytes = 10;
// Spans a decoded region may hold over all its bands.
inline constexpr int64_t kMaxRegionSpans = int64_t{1} << 21;

// QuickTime image descriptions are at least this long; their pictures at most this large.
inline constexpr int kMinImageDescriptionBytes = 86;
inline constexpr int kMaxQuickTimeSide = 32767;

// Pixels written per picture, over all its drawing operations: a picture that would touch
// more (a hostile list of full-canvas copies, say) is refused.
inline constexpr int64_t kMaxPixelsTouched = int64_t{1} << 30;

// Opcodes read per picture.
inline constexpr int64_t kMaxOpcodes = int64_t{1} << 22;

// Time one picture may take to decode, by default.
inline constexpr std::chrono::milliseconds kDefaultTimeBudget{20000};

// The file header that PICT files carry in front of the picture.
inline constexpr size_t kFileHeaderBytes = 512;

}  // namespace tessaro::pict
