#include "engine/save/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "engine/run/stage_timing.h"
#include "platform/file_io.h"
#include "platform/memory.h"

namespace tessaro {
namespace {

// libdeflate level per compression setting (none, fastest, default, best), chosen on the
// benchmark's pictures: every level here gives smaller files than zlib at the level FreeImage
// used for the same setting (0, 1, 6, 9), and takes less time.
constexpr int kDeflateLevels[] = {0, 1, 6, 10};

// IDAT chunks hold at most this many bytes, so that a reader never needs one huge chunk.
constexpr size_t kIdatBytes = size_t{1} << 20;

constexpr uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kRgbAlpha = 6 };

// How one FreeImage scan line becomes one row of PNG samples.
using RowCopy = void (*)(const uint8_t* in, uint8_t* out, unsigned width);

struct Layout {
    uint8_t bitDepth;
    ColourType colourType;
    unsigned bitsPerPixel;
    RowCopy copy;  // null: the scan line's bytes are the row's
    bool invert;   // grey levels where the bitmap's lowest value is white
};

// ---------------------------------------------------------------------------------------------
// Row copies: FreeImage keeps colour bytes in the machine's BGR(A) order and 16-bit samples in
// its own byte order; PNG wants RGB(A) and big-endian samples.

void CopyBgrToRgb(const uint8_t* in, uint8_t* out, unsigned width) {
    for (unsigned x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[FI_RGBA_RED];
        out[1] = in[FI_RGBA_GREEN];
        out[2] = in[FI_RGBA_BLUE];
    }
}

void CopyBgraToRgb(const uint8_t* in, uint8_t* out, unsigned width) {
    for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[FI_RGBA_RED];
        out[1] = in[FI_RGBA_GREEN];
        out[2] = in[FI_RGBA_BLUE];
    }
}

void CopyBgraToRgba(const uint8_t* in, uint8_t* out, unsigned width) {
    for (unsigned x = 0; x < width; ++x, in += 4, out += 4) {
        out[0] = in[FI_RGBA_RED];
        out[1] = in[FI_RGBA_GREEN];
        out[2] = in[FI_RGBA_BLUE];
        out[3] = in[FI_RGBA_ALPHA];
    }
}

template <unsigned kSamples>
void CopyWordsBigEndian(const uint8_t* in, uint8_t* out, unsigned width) {
    const size_t count = size_t{width} * kSamples;
    for (size_t i = 0; i < count; ++i) {
        uint16_t sample;
        std::memcpy(&sample, in + 2 * i, 2);
        out[2 * i] = static_cast<uint8_t>(sample >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(sample);
    }
}

bool HasTextMetadata(FIBITMAP* image) {
    return FreeImage_GetMetadataCount(FIMD_COMMENTS, image) > 0 ||
           FreeImage_GetMetadataCount(FIMD_XMP, image) > 0;
}

// The layout FreeImage's writer chooses for `image`; bitsPerPixel 0 for a bitmap it does not
// take.
Layout LayoutOf(FIBITMAP* image) {
    const unsigned bpp = FreeImage_GetBPP(image);
    switch (FreeImage_GetImageType(image)) {
        case FIT_BITMAP:
            break;
        case FIT_UINT16:
            return {16, kGrey, 16, CopyWordsBigEndian<1>, false};
        case FIT_RGB16:
            return {16, kRgb, 48, CopyWordsBigEndian<3>, false};
        case FIT_RGBA16:
            return {16, kRgbAlpha, 64, CopyWordsBigEndian<4>, false};
        default:
            return {0, kGrey, 0, nullptr, false};
    }
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(image);
    if (colour == FIC_CMYK) {
        return {0, kGrey, 0, nullptr, false};
    }
    switch (bpp) {
        case 1:
        case 4:
        case 8: {
            // A transparent grey picture keeps its palette, where the transparency is.
            const bool grey = !FreeImage_IsTransparent(image) &&
                              (colour == FIC_MINISBLACK || colour == FIC_MINISWHITE);
            return {static_cast<uint8_t>(bpp), grey ? kGrey : kPalette, bpp, nullptr,
                    grey && colour == FIC_MINISWHITE};
        }
        case 24:
            return {8, kRgb, 24, CopyBgrToRgb, false};
        case 32:
            return colour == FIC_RGBALPHA ? Layout{8, kRgbAlpha, 32, CopyBgraToRgba, false}
                                          : Layout{8, kRgb, 24, CopyBgraToRgb, false};
        default:
            return {0, kGrey, 0, nullptr, false};
    }
}

// ---------------------------------------------------------------------------------------------
// Chunks.

using Sink = std::function<bool(const uint8_t* bytes, size_t size)>;

void PutBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

bool PutChunk(const Sink& sink, const char (&type)[5], const uint8_t* data, size_t size) {
    uint8_t head[8];
    PutBigEndian(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) {  // a null buffer would give the initial value instead
        crc = libdeflate_crc32(crc, data, size);
    }
    uint8_t tail[4];
    PutBigEndian(tail, crc);
    return sink(head, sizeof head) && (size == 0 || sink(data, size)) && sink(tail, sizeof tail);
}

bool PutIdat(const Sink& sink, const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size; done += kIdatBytes) {
        if (!PutChunk(sink, "IDAT", data + done, std::min(kIdatBytes, size - done))) {
            return false;
        }
    }
    return true;
}

