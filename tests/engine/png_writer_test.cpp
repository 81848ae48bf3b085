#include "engine/save/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "engine/decode/native_pict.h"
#include "engine/save/depth.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::ReadFile;
using test::TempFolder;

// The size of the chunk at `at` of a PNG file, from its big-endian length field.
size_t ChunkSize(const std::string& bytes, size_t at) {
    size_t size = 0;
    for (size_t i = 0; i < 4; ++i) {
        size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return size;
}

// The chunk types of a PNG file in order, a run of IDAT chunks as one; "" for a file without
// the PNG signature.
std::string ChunkTypes(const std::string& bytes) {
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return "";
    }
    std::string types;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const size_t size = ChunkSize(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type != "IDAT" || types.size() < 4 || types.substr(types.size() - 5) != " IDAT") {
            types += " " + type;
        }
        at += 12 + size;
    }
    return types;
}

// IHDR's data: size, bit depth, colour type, interlace.
std::string Ihdr(const std::string& bytes) { return bytes.substr(16, 13); }

// The filter type of every row of a non-interlaced file of `rowBytes` bytes a row; empty when
// its IDAT data does not inflate to whole rows.
std::vector<int> RowFilters(const std::string& bytes, size_t rowBytes) {
    std::string packed;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t size = ChunkSize(bytes, at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0) {
            packed += bytes.substr(at + 8, size);
        }
        at += 12 + size;
    }
    std::vector<uint8_t> rows(64 << 20);
    uLongf size = rows.size();
    if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        size % (rowBytes + 1) != 0) {
        return {};
    }
    std::vector<int> filters;
    for (size_t at = 0; at < size; at += rowBytes + 1) {
        filters.push_back(rows[at]);
    }
    return filters;
}

// Fills every byte of the picture's pixels with a pattern that changes along rows and down
// columns, so that every filter has something to do.
void FillPattern(FIBITMAP* image) {
    const unsigned height = FreeImage_GetHeight(image);
    const unsigned pitch = FreeImage_GetLine(image);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, static_cast<int>(y));
        for (unsigned x = 0; x < pitch; ++x) {
            row[x] = static_cast<BYTE>((x * 37 + y * 11 + (x * y) / 7) & 0xFF);
        }
    }
}

enum class Palette { kNone, kGrey, kWhiteFirst, kColour };

struct Case {
    const char* name;
    FREE_IMAGE_TYPE type;
    int bpp;
    Palette palette;
    bool alpha;       // 32-bit: a varying alpha (else opaque)
    int transparent;  // palette entries given a transparency
};

const Case kCases[] = {
    {"1-bit black first", FIT_BITMAP, 1, Palette::kGrey, false, 0},
    {"1-bit white first", FIT_BITMAP, 1, Palette::kWhiteFirst, false, 0},
    {"1-bit colours", FIT_BITMAP, 1, Palette::kColour, false, 0},
    {"1-bit grey, transparent", FIT_BITMAP, 1, Palette::kGrey, false, 1},
    {"4-bit grey ramp", FIT_BITMAP, 4, Palette::kGrey, false, 0},
    {"4-bit colours", FIT_BITMAP, 4, Palette::kColour, false, 0},
    {"8-bit grey", FIT_BITMAP, 8, Palette::kGrey, false, 0},
    {"8-bit grey, white first", FIT_BITMAP, 8, Palette::kWhiteFirst, false, 0},
    {"8-bit colours", FIT_BITMAP, 8, Palette::kColour, false, 0},
    {"8-bit colours, transparent", FIT_BITMAP, 8, Palette::kColour, false, 40},
    {"24-bit", FIT_BITMAP, 24, Palette::kNone, false, 0},
    {"32-bit opaque", FIT_BITMAP, 32, Palette::kNone, false, 0},
    {"32-bit alpha", FIT_BITMAP, 32, Palette::kNone, true, 0},
    {"48-bit", FIT_RGB16, 48, Palette::kNone, false, 0},
    {"64-bit", FIT_RGBA16, 64, Palette::kNone, false, 0},
    {"16-bit grey", FIT_UINT16, 16, Palette::kNone, false, 0},
};

