/*
 * Turns the stored rows of a PixelSource into Rgba values one row at a time. RowBytes is the
 * shared step: it returns raw rows as they stand and unpacks packed rows into a caller-supplied
 * scratch buffer, sized per storage kind just as UnpackedRowLength reports. DecodeSourceRow reads
 * 1-bit, indexed, 16-bit and 24/32-bit layouts from those bytes, and HasMeaningfulAlpha scans the
 * same bytes for a non-zero alpha. A returned span may point into scratch, so it holds only until
 * the next call that reuses that buffer.
 */
#include "pict/pixels.h"

#include "pict/packbits.h"

namespace tessaro::pict {
namespace {

// Widens a 5-bit component by repeating its top bits in the low three, so 31 becomes 255, 0 stays
// 0 and 16 gives 128 | 4 = 132.
uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// The row's bytes, unpacked when they are packed; empty on damage.
std::span<const uint8_t> RowBytes(const PixelSource& source, int row,
                                  std::vector<uint8_t>& scratch) {
    // Callers keep 0 <= row < rows.size().
    const std::span<const uint8_t> stored = source.rows[static_cast<size_t>(row)];
    const size_t width = static_cast<size_t>(source.bounds.Width());
    switch (source.storage) {
        case RowStorage::Raw:
        case RowStorage::RawRgb:
            return stored;
        // Byte-packed rows unpack to rowBytes bytes, word-packed rows to two bytes per pixel, and
        // planar rows to one byte per component per pixel, each plane following the last;
        // UnpackBits failing means the row came up short, returned as an empty span.
        case RowStorage::PackedBytes:
            scratch.resize(static_cast<size_t>(source.rowBytes));
            return UnpackBits(stored, scratch, 1) ? std::span<const uint8_t>(scratch)
                                                  : std::span<const uint8_t>();
        case RowStorage::PackedWords:
            scratch.resize(width * 2);
            return UnpackBits(stored, scratch, 2) ? std::span<const uint8_t>(scratch)
                                                  : std::span<const uint8_t>();
        case RowStorage::PackedPlanes:
            scratch.resize(width * static_cast<size_t>(source.cmpCount));
            return UnpackBits(stored, scratch, 1) ? std::span<const uint8_t>(scratch)
                                                  : std::span<const uint8_t>();
    }
    // Reached only for a storage value outside the enumeration; the empty span reads as damage.
    return {};
}

}  // namespace

// Must agree with the scratch sizes RowBytes unpacks into, since callers size and check rows by
// it.
size_t UnpackedRowLength(const PixelSource& source) {
    const size_t width = static_cast<size_t>(source.bounds.Width());
    switch (source.storage) {
        case RowStorage::Raw:
        case RowStorage::PackedBytes:
            return static_cast<size_t>(source.rowBytes);
        case RowStorage::RawRgb:
            return width * 3;
        case RowStorage::PackedWords:
            return width * 2;
        case RowStorage::PackedPlanes:
            return width * static_cast<size_t>(source.cmpCount);
    }
    return 0;
}

// Only word-packed rows count their PackBits runs in 2-byte units; every other storage counts
// single bytes.
int PackUnit(const PixelSource& source) {
    return source.storage == RowStorage::PackedWords ? 2 : 1;
}

bool DecodeSourceRow(const PixelSource& source, int row, bool opaque, Rgba foreground,
                     Rgba background, std::vector<uint8_t>& scratch, std::span<Rgba> out,
                     std::span<uint8_t> clear) {
    const std::span<const uint8_t> bytes = RowBytes(source, row, scratch);
    if (bytes.empty()) {
        return false;
    }
    const size_t width = static_cast<size_t>(source.bounds.Width());
    const uint8_t* p = bytes.data();
    if (!source.direct) {
        const int depth = source.pixelSize;
        // Pixels are taken from the most significant bits first: at depth 2 there are 4 per byte,
        // and pixel x = 5 lies in byte 1 at shift 8 - 2 * (1 + 1) = 4.
        const unsigned mask = (1u << depth) - 1;
        const int perByte = 8 / depth;
        for (size_t x = 0; x < width; ++x) {
            const unsigned shift =
                static_cast<unsigned>(8 - depth * (1 + static_cast<int>(x % perByte)));
            const unsigned index = (p[x / perByte] >> shift) & mask;
            // Pixel maps look the index up in their colour table and never mark a pixel clear;
            // 1-bit bitmaps flag their 0 bits.
            if (source.pixMap) {
                out[x] = source.colours[index];
                clear[x] = 0;
            } else {
                out[x] = index != 0 ? foreground : background;
                clear[x] = index == 0;
            }
        }
        return true;
    }
    if (source.pixelSize == 16) {
        for (size_t x = 0; x < width; ++x) {
            // Big-endian words with red in bits 14-10, green 9-5 and blue 4-0; the top bit is
            // ignored and the pixel is opaque.
            const unsigned v = (unsigned{p[2 * x]} << 8) | p[2 * x + 1];
            out[x] = {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), 255};
            clear[x] = 0;
        }
        return true;
    }
    // Alpha comes only from four-component records, and only when the caller does not ask for
    // opacity.
    const bool withAlpha = source.cmpCount == 4 && !opaque;
    switch (source.storage) {
        case RowStorage::RawRgb:
            for (size_t x = 0; x < width; ++x) {
                out[x] = {p[3 * x], p[3 * x + 1], p[3 * x + 2], 255};
            }
            break;
        case RowStorage::PackedPlanes: {
            // Four-component planes run alpha, red, green, blue: with width 10, red starts at byte
            // 10, green at 20, blue at 30, while three-component rows start red at byte 0.
            const size_t first = source.cmpCount == 4 ? width : 0;
            for (size_t x = 0; x < width; ++x) {
                out[x] = {p[first + x], p[first + width + x], p[first + 2 * width + x],
                          withAlpha ? p[x] : uint8_t{255}};
            }
            break;
        }
        default:  // unpacked xRGB or ARGB
            for (size_t x = 0; x < width; ++x) {
                out[x] = {p[4 * x + 1], p[4 * x + 2], p[4 * x + 3],
                          withAlpha ? p[4 * x] : uint8_t{255}};
            }
            break;
    }
    // Direct colours never mark a pixel clear.
    for (size_t x = 0; x < width; ++x) {
        clear[x] = 0;
    }
    return true;
}

bool HasMeaningfulAlpha(const PixelSource& source) {
    // RawRgb rows hold no alpha byte, and only 32-bit four-component direct records can carry one.
    if (!source.direct || source.pixelSize != 32 || source.cmpCount != 4 ||
        source.storage == RowStorage::RawRgb) {
        return false;
    }
    std::vector<uint8_t> scratch;
    const size_t width = static_cast<size_t>(source.bounds.Width());
    // Stops at the first non-zero alpha; a damaged row met before then makes the answer false.
    // Alpha is bytes[x] in planar rows, where the alpha plane comes first, and the first byte of
    // each 4-byte pixel otherwise.
    for (int row = 0; row < source.bounds.Height(); ++row) {
        const std::span<const uint8_t> bytes = RowBytes(source, row, scratch);
        if (bytes.empty()) {
            return false;
        }
        for (size_t x = 0; x < width; ++x) {
            const uint8_t a = source.storage == RowStorage::PackedPlanes ? bytes[x] : bytes[4 * x];
            if (a != 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace tessaro::pict