// IHDR and the chunks FreeImage writes before the pixels: PLTE and tRNS of a palette picture,
// pHYs when the picture has both resolutions.
bool PutHeader(const Sink& sink, FIBITMAP* image, const Layout& layout, bool interlaced) {
    uint8_t ihdr[13];
    PutBigEndian(ihdr, FreeImage_GetWidth(image));
    PutBigEndian(ihdr + 4, FreeImage_GetHeight(image));
    ihdr[8] = layout.bitDepth;
    ihdr[9] = layout.colourType;
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = interlaced ? 1 : 0;
    if (!sink(kSignature, sizeof kSignature) || !PutChunk(sink, "IHDR", ihdr, sizeof ihdr)) {
        return false;
    }
    if (layout.colourType == kPalette) {
        const unsigned entries = 1u << layout.bitDepth;
        const RGBQUAD* palette = FreeImage_GetPalette(image);
        std::vector<uint8_t> plte(size_t{entries} * 3);
        for (unsigned i = 0; i < entries; ++i) {
            plte[3 * i] = palette[i].rgbRed;
            plte[3 * i + 1] = palette[i].rgbGreen;
            plte[3 * i + 2] = palette[i].rgbBlue;
        }
        if (!PutChunk(sink, "PLTE", plte.data(), plte.size())) {
            return false;
        }
        const unsigned transparent = std::min(
            FreeImage_IsTransparent(image) ? FreeImage_GetTransparencyCount(image) : 0u, entries);
        if (transparent > 0 &&
            !PutChunk(sink, "tRNS", FreeImage_GetTransparencyTable(image), transparent)) {
            return false;
        }
    }
    const unsigned xDpm = FreeImage_GetDotsPerMeterX(image);
    const unsigned yDpm = FreeImage_GetDotsPerMeterY(image);
    if (xDpm > 0 && yDpm > 0) {
        uint8_t phys[9];
        PutBigEndian(phys, xDpm);
        PutBigEndian(phys + 4, yDpm);
        phys[8] = 1;  // per metre
        if (!PutChunk(sink, "pHYs", phys, sizeof phys)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rows and filters.

struct Pass {
    unsigned x0, y0, dx, dy;
};
constexpr Pass kWholePicture[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

unsigned PassSpan(unsigned size, unsigned start, unsigned step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

size_t RowBytes(unsigned width, unsigned bitsPerPixel) {
    return (size_t{width} * bitsPerPixel + 7) / 8;
}

// Filters `row` against `above` (zeros for a pass's first row) with PNG filter `type` into
// `out`; `step` is the bytes per pixel, at least 1. The loops after the first pixel have no
// branches, so that the compiler can vectorise them.
void Filter(int type, const uint8_t* __restrict row, const uint8_t* __restrict above, size_t size,
            size_t step, uint8_t* __restrict out) {
    const size_t first = std::min(step, size);
    switch (type) {
        case 0:
            std::memcpy(out, row, size);
            return;
        case 1:
            std::memcpy(out, row, first);
            for (size_t i = first; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - row[i - step]);
            }
            return;
        case 2:
            for (size_t i = 0; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - above[i]);
            }
            return;
        case 3:
            for (size_t i = 0; i < first; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
            }
            for (size_t i = first; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - ((row[i - step] + above[i]) >> 1));
            }
            return;
        default:
            // Paeth: of left, above and upper left, the one nearest to left + above - upper
            // left, in that order on ties; the first pixel has only the one above.
            for (size_t i = 0; i < first; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - above[i]);
            }
            for (size_t i = first; i < size; ++i) {
                const int a = row[i - step];
                const int b = above[i];
                const int c = above[i - step];
                const int pa = std::abs(b - c);
                const int pb = std::abs(a - c);
                const int pc = std::abs(a + b - 2 * c);
                const int aOrB = pb < pa ? b : a;
                const int nearest = pc < std::min(pa, pb) ? c : aOrB;
                out[i] = static_cast<uint8_t>(row[i] - nearest);
            }
            return;
    }
}

// What a filtered byte costs deflate, roughly, in 64ths of a bit: nothing for a zero, which
// runs and matches make almost free, and then the logarithm of its magnitude taken as a signed
// value. Chosen on the benchmark's pictures over the plain sum of magnitudes, which favours
// many small values over a few large ones and gave files up to 1.7 % larger.
const std::array<uint16_t, 256> kFilteredByteCost = [] {
    std::array<uint16_t, 256> cost{};
    for (int value = 1; value < 256; ++value) {
        const int magnitude = std::abs(static_cast<int8_t>(value));
        cost[static_cast<size_t>(value)] =
            static_cast<uint16_t>(std::lround(64 + 64 * std::log2(1.0 + magnitude)));
    }
    return cost;
}();

// The estimated cost of a filtered row: the smaller, the better deflate does.
uint64_t FilteredRowCost(const uint8_t* bytes, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum += kFilteredByteCost[bytes[i]];
    }
    return sum;
}