Bitmap MakeCase(const Case& c, int width, int height) {
    Bitmap image(FreeImage_AllocateT(c.type, width, height, c.bpp));
    FillPattern(image.get());
    if (c.bpp == 32 && !c.alpha) {
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(image.get(), y);
            for (int x = 0; x < width; ++x) {
                row[4 * x + FI_RGBA_ALPHA] = 255;
            }
        }
    }
    if (c.palette != Palette::kNone) {
        const int entries = 1 << c.bpp;
        RGBQUAD* palette = FreeImage_GetPalette(image.get());
        for (int i = 0; i < entries; ++i) {
            const int grey = i * 255 / (entries - 1);
            const int level = c.palette == Palette::kWhiteFirst ? 255 - grey : grey;
            palette[i].rgbRed = static_cast<BYTE>(level);
            palette[i].rgbGreen = static_cast<BYTE>(c.palette == Palette::kColour ? i * 7 : level);
            palette[i].rgbBlue = static_cast<BYTE>(c.palette == Palette::kColour ? 255 - i : level);
        }
    }
    if (c.transparent > 0) {
        std::vector<BYTE> table(static_cast<size_t>(c.transparent));
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<BYTE>(i * 5);
        }
        FreeImage_SetTransparencyTable(image.get(), table.data(), c.transparent);
    }
    FreeImage_SetDotsPerMeterX(image.get(), 3780);
    FreeImage_SetDotsPerMeterY(image.get(), 2835);
    return image;
}

// Every layout, plain and interlaced, at every compression setting, against what FreeImage
// writes: the same header, the same chunks, the same pixels as ImageMagick reads them, and a
// file pngcheck finds nothing wrong with. 13 x 9 leaves some Adam7 passes one pixel wide or
// empty.
TEST(PngWriter, WritesWhatFreeImageWritesForEveryLayout) {
    TempFolder folder;
    int setting = 0;
    for (const Case& c : kCases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            const Bitmap image = MakeCase(c, 13, 9);
            ASSERT_TRUE(PngWriterTakes(image.get()));
            const std::string theirs = folder / "theirs.png";
            const std::string ours = folder / "ours.png";
            ASSERT_TRUE(FreeImage_Save(FIF_PNG, image.get(), theirs.c_str(),
                                       interlaced ? PNG_INTERLACED : 0));
            setting = (setting + 1) % 4;
            ASSERT_TRUE(WritePng(image.get(), ours, PngOptionsFor(setting, interlaced)));
            const std::string theirBytes = ReadFile(theirs);
            const std::string ourBytes = ReadFile(ours);
            EXPECT_EQ(Ihdr(ourBytes), Ihdr(theirBytes));
            EXPECT_EQ(ChunkTypes(ourBytes), ChunkTypes(theirBytes));
            EXPECT_EQ(test::DifferentPixels(ours, theirs), 0);
            const test::CommandResult check = test::Run({"pngcheck", "-q", ours});
            EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        }
    }
}

TEST(PngWriter, LeavesWhatOnlyFreeImageWritesToIt) {
    const Bitmap plain = MakeCase(kCases[10], 4, 4);
    EXPECT_TRUE(PngWriterTakes(plain.get()));

    Bitmap background(FreeImage_Clone(plain.get()));
    RGBQUAD colour{1, 2, 3, 0};
    FreeImage_SetBackgroundColor(background.get(), &colour);
    Bitmap profile(FreeImage_Clone(plain.get()));
    const char iccBytes[] = "not really a profile";
    FreeImage_CreateICCProfile(profile.get(), const_cast<char*>(iccBytes), sizeof iccBytes);
    const Bitmap floats(FreeImage_AllocateT(FIT_RGBF, 4, 4));
    const Bitmap sixteen(FreeImage_Allocate(4, 4, 16));
    for (FIBITMAP* image : {background.get(), profile.get(), floats.get(), sixteen.get()}) {
        EXPECT_FALSE(PngWriterTakes(image));
    }
}

// A picture whose filtered rows exceed the whole-picture size is streamed to a file, and
// compressed whole (in buffers of that size) into memory: the same pixels both ways.
TEST(PngWriter, StreamsPicturesBeyondTheWholePictureSize) {
    const int width = 4100;
    const int height = static_cast<int>(kPngWholePictureBytes / (width * 4)) + 2;
    const Case& c = kCases[12];  // 32-bit alpha
    const Bitmap image = MakeCase(c, width, height);
    TempFolder folder;
    const std::string path = folder / "large.png";
    ASSERT_TRUE(WritePng(image.get(), path, PngOptionsFor(1, false)));
    EXPECT_EQ(test::Run({"pngcheck", "-q", path}).exitCode, 0);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(EncodePng(image.get(), PngOptionsFor(1, false), whole));
    for (const QImage& read :
         {QImage(QString::fromStdString(path)),
          QImage::fromData(whole.data(), static_cast<int>(whole.size()), "PNG")}) {
        ASSERT_EQ(read.width(), width);
        ASSERT_EQ(read.height(), height);
        const QImage argb = read.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < height; y += 997) {
            const BYTE* row = FreeImage_GetScanLine(image.get(), height - 1 - y);
            EXPECT_EQ(std::memcmp(row, argb.constScanLine(y), size_t{4} * width), 0) << "row " << y;
        }
    }
}

