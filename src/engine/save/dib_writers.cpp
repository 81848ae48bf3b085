/*
 * Composes two kinds of file byte by byte in memory and hands each to WriteWholeFile in one call.
 * Icons are built from scratch: IconReady picks or converts to a depth an icon can hold, then
 * WriteIcon writes a one-entry directory, an info header, the colour table, the colour rows and a
 * 1-bit mask that IsTransparentPixel fills. BMPs are first written by FreeImage into a memory
 * stream, then copied with their headers patched and the colour table cut to the entries the
 * pixels reach. ByteWriter emits little-endian values for the icon, while ReadU32 and PutU32 read
 * and patch them in the BMP.
 */
#include "engine/save/dib_writers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "platform/file_io.h"

namespace tessaro {
namespace {

// Sizes of the BMP file header and of the info header, from which both writers lay out their
// offsets.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Closes the FreeImage memory stream when its owner leaves scope; the bytes from
// FreeImage_AcquireMemory live inside it, so it must outlive every read of them.
struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using MemoryStream = std::unique_ptr<FIMEMORY, MemoryDeleter>;

// A view over the vector's bytes, valid only while the vector lives unchanged.
std::string_view AsBytes(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Little-endian output into a growing byte buffer.
class ByteWriter {
  public:
    void U8(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    void U16(uint32_t value) {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    // Low half first, so U32(0x12345678) appends 78 56 34 12.
    void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Bytes(const void* data, size_t size) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + size);
    }
    const std::vector<uint8_t>& Data() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Assembles a little-endian value from the four bytes at `at`, all of which must be readable.
uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Overwrites four bytes in place, lowest first, with no bounds check; the caller sizes the buffer.
void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The bitmap in a depth an icon can hold: itself when it already has one, else a converted
// copy kept in `holder`. 16-bit pictures must be 5-5-5, the only 16-bit layout without masks.
FIBITMAP* IconReady(FIBITMAP* image, Bitmap& holder) {
    const unsigned bpp = FreeImage_GetBPP(image);
    if (FreeImage_GetImageType(image) == FIT_BITMAP) {
        if (bpp == 16) {
            // Any other red mask is a 5-6-5 layout, which the uncompressed header WriteIcon writes
            // cannot describe.
            if (FreeImage_GetRedMask(image) == FI16_555_RED_MASK) {
                return image;
            }
            holder.reset(FreeImage_ConvertTo16Bits555(image));
            return holder.get();
        }
        if (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32) {
            return image;
        }
    }
    // Other image types and depths go to 32 bits; a failed conversion yields null, which WriteIcon
    // rejects.
    holder.reset(FreeImage_ConvertTo32Bits(image));
    return holder.get();
}

// Whether the pixel at (x, y) of scanline `line` is fully transparent.
bool IsTransparentPixel(FIBITMAP* image, const BYTE* line, unsigned x) {
    const unsigned bpp = FreeImage_GetBPP(image);
    if (bpp == 32) {
        return line[x * 4 + FI_RGBA_ALPHA] == 0;
    }
    // 16- and 24-bit pixels have no alpha and never count as transparent; palette pixels count
    // only when the bitmap has transparency.
    if (bpp > 8 || !FreeImage_IsTransparent(image)) {
        return false;
    }
    unsigned index = 0;
    if (bpp == 8) {
        index = line[x];
    } else if (bpp == 4) {
        // Two pixels per byte, the even one in the high nibble: x = 3 reads the low nibble of
        // line[1].
        index = (x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
    } else {
        // 1-bit: the leftmost pixel is the highest bit, so x = 10 reads bit 5 of line[1].
        index = (line[x / 8] >> (7 - x % 8)) & 1;
    }
    const BYTE* table = FreeImage_GetTransparencyTable(image);
    // Indices at or past the table's count are treated as opaque.
    return table != nullptr && index < FreeImage_GetTransparencyCount(image) && table[index] == 0;
}

}  // namespace

bool WriteIcon(FIBITMAP* image, const std::string& path) {
    if (image == nullptr) {
        return false;
    }
    Bitmap holder;
    FIBITMAP* dib = IconReady(image, holder);
    if (dib == nullptr) {
        return false;
    }
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    // The directory stores each dimension in one byte, 0 meaning 256, so nothing larger fits.
    if (width == 0 || height == 0 || width > 256 || height > 256) {
        return false;
    }
    const unsigned bpp = FreeImage_GetBPP(dib);
    // Palette depths carry 2^bpp entries; 16 bits and more carry none.
    const unsigned colours = bpp <= 8 ? (1u << bpp) : 0;
    // Rows padded to whole 32-bit words: width 10 at 4 bits gives (40 + 31) / 32 = 2 words, 8
    // bytes, and its 1-bit mask 4 bytes, so imageSize grows by 12 per row.
    const unsigned pixelPitch = ((width * bpp + 31) / 32) * 4;
    const unsigned maskPitch = ((width + 31) / 32) * 4;
    const uint32_t imageSize = (pixelPitch + maskPitch) * height;
    // Bytes from the info header to the end of the mask, the size the directory entry records.
    const uint32_t resourceSize = kInfoHeaderSize + colours * 4 + imageSize;

    ByteWriter out;
    // Icon directory with its one entry; a size of 256 is stored as 0.
    out.U16(0);
    out.U16(1);
    out.U16(1);
    out.U8(width == 256 ? 0 : width);
    out.U8(height == 256 ? 0 : height);
    // A full 256-entry palette is stored as 0, as are depths without a palette.
    out.U8(colours < 256 ? colours : 0);
    out.U8(0);
    out.U16(1);
    out.U16(bpp);
    out.U32(resourceSize);
    // The picture starts after the 6-byte directory header and its single 16-byte entry.
    out.U32(6 + 16);
    // The picture: an info header whose height counts the colour rows and the mask rows.
    out.U32(kInfoHeaderSize);
    out.U32(width);
    out.U32(height * 2);
    out.U16(1);
    out.U16(bpp);
    out.U32(0);  // uncompressed; 16-bit pixels are therefore 5-5-5
    out.U32(imageSize);
    out.U32(0);
    out.U32(0);
    out.U32(colours);
    out.U32(0);
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (unsigned i = 0; i < colours; ++i) {
        // A missing palette writes black entries.
        const RGBQUAD entry = palette != nullptr ? palette[i] : RGBQUAD{};
        out.U8(entry.rgbBlue);
        out.U8(entry.rgbGreen);
        out.U8(entry.rgbRed);
        out.U8(0);
    }
    // Rows bottom-up like FreeImage's scanlines, each padded to 4 bytes.
    std::vector<uint8_t> row(pixelPitch, 0);
    for (unsigned y = 0; y < height; ++y) {
        // Copies at most the pitch; when FreeImage's line is shorter, the tail of `row` keeps its
        // initial zeros.
        std::memcpy(row.data(), FreeImage_GetScanLine(dib, static_cast<int>(y)),
                    std::min<unsigned>(pixelPitch, FreeImage_GetLine(dib)));
        out.Bytes(row.data(), pixelPitch);
    }
    std::vector<uint8_t> mask(maskPitch);
    for (unsigned y = 0; y < height; ++y) {
        std::fill(mask.begin(), mask.end(), 0);
        const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            if (IsTransparentPixel(dib, line, x)) {
                // A set mask bit marks a transparent pixel, leftmost pixel highest: x = 10 sets
                // 0x20 in mask[1].
                mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.Bytes(mask.data(), maskPitch);
    }
    return WriteWholeFile(path, AsBytes(out.Data()));
}

bool WriteExactPaletteBmp(FIBITMAP* image, int32_t formatId, int32_t flags,
                          const std::string& path) {
    // Only 8-bit palette bitmaps are taken; the palette is read without a further check below.
    if (image == nullptr || FreeImage_GetImageType(image) != FIT_BITMAP ||
        FreeImage_GetBPP(image) != 8 || FreeImage_GetPalette(image) == nullptr) {
        return false;
    }
    MemoryStream stream(FreeImage_OpenMemory());
    if (!stream || !FreeImage_SaveToMemory(static_cast<FREE_IMAGE_FORMAT>(formatId), image,
                                           stream.get(), flags)) {
        return false;
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(stream.get(), &data, &size) ||
        size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    // The library's layout: file header, info header, full colour table, pixels.
    const uint32_t pixelOffset = ReadU32(data + 10);
    // The header size at offset 14 must be at least 40, and the pixel offset must lie past both
    // headers and within the stream.
    if (ReadU32(data + kFileHeaderSize) < kInfoHeaderSize || pixelOffset > size ||
        pixelOffset < kFileHeaderSize + kInfoHeaderSize) {
        return false;
    }
    const uint32_t pixelBytes = size - pixelOffset;

    // Entries in use: up to the highest index of any pixel; row padding does not count.
    unsigned highest = 0;
    const unsigned width = FreeImage_GetWidth(image);
    for (unsigned y = 0; y < FreeImage_GetHeight(image); ++y) {
        const BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(y));
        // Scans only the first `width` bytes of each scanline, so padding never raises the count.
        highest = std::max<unsigned>(highest, *std::max_element(line, line + width));
    }
    const uint32_t used = highest + 1;
    // Pixels using indices 0 to 5 give used = 6 and a new pixel offset of 14 + 40 + 24 = 78.
    const uint32_t newOffset = kFileHeaderSize + kInfoHeaderSize + 4 * used;

    std::vector<uint8_t> out(newOffset + pixelBytes);
    std::memcpy(out.data(), data, kFileHeaderSize);
    // The file size field at offset 2 and the pixel offset field at 10 are rewritten for the
    // shorter table.
    PutU32(out.data() + 2, static_cast<uint32_t>(out.size()));
    PutU32(out.data() + 10, newOffset);
    uint8_t* info = out.data() + kFileHeaderSize;
    std::memcpy(info, data + kFileHeaderSize, kInfoHeaderSize);
    // Only 40 bytes of a possibly longer info header are copied, so its size field is set to 40 to
    // match.
    PutU32(info, kInfoHeaderSize);
    // The compression field is the stream's own, which matches the pixel data that follows.
    PutU32(info + 20, pixelBytes);
    // Colours used and colours important, at offsets 32 and 36, both become the cut count.
    PutU32(info + 32, used);
    PutU32(info + 36, used);
    const RGBQUAD* palette = FreeImage_GetPalette(image);
    uint8_t* table = info + kInfoHeaderSize;
    for (uint32_t i = 0; i < used; ++i) {
        // Highest is at most 255, so used never exceeds the 256 entries of an 8-bit palette.
        table[4 * i] = palette[i].rgbBlue;
        table[4 * i + 1] = palette[i].rgbGreen;
        table[4 * i + 2] = palette[i].rgbRed;
        table[4 * i + 3] = 0;
    }
    std::memcpy(out.data() + newOffset, data + pixelOffset, pixelBytes);
    return WriteWholeFile(path, AsBytes(out));
}

}  // namespace tessaro