// Whether rows of `layout` are filtered when compressed at `options`: palette pictures and
// those of fewer than 8 bits are not, as filters rarely pay for them, nor is anything when
// nothing is compressed.
bool Filtered(const Layout& layout, const PngOptions& options) {
    return options.deflateLevel > 0 && layout.colourType != kPalette && layout.bitDepth >= 8;
}

// How the rows of a picture get their filters: each the one whose output has the smallest
// estimated cost, or one filter type (0 to 4) for all.
constexpr int kFilterPerRow = -1;

// Rows `first` to `end` (not included) of a picture, all of them unless a trial takes some;
// the row before `first` is read only as the row above it.
struct RowSpan {
    unsigned first = 0;
    unsigned end = UINT_MAX;
};

// Hands the filtered rows of `image` in `span` (each with its filter byte; pass after pass when
// interlaced, which takes the whole picture) to `take`, in file order. When Filtered(), they
// are filtered as `filtering` says.
bool ForEachFilteredRow(FIBITMAP* image, const Layout& layout, const PngOptions& options,
                        int filtering, RowSpan span,
                        const std::function<bool(const uint8_t*, size_t)>& take) {
    const unsigned width = FreeImage_GetWidth(image);
    const unsigned height = FreeImage_GetHeight(image);
    const size_t fullBytes = RowBytes(width, layout.bitsPerPixel);
    const bool filtered = Filtered(layout, options);
    const bool choose = filtered && filtering == kFilterPerRow;
    const size_t step = std::max<size_t>(1, layout.bitsPerPixel / 8);
    std::vector<uint8_t> full(fullBytes);
    std::vector<uint8_t> current(fullBytes), above(fullBytes);
    std::vector<uint8_t> candidates(filtered ? 5 * (fullBytes + 1) : fullBytes + 1);

    const std::span<const Pass> passes =
        options.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWholePicture);
    for (const Pass& pass : passes) {
        const unsigned passWidth = PassSpan(width, pass.x0, pass.dx);
        const unsigned passHeight = PassSpan(height, pass.y0, pass.dy);
        if (passWidth == 0 || passHeight == 0) {
            continue;
        }
        const size_t bytes = RowBytes(passWidth, layout.bitsPerPixel);
        std::fill(above.begin(), above.begin() + static_cast<ptrdiff_t>(bytes), 0);
        const unsigned firstRow = options.interlaced ? 0 : std::min(span.first, passHeight);
        const unsigned endRow = options.interlaced ? passHeight : std::min(span.end, passHeight);
        for (unsigned py = firstRow > 0 ? firstRow - 1 : 0; py < endRow; ++py) {
            const unsigned y = pass.y0 + py * pass.dy;
            // FreeImage keeps the bottom row first.
            const uint8_t* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - y));
            const uint8_t* samples = line;
            if (layout.copy != nullptr) {
                layout.copy(line, full.data(), width);
                samples = full.data();
            } else if (layout.invert) {
                for (size_t i = 0; i < fullBytes; ++i) {
                    full[i] = static_cast<uint8_t>(~line[i]);
                }
                samples = full.data();
            }
            // The pass's pixels of this row.
            if (pass.dx == 1) {
                std::memcpy(current.data(), samples, bytes);
            } else if (layout.bitsPerPixel >= 8) {
                for (unsigned px = 0; px < passWidth; ++px) {
                    std::memcpy(current.data() + px * step,
                                samples + size_t{pass.x0 + px * pass.dx} * step, step);
                }
            } else {
                const unsigned depth = layout.bitsPerPixel;
                const unsigned mask = (1u << depth) - 1;
                std::fill(current.begin(), current.begin() + static_cast<ptrdiff_t>(bytes), 0);
                for (unsigned px = 0; px < passWidth; ++px) {
                    const size_t from = size_t{pass.x0 + px * pass.dx} * depth;
                    const unsigned value = (samples[from / 8] >> (8 - depth - from % 8)) & mask;
                    const size_t to = size_t{px} * depth;
                    current[to / 8] |= static_cast<uint8_t>(value << (8 - depth - to % 8));
                }
            }
            if (py < firstRow) {
                std::swap(current, above);
                continue;
            }
            int best = 0;
            if (filtered && !choose) {
                best = filtering;
                uint8_t* out = candidates.data() + best * (fullBytes + 1);
                out[0] = static_cast<uint8_t>(best);
                Filter(best, current.data(), above.data(), bytes, step, out + 1);
            } else if (choose) {
                uint64_t bestSum = UINT64_MAX;
                for (int type = 0; type < 5; ++type) {
                    uint8_t* out = candidates.data() + type * (fullBytes + 1);
                    out[0] = static_cast<uint8_t>(type);
                    Filter(type, current.data(), above.data(), bytes, step, out + 1);
                    const uint64_t sum = FilteredRowCost(out + 1, bytes);
                    if (sum < bestSum) {
                        bestSum = sum;
                        best = type;
                    }
                }
            } else {
                candidates[0] = 0;
                std::memcpy(candidates.data() + 1, current.data(), bytes);
            }
            if (!take(candidates.data() + best * (fullBytes + 1), bytes + 1)) {
                return false;
            }
            std::swap(current, above);
        }
    }
    return true;
}