// Rows get one filter for the whole picture when that compresses better than the best filter
// for each row on its own, as for an enlarged picture, whose rows after the filter that suits
// it repeat with the enlargement's period; a picture whose parts want different filters keeps
// the choice per row. Either way every pixel reads back as it was.
TEST(PngWriter, ChoosesOneFilterForAllRowsOnlyWhereThatIsSmaller) {
    const int width = 640;
    const int height = 480;
    // A picture of 80 x 60 pseudo-random colours enlarged 8 times, each pixel between four of
    // them in proportion to its distance.
    auto enlarged = [](int x, int y, int channel) {
        auto seed = [channel](int sx, int sy) {
            return static_cast<int>(
                ((sx * 73856093u) ^ (sy * 19349663u) ^ (channel * 83492791u)) * 2654435761u >> 24);
        };
        const int sx = x / 8;
        const int sy = y / 8;
        const int fx = x % 8;
        const int fy = y % 8;
        const int top = seed(sx, sy) * (8 - fx) + seed(sx + 1, sy) * fx;
        const int bottom = seed(sx, sy + 1) * (8 - fx) + seed(sx + 1, sy + 1) * fx;
        return (top * (8 - fy) + bottom * fy) / 64;
    };
    // Noise that repeats down the columns above and along the rows below: the filter of the
    // row above predicts the first half, that of the pixel to the left the second.
    auto halves = [height](int x, int y, int channel) {
        const int n = y < height / 2 ? x : y;
        return static_cast<int>((n * 2654435761u ^ channel * 40503u) >> 13 & 0xFF);
    };
    struct Picture {
        const char* name;
        std::function<int(int, int, int)> value;
        bool oneFilter;
    };
    const Picture pictures[] = {{"enlarged", enlarged, true}, {"two halves", halves, false}};
    TempFolder folder;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const Bitmap image(FreeImage_Allocate(width, height, 24));
        ASSERT_TRUE(image);
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(image.get(), height - 1 - y);
            for (int x = 0; x < width; ++x) {
                row[3 * x + FI_RGBA_RED] = static_cast<BYTE>(p.value(x, y, 0));
                row[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(p.value(x, y, 1));
                row[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(p.value(x, y, 2));
            }
        }
        const std::string path = folder / "picture.png";
        ASSERT_TRUE(WritePng(image.get(), path, PngOptionsFor(2, false)));
        const std::vector<int> filters = RowFilters(ReadFile(path), size_t{3} * width);
        ASSERT_EQ(filters.size(), static_cast<size_t>(height));
        const bool oneFilter =
            std::all_of(filters.begin(), filters.end(), [&](int f) { return f == filters[0]; });
        EXPECT_EQ(oneFilter, p.oneFilter);
        const QImage read =
            QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(read.width(), width);
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 5) {
                const uchar* q = read.constScanLine(y) + 3 * x;
                ASSERT_EQ((std::vector<int>{q[0], q[1], q[2]}),
                          (std::vector<int>{p.value(x, y, 0) & 0xFF, p.value(x, y, 1) & 0xFF,
                                            p.value(x, y, 2) & 0xFF}))
                    << x << "," << y;
            }
        }
    }
}

// With fewest colours, a picture of at most 256 colours is written with a palette of exactly
// them (1, 4 or 8 bits): the same pixels, alpha included, in fewer bytes. One more colour keeps
// the picture's own layout, and so do smooth shades, which filter better as colour samples.
TEST(PngWriter, FewestColoursKeepsEveryPixel) {
    struct Colours {
        const char* name;
        int bpp;
        int colours;
        bool alpha;
        bool smooth;      // colours that change steadily along the rows
        char colourType;  // of the file written
        char bitDepth;
    };
    const Colours cases[] = {
        {"two colours", 24, 2, false, false, 3, 1},
        {"sixteen", 24, 16, false, false, 3, 4},
        {"256", 32, 256, false, false, 3, 8},
        {"with alpha", 32, 40, true, false, 3, 8},
        {"257 colours", 24, 257, false, false, 2, 8},
        {"257 with alpha", 32, 257, true, false, 6, 8},
        {"smooth shades", 24, 200, false, true, 2, 8},
    };
    TempFolder folder;
    for (const Colours& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = c.smooth ? 97 : 301;
        const int height = c.smooth ? 41 : 203;
        const Bitmap image(c.alpha ? FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK,
                                                        FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                                   : FreeImage_Allocate(width, height, c.bpp));
        ASSERT_TRUE(image);
        const unsigned bytes = static_cast<unsigned>(c.bpp / 8);
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(image.get(), y);
            for (int x = 0; x < width; ++x) {
                // Blocks of colours in no order, as in clip art, or steady shades.
                const uint32_t block =
                    static_cast<uint32_t>(x / 3 * 131 + y / 2 * 71) * 2654435761u;
                const int n = c.smooth ? (x * 7 + y * 3) % c.colours
                                       : static_cast<int>(block >> 8) % c.colours;
                BYTE* p = row + static_cast<size_t>(x) * bytes;
                p[FI_RGBA_RED] = static_cast<BYTE>(n * 53);
                p[FI_RGBA_GREEN] = static_cast<BYTE>(n);
                p[FI_RGBA_BLUE] = static_cast<BYTE>(n >> 8);
                if (bytes == 4) {
                    p[FI_RGBA_ALPHA] = c.alpha ? static_cast<BYTE>(255 - n % 5 * 60) : 255;
                }
            }
        }
        if (c.bpp == 32 && !c.alpha) {
            FreeImage_SetTransparent(image.get(), FALSE);
        }
        PngOptions options = PngOptionsFor(2, false);
        const std::string plain = folder / "plain.png";
        ASSERT_TRUE(WritePng(image.get(), plain, options));
        options.fewestColours = true;
        const std::string fewer = folder / "fewer.png";
        ASSERT_TRUE(WritePng(image.get(), fewer, options));
        EXPECT_EQ(test::Run({"pngcheck", "-q", fewer}).exitCode, 0);
        const std::string header = Ihdr(ReadFile(fewer));
        EXPECT_EQ(header[9], c.colourType);
        EXPECT_EQ(header[8], c.bitDepth);
        EXPECT_LE(ReadFile(fewer).size(), ReadFile(plain).size());
        const QImage a(QString::fromStdString(plain));
        const QImage b(QString::fromStdString(fewer));
        ASSERT_FALSE(b.isNull());
        EXPECT_TRUE(a.convertToFormat(QImage::Format_ARGB32) ==
                    b.convertToFormat(QImage::Format_ARGB32));
    }
}

// The corpus at every PNG depth, read back by Qt's PNG reader: the same pixels from both
// writers. Interlacing changes from picture to picture.
TEST(PngWriter, CorpusAtEveryDepthReadsBackAsFreeImagesFile) {
    const std::string corpus = test::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no PICT corpus folder";
    }
    TempFolder folder;
    int index = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus + "valid")) {
        NativeDecode decoded = DecodePictNatively(entry.path().string());
        if (decoded.outcome != NativeOutcome::Drawn ||
            size_t{FreeImage_GetWidth(decoded.image.get())} *
                    FreeImage_GetHeight(decoded.image.get()) >
                1u << 20) {
            continue;
        }
        ++index;
        for (const int bpp : {1, 4, 8, 24, 32, 48}) {
            SCOPED_TRACE(entry.path().filename().string() + " at " + std::to_string(bpp));
            RunState state;
            state.OutputExt = "png";
            state.OutputBpp = bpp;
            const Bitmap image =
                ConvertBitDepth(Bitmap(FreeImage_Clone(decoded.image.get())), state);
            ASSERT_TRUE(image);
            const bool interlaced = index % 3 == 0;
            const std::string theirs = folder / "theirs.png";
            const std::string ours = folder / "ours.png";
            // The fastest settings on both sides: the compression level changes no pixel, and
            // every setting is written in the test above.
            ASSERT_TRUE(FreeImage_Save(FIF_PNG, image.get(), theirs.c_str(),
                                       PNG_Z_BEST_SPEED | (interlaced ? PNG_INTERLACED : 0)));
            ASSERT_TRUE(WritePng(image.get(), ours, PngOptionsFor(index % 2, interlaced)));
            const QImage a(QString::fromStdString(theirs));
            const QImage b(QString::fromStdString(ours));
            ASSERT_FALSE(a.isNull());
            EXPECT_EQ(a.format(), b.format());
            EXPECT_TRUE(a.convertToFormat(QImage::Format_RGBA64) ==
                        b.convertToFormat(QImage::Format_RGBA64));
        }
    }
    EXPECT_GT(index, 0);
}

}  // namespace
}  // namespace tessaro