size_t FilteredSize(FIBITMAP* image, const Layout& layout, bool interlaced) {
    const unsigned width = FreeImage_GetWidth(image);
    const unsigned height = FreeImage_GetHeight(image);
    size_t total = 0;
    const std::span<const Pass> passes =
        interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWholePicture);
    for (const Pass& pass : passes) {
        const unsigned passWidth = PassSpan(width, pass.x0, pass.dx);
        if (passWidth > 0) {
            total +=
                (RowBytes(passWidth, layout.bitsPerPixel) + 1) * PassSpan(height, pass.y0, pass.dy);
        }
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Compression.

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// One compressor per level and thread, kept: making one costs more than a small picture.
libdeflate_compressor* CompressorFor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 13> kept;
    auto& slot = kept[static_cast<size_t>(std::clamp(level, 0, 12))];
    if (!slot) {
        slot.reset(libdeflate_alloc_compressor(std::clamp(level, 0, 12)));
    }
    return slot.get();
}

// A trial of ChooseFiltering compresses two bands of rows, each of about this many filtered
// bytes and at least 4 rows, at a quarter and three quarters of the picture's height.
constexpr size_t kTrialBandBytes = size_t{16} << 10;

// How the rows of `image` are best filtered: per row by default, or one filter type for all
// when that compresses a trial of rows at least 1 % (and 64 bytes) smaller. The costs of a row's
// own bytes miss what deflate gains from matches with earlier rows, which a single filter can make
// far more of: enlarged pictures, whose filtered rows repeat with the enlargement's period under
// the filter that suits them, compress 3 to 5 % smaller so, and flat graphics of many colours
// a third smaller unfiltered. The trial takes the fastest level, which ranks the candidates as
// the others do; two bands keep one unusual stretch of a picture from deciding. Small
// pictures and interlaced ones, whose passes the bands would not represent, keep the per-row
// choice.
int ChooseFiltering(FIBITMAP* image, const Layout& layout, const PngOptions& options) {
    const size_t rowBytes = RowBytes(FreeImage_GetWidth(image), layout.bitsPerPixel) + 1;
    const unsigned height = FreeImage_GetHeight(image);
    if (!Filtered(layout, options) || options.interlaced ||
        rowBytes * height < 16 * kTrialBandBytes) {
        return kFilterPerRow;
    }
    const auto rows = static_cast<unsigned>(std::min<size_t>(
        std::max<size_t>((kTrialBandBytes + rowBytes - 1) / rowBytes, 4), height / 8));
    libdeflate_compressor* compressor = CompressorFor(1);
    if (rows == 0 || compressor == nullptr) {
        return kFilterPerRow;
    }
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> packed;
    auto trialSize = [&](int filtering) {
        size_t total = 0;
        for (const unsigned middle : {height / 4, height - height / 4}) {
            filtered.clear();
            ForEachFilteredRow(image, layout, options, filtering,
                               {middle - rows / 2, middle - rows / 2 + rows},
                               [&](const uint8_t* row, size_t bytes) {
                                   filtered.insert(filtered.end(), row, row + bytes);
                                   return true;
                               });
            packed.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
            total += libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(),
                                              packed.data(), packed.size());
        }
        return total;
    };
    const size_t perRow = trialSize(kFilterPerRow);
    int best = kFilterPerRow;
    // A trial packed into a few hundred bytes is mostly deflate's own overhead, which tells
    // nothing: the win must also be of some bytes.
    size_t bestSize = perRow - std::min(perRow, std::max<size_t>(perRow / 100, 64));
    for (int type = 0; type < 5; ++type) {
        const size_t size = trialSize(type);
        if (size < bestSize) {
            best = type;
            bestSize = size;
        }
    }
    return best;
}

bool PutWholeIdat(const Sink& sink, FIBITMAP* image, const Layout& layout,
                  const PngOptions& options) {
    StageTimer timer;
    // Neither buffer is cleared first: every byte of `filtered` is written, and libdeflate
    // reports how much of `packed` it filled.
    const size_t size = FilteredSize(image, layout, options.interlaced);
    const ByteBuffer filtered = AllocateBytes(size);
    if (!filtered) {
        return false;
    }
    size_t used = 0;
    const int filtering = ChooseFiltering(image, layout, options);
    ForEachFilteredRow(image, layout, options, filtering, {},
                       [&](const uint8_t* row, size_t bytes) {
                           std::memcpy(filtered.get() + used, row, bytes);
                           used += bytes;
                           return true;
                       });
    timer.Lap(Stage::PngRows);
    libdeflate_compressor* compressor = CompressorFor(options.deflateLevel);
    if (compressor == nullptr) {
        return false;
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    const ByteBuffer packed = AllocateBytes(bound);
    if (!packed) {
        return false;
    }
    const size_t packedSize =
        libdeflate_zlib_compress(compressor, filtered.get(), used, packed.get(), bound);
    timer.Lap(Stage::PngDeflate);
    return packedSize > 0 && PutIdat(sink, packed.get(), packedSize);
}

struct ZStream {
    z_stream stream{};
    bool open = false;
    ~ZStream() {
        if (open) {
            deflateEnd(&stream);
        }
    }
};

// zlib's levels end at 9; a piece of kIdatBytes at a time goes out as one IDAT chunk. Its time
// is all charged to deflate, which rows and filters are interleaved with.
bool PutStreamedIdat(const Sink& sink, FIBITMAP* image, const Layout& layout,
                     const PngOptions& options) {
    StageTimer timer;
    ZStream z;
    if (deflateInit(&z.stream, std::clamp(options.deflateLevel, 0, 9)) != Z_OK) {
        return false;
    }
    z.open = true;
    std::vector<uint8_t> piece(kIdatBytes);
    z.stream.next_out = piece.data();
    z.stream.avail_out = static_cast<uInt>(piece.size());
    // Deflates what is pending; with Z_NO_FLUSH until the input is taken (room left in the
    // piece), with Z_FINISH until the stream ends.
    auto drain = [&](int flush) {
        for (;;) {
            const int status = deflate(&z.stream, flush);
            if (status == Z_STREAM_ERROR) {
                return false;
            }
            const bool full = z.stream.avail_out == 0;
            const bool ended = status == Z_STREAM_END;
            if (full || ended) {
                const size_t used = piece.size() - z.stream.avail_out;
                if (used > 0 && !PutChunk(sink, "IDAT", piece.data(), used)) {
                    return false;
                }
                z.stream.next_out = piece.data();
                z.stream.avail_out = static_cast<uInt>(piece.size());
            }
            if (ended || (!full && flush != Z_FINISH)) {
                return true;
            }
        }
    };
    const int filtering = ChooseFiltering(image, layout, options);
    const bool rows = ForEachFilteredRow(image, layout, options, filtering, {},
                                         [&](const uint8_t* row, size_t size) {
                                             z.stream.next_in = const_cast<Bytef*>(row);
                                             z.stream.avail_in = static_cast<uInt>(size);
                                             return drain(Z_NO_FLUSH);
                                         });
    const bool finished = rows && drain(Z_FINISH);
    timer.Lap(Stage::PngDeflate);
    return finished;
}

// ---------------------------------------------------------------------------------------------
// Fewest colours.

// Colours seen so far, in the order met, found by an open-addressing hash of their 32-bit
// values; it refuses the 257th.
class ColourIndex {
  public:
    // The index of `colour`, new ones appended; -1 once there would be more than 256.
    int IndexOf(uint32_t colour) {
        if (colour == lastColour_ && lastIndex_ >= 0) {
            return lastIndex_;
        }
        size_t slot = (colour * 0x9E3779B1u) >> (32 - kSlotBits);
        while (slots_[slot] != 0) {
            if (colours_[slots_[slot] - 1] == colour) {
                return Remember(colour, slots_[slot] - 1);
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count_ == 256) {
            return -1;
        }
        colours_[count_] = colour;
        slots_[slot] = static_cast<uint16_t>(++count_);
        return Remember(colour, count_ - 1);
    }
    int Count() const { return count_; }
    uint32_t Colour(int index) const { return colours_[static_cast<size_t>(index)]; }

  private:
    static constexpr int kSlotBits = 10;
    static constexpr size_t kSlots = size_t{1} << kSlotBits;
    int Remember(uint32_t colour, int index) {
        lastColour_ = colour;
        lastIndex_ = index;
        return index;
    }
    std::array<uint16_t, kSlots> slots_{};  // 0 empty, else index + 1
    std::array<uint32_t, 256> colours_{};
    int count_ = 0;
    uint32_t lastColour_ = 0;
    int lastIndex_ = -1;
};

// The pixel at `x` of a 24- or 32-bit scan line as 0xAARRGGBB; alpha is 255 unless the
// picture's alpha counts.
uint32_t ColourAt(const uint8_t* line, unsigned x, unsigned bytes, bool alpha) {
    const uint8_t* p = line + size_t{x} * bytes;
    const uint32_t a = alpha ? p[FI_RGBA_ALPHA] : 255u;
    return a << 24 | uint32_t{p[FI_RGBA_RED]} << 16 | uint32_t{p[FI_RGBA_GREEN]} << 8 |
           p[FI_RGBA_BLUE];
}

// `image` (24 or 32 bits) as a palette bitmap of 1, 4 or 8 bits holding exactly its colours,
// with a transparency table when some are not opaque and the same resolution; null when it
// has more than 256 colours or is of another kind.
Bitmap PaletteCopy(FIBITMAP* image) {
    const unsigned bpp = FreeImage_GetBPP(image);
    const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(image);
    if (FreeImage_GetImageType(image) != FIT_BITMAP || (bpp != 24 && bpp != 32) ||
        type == FIC_CMYK) {
        return nullptr;
    }
    const unsigned width = FreeImage_GetWidth(image);
    const unsigned height = FreeImage_GetHeight(image);
    const unsigned bytes = bpp / 8;
    const bool alpha = bpp == 32 && type == FIC_RGBALPHA;
    ColourIndex colours;
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* line = FreeImage_GetScanLine(image, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            if (colours.IndexOf(ColourAt(line, x, bytes, alpha)) < 0) {
                return nullptr;
            }
        }
    }
    const int depth = colours.Count() <= 2 ? 1 : colours.Count() <= 16 ? 4 : 8;
    Bitmap copy(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), depth));
    if (!copy) {
        return nullptr;
    }
    RGBQUAD* palette = FreeImage_GetPalette(copy.get());
    std::array<uint8_t, 256> opacity{};
    opacity.fill(255);
    bool transparent = false;
    for (int i = 0; i < colours.Count(); ++i) {
        const uint32_t c = colours.Colour(i);
        palette[i].rgbRed = static_cast<uint8_t>(c >> 16);
        palette[i].rgbGreen = static_cast<uint8_t>(c >> 8);
        palette[i].rgbBlue = static_cast<uint8_t>(c);
        opacity[static_cast<size_t>(i)] = static_cast<uint8_t>(c >> 24);
        transparent = transparent || c >> 24 != 255;
    }
    const unsigned perByte = 8 / static_cast<unsigned>(depth);
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* line = FreeImage_GetScanLine(image, static_cast<int>(y));
        uint8_t* out = FreeImage_GetScanLine(copy.get(), static_cast<int>(y));
        std::memset(out, 0, FreeImage_GetPitch(copy.get()));
        for (unsigned x = 0; x < width; ++x) {
            const auto index =
                static_cast<unsigned>(colours.IndexOf(ColourAt(line, x, bytes, alpha)));
            // The leftmost pixel in the highest bits, as in PNG rows.
            const unsigned shift = (perByte - 1 - x % perByte) * static_cast<unsigned>(depth);
            out[x / perByte] = static_cast<uint8_t>(out[x / perByte] | index << shift);
        }
    }
    if (transparent) {
        FreeImage_SetTransparencyTable(copy.get(), opacity.data(), colours.Count());
    }
    FreeImage_SetDotsPerMeterX(copy.get(), FreeImage_GetDotsPerMeterX(image));
    FreeImage_SetDotsPerMeterY(copy.get(), FreeImage_GetDotsPerMeterY(image));
    return copy;
}

bool PutPngAs(const Sink& sink, FIBITMAP* image, const PngOptions& options, bool mayStream) {
    const Layout layout = LayoutOf(image);
    if (!PutHeader(sink, image, layout, options.interlaced)) {
        return false;
    }
    const bool whole =
        !mayStream || FilteredSize(image, layout, options.interlaced) <= kPngWholePictureBytes;
    if (!(whole ? PutWholeIdat(sink, image, layout, options)
                : PutStreamedIdat(sink, image, layout, options))) {
        return false;
    }
    return PutChunk(sink, "IEND", nullptr, 0);
}

bool PutPng(const Sink& sink, FIBITMAP* image, const PngOptions& options, bool mayStream) {
    const Bitmap fewer = options.fewestColours ? PaletteCopy(image) : nullptr;
    if (!fewer) {
        return PutPngAs(sink, image, options, mayStream);
    }
    if (mayStream &&
        FilteredSize(image, LayoutOf(image), options.interlaced) > kPngWholePictureBytes) {
        return PutPngAs(sink, fewer.get(), options, mayStream);
    }
    // A palette is not always the smaller file: smooth shades of few colours filter better as
    // colour samples. Both files are made and the smaller one kept.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> samples;
    const auto into = [](std::vector<uint8_t>& out) {
        return [&out](const uint8_t* bytes, size_t size) {
            out.insert(out.end(), bytes, bytes + size);
            return true;
        };
    };
    if (!PutPngAs(into(palette), fewer.get(), options, false) ||
        !PutPngAs(into(samples), image, options, false)) {
        return false;
    }
    const std::vector<uint8_t>& smaller = palette.size() <= samples.size() ? palette : samples;
    return sink(smaller.data(), smaller.size());
}

}  // namespace

PngOptions PngOptionsFor(int compressionSetting, bool interlaced) {
    return {kDeflateLevels[std::clamp(compressionSetting, 0, 3)], interlaced};
}

bool PngWriterTakes(FIBITMAP* image) {
    if (image == nullptr || !FreeImage_HasPixels(image) || FreeImage_GetWidth(image) == 0 ||
        FreeImage_GetHeight(image) == 0 || LayoutOf(image).bitsPerPixel == 0) {
        return false;
    }
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(image);
    return (profile == nullptr || profile->size == 0) && !FreeImage_HasBackgroundColor(image) &&
           !HasTextMetadata(image);
}

bool WritePng(FIBITMAP* image, const std::string& path, const PngOptions& options) {
    if (!PngWriterTakes(image)) {
        return false;
    }
    CheckedFile file(path);
    const bool written =
        file.Valid() &&
        PutPng([&](const uint8_t* bytes, size_t size) { return file.Write(bytes, size) == size; },
               image, options, true);
    return file.Finish() && written;
}

bool EncodePng(FIBITMAP* image, const PngOptions& options, std::vector<uint8_t>& out) {
    out.clear();
    if (!PngWriterTakes(image)) {
        return false;
    }
    return PutPng(
        [&](const uint8_t* bytes, size_t size) {
            out.insert(out.end(), bytes, bytes + size);
            return true;
        },
        image, options, false);
}

}  // namespace tessaro
