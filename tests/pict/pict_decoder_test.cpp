// The decoder on pictures built opcode by opcode: exact pixels for every kind of pixel record,
// geometry, clipping and QuickTime slices; refusals; pictures it leaves to other decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pict/decode.h"
#include "pict/geometry.h"
#include "pict_writer.h"
#include "test_support.h"

namespace tessaro::pict {
namespace {

using test::PictWriter;
using test::PixelRecord;
using test::QdColour;
using test::QdRect;
using Header = PictWriter::Header;

// This wraps the bytes in a span. Options default to the decoder's own budgets and target.
DecodeResult Decode(const std::string& bytes, const DecodeOptions& options = {}) {
    return DecodePicture(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        options);
}

// Pixels are read back from BGRA. The caller must keep x and y inside the image; ExpectPixels
// checks the size before any call.
Rgba PixelAt(const Image& image, int x, int y) {
    const uint8_t* p = image.bgra.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// The text form goes into failure messages and into string comparisons, where a mismatch prints
// readable values.
std::string Text(Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// Compares every pixel of `image` with `expected`; reports the first few differences.
void ExpectPixels(const Image& image, int width, int height,
                  const std::function<Rgba(int, int)>& expected, const std::string& name) {
    // An ASSERT here returns only from this helper. The calling test carries on with its next
    // case.
    ASSERT_EQ(image.width, width) << name;
    ASSERT_EQ(image.height, height) << name;
    int reported = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba want = expected(x, y);
            const Rgba got = PixelAt(image, x, y);
            // reported counts every mismatch, but only the first three are printed, which keeps a
            // wholly wrong picture from flooding the log.
            if (!(want == got) && reported++ < 3) {
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << Text(got)
                              << ", expected " << Text(want);
            }
        }
    }
}

// Source pictures: a colour for every pixel, from its position.
uint8_t Level(int x, int y, int salt) {
    // This is a byte derived from position, varied by salt so each component differs. For example,
    // x = 1, y = 2, salt = 3 gives (37 + 182 + 159) & 0xFF = 122.
    return static_cast<uint8_t>((x * 37 + y * 91 + salt * 53) & 0xFF);
}

QdColour TableColour(int i) {
    // Each component is a byte times 257, so 53 becomes 13621. Eight's >> 8 then recovers 53
    // exactly.
    return {static_cast<uint16_t>(Level(i, 0, 1) * 257),
            static_cast<uint16_t>(Level(i, 0, 2) * 257),
            static_cast<uint16_t>(Level(i, 0, 3) * 257)};
}

Rgba Eight(QdColour c) {
    return {static_cast<uint8_t>(c.r >> 8), static_cast<uint8_t>(c.g >> 8),
            static_cast<uint8_t>(c.b >> 8), 255};
}

// Index steps through every entry of a table of 1 << depth entries. At depth 1 it is 1 exactly
// where x + y is odd.
int Index(int x, int y, int depth) { return (x * 3 + y * 5) % (1 << depth); }

// The top bits are repeated into the low three: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 =
// 132.
uint8_t Expand5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// The kinds of pixel record the table walks through.
enum class Kind { Bitmap, Indexed, Direct16, Direct32Planes, Direct32Raw, Direct32Rgb };

// cmpCount and packType are written into the record as given, whether or not they suit the depth.
struct Layout {
    Kind kind;
    int depth;
    int cmpCount;
    int packType;
};

// A pixel record of `width` x `height` at the picture's origin, holding the test pattern.
PixelRecord MakeRecord(const Layout& layout, int width, int height, uint16_t opcode) {
    PixelRecord r;
    r.opcode = opcode;
    // All three rectangles are equal, so the record is drawn one to one at the origin.
    r.bounds = {0, 0, height, width};
    r.srcRect = r.bounds;
    r.dstRect = r.bounds;
    r.pixelSize = layout.depth;
    r.cmpCount = layout.cmpCount;
    r.packType = layout.packType;
    r.bitmap = layout.kind == Kind::Bitmap;
    const int bits = width * layout.depth;
    // The bit width is rounded up to a whole number of 16-bit words. For example, 5 pixels at 8
    // bits give (40 + 15) / 16 * 2 = 6 bytes, and 2 pixels at 32 bits give 8.
    r.rowBytes = ((bits + 15) / 16) * 2;
    // An indexed record gets a full table of 1 << depth colours. A bitmap carries none.
    if (layout.kind == Kind::Indexed) {
        for (int i = 0; i < (1 << layout.depth); ++i) {
            r.colours.push_back(TableColour(i));
        }
    }
    for (int y = 0; y < height; ++y) {
        std::string row;
        switch (layout.kind) {
            case Kind::Bitmap:
            case Kind::Indexed:
                // Rows start zeroed because pixels are ORed into their bytes.
                row.assign(static_cast<size_t>(r.rowBytes), '\0');
                for (int x = 0; x < width; ++x) {
                    const int bit = x * layout.depth;
                    // Pixels are placed most significant bits first. For example, at depth 2 and x
                    // = 1, bit is 2 and the shift is 8 - 2 - 2 = 4, so the index lands in bits 5-4
                    // of byte 0.
                    const int shift = 8 - layout.depth - bit % 8;
                    row[static_cast<size_t>(bit / 8)] |=
                        static_cast<char>(Index(x, y, layout.depth) << shift);
                }
                break;
            case Kind::Direct16:
                for (int x = 0; x < width; ++x) {
                    // Each component keeps the top five bits of its Level, and the word is written
                    // big-endian. With 2 bytes a pixel, rowBytes already equals 2 * width, so the
                    // resize leaves the row as it is.
                    const int v = ((Level(x, y, 1) >> 3) << 10) | ((Level(x, y, 2) >> 3) << 5) |
                                  (Level(x, y, 3) >> 3);
                    row += static_cast<char>(v >> 8);
                    row += static_cast<char>(v & 0xFF);
                }
                row.resize(static_cast<size_t>(r.rowBytes), '\0');
                break;
            case Kind::Direct32Planes:
                // The row holds whole planes in turn: alpha (salt 4) only when cmpCount is 4, then
                // red, green and blue (salts 1-3). With 3 components the row is 3 * width bytes,
                // shorter than rowBytes.
                for (int c = layout.cmpCount == 4 ? 0 : 1; c <= 3; ++c) {
                    for (int x = 0; x < width; ++x) {
                        row += static_cast<char>(c == 0 ? Level(x, y, 4) : Level(x, y, c));
                    }
                }
                break;
            case Kind::Direct32Raw:
                for (int x = 0; x < width; ++x) {
                    // Each pixel takes 4 bytes. The first is alpha when cmpCount is 4 and 0
                    // otherwise, followed by red, green and blue.
                    row += static_cast<char>(layout.cmpCount == 4 ? Level(x, y, 4) : 0);
                    for (int c = 1; c <= 3; ++c) {
                        row += static_cast<char>(Level(x, y, c));
                    }
                }
                break;
            case Kind::Direct32Rgb:
                for (int x = 0; x < width; ++x) {
                    // Each pixel takes 3 bytes, red, green and blue, with no fourth byte.
                    for (int c = 1; c <= 3; ++c) {
                        row += static_cast<char>(Level(x, y, c));
                    }
                }
                break;
        }
        r.rows.push_back(row);
    }
    return r;
}

// The colour the test pattern has at (x, y) of the source.
Rgba PatternColour(const Layout& layout, int x, int y) {
    // This mirrors MakeRecord. A bitmap's set bits are black, a 16-bit record widens each
    // component by bit repetition, and 3-component direct records are opaque.
    switch (layout.kind) {
        case Kind::Bitmap:
            return Index(x, y, 1) != 0 ? kBlack : kWhite;
        case Kind::Indexed:
            return Eight(TableColour(Index(x, y, layout.depth)));
        case Kind::Direct16:
            return {Expand5(Level(x, y, 1) >> 3), Expand5(Level(x, y, 2) >> 3),
                    Expand5(Level(x, y, 3) >> 3), 255};
        case Kind::Direct32Planes:
        case Kind::Direct32Raw:
            return {Level(x, y, 1), Level(x, y, 2), Level(x, y, 3),
                    layout.cmpCount == 4 ? Level(x, y, 4) : uint8_t{255}};
        case Kind::Direct32Rgb:
            return {Level(x, y, 1), Level(x, y, 2), Level(x, y, 3), 255};
    }
    // This is reached only for a value outside the enum.
    return kBlack;
}

TEST(PictDecoder, EveryPixelRecordKindAtEveryRowLength) {
    struct Case {
        const char* name;
        Layout layout;
        uint16_t opcode;
        // Widths giving rowBytes below 8 (unpacked), 8, up to 250 (byte counts), above 250
        // (word counts).
        std::vector<int> widths;
    };
    // The widths put rowBytes on each side of 8 and 250. At 8 bits, 5, 8, 250 and 252 pixels give
    // 6, 8, 250 and 252 bytes. At 32 bits, 2, 62 and 63 give 8, 248 and 252. At 1 bit, 40, 64,
    // 2000 and 2016 give 6, 8, 250 and 252.
    const Case cases[] = {
        {"1-bit bitmap", {Kind::Bitmap, 1, 1, 0}, 0x98, {40, 64, 2000, 2016}},
        {"1-bit pixmap", {Kind::Indexed, 1, 1, 0}, 0x98, {40, 64, 2000, 2016}},
        {"2-bit pixmap", {Kind::Indexed, 2, 1, 0}, 0x98, {20, 32, 1000, 1008}},
        {"4-bit pixmap", {Kind::Indexed, 4, 1, 0}, 0x98, {10, 16, 500, 504}},
        {"8-bit pixmap", {Kind::Indexed, 8, 1, 0}, 0x98, {5, 8, 250, 252}},
        {"8-bit BitsRect", {Kind::Indexed, 8, 1, 0}, 0x90, {5, 8, 252}},
        {"16-bit packType 3", {Kind::Direct16, 16, 3, 3}, 0x9A, {3, 4, 125, 126}},
        {"16-bit packType 0", {Kind::Direct16, 16, 3, 0}, 0x9A, {4, 126}},
        {"16-bit packType 1", {Kind::Direct16, 16, 3, 1}, 0x9A, {4, 126}},
        {"32-bit packType 4, 3 planes", {Kind::Direct32Planes, 32, 3, 4}, 0x9A, {2, 62, 63}},
        {"32-bit packType 4, 4 planes", {Kind::Direct32Planes, 32, 4, 4}, 0x9A, {2, 62, 63}},
        {"32-bit packType 0", {Kind::Direct32Planes, 32, 3, 0}, 0x9A, {2, 63}},
        {"32-bit packType 1", {Kind::Direct32Raw, 32, 3, 1}, 0x9A, {2, 63}},
        {"32-bit packType 1 with alpha", {Kind::Direct32Raw, 32, 4, 1}, 0x9A, {63}},
        {"32-bit packType 2", {Kind::Direct32Rgb, 32, 3, 2}, 0x9A, {2, 63}},
        {"32-bit unpacked below 8 bytes", {Kind::Direct32Raw, 32, 3, 0}, 0x9A, {1}},
    };
    // Three rows, so any state carried from one row to the next shows in the pixels.
    constexpr int kHeight = 3;
    for (const Case& c : cases) {
        for (int width : c.widths) {
            const std::string name = std::string(c.name) + ", width " + std::to_string(width);
            const std::string file = PictWriter(2, {0, 0, kHeight, width})
                                         .Pixels(MakeRecord(c.layout, width, kHeight, c.opcode))
                                         .Finish();
            const DecodeResult result = Decode(file);
            ASSERT_EQ(result.outcome, Outcome::Drawn) << name << ": " << result.reason;
            ExpectPixels(
                result.image, width, kHeight,
                [&](int x, int y) { return PatternColour(c.layout, x, y); }, name);
            // Only 4-component records may report alpha.
            EXPECT_EQ(result.image.hasAlpha, c.layout.cmpCount == 4) << name;
        }
    }
}

// A picture and what its canvas must show.
struct Scene {
    const char* name;
    std::function<std::string()> build;
    int width;
    int height;
    std::function<Rgba(int, int)> expected;
    // The resolution the image must report, in both directions.
    double dpi = 72.0;
};

// These are shorthands: kEight is an 8-bit indexed layout with packType 0, and kRgb is a 32-bit
// planar layout with 3 components and packType 4.
const Layout kEight{Kind::Indexed, 8, 1, 0};
const Layout kRgb{Kind::Direct32Planes, 32, 3, 4};

TEST(PictDecoder, GeometryClippingVersionsAndSlices) {
    const std::vector<Scene> scenes = {
        {"crop to srcRect, placed in a larger frame",
         [] {
             PixelRecord r = MakeRecord(kEight, 10, 6, 0x98);
             // srcRect covers rows 1-4 and columns 2-7; dstRect covers rows 4-7 and columns 3-8.
             // Both are 6 x 4, so nothing is scaled, and canvas (3, 4) shows source (2, 1).
             r.srcRect = {1, 2, 5, 8};
             r.dstRect = {4, 3, 8, 9};
             return PictWriter(2, {0, 0, 12, 12}).Pixels(r).Finish();
         },
         12, 12,
         [](int x, int y) {
             if (x >= 3 && x < 9 && y >= 4 && y < 8) {
                 return PatternColour(kEight, x - 3 + 2, y - 4 + 1);
             }
             return kWhite;
         }},
        {"scaled up twice",
         [] {
             PixelRecord r = MakeRecord(kRgb, 4, 3, 0x9A);
             // A 4 x 3 source drawn into 8 x 6 covers 2 x 2 canvas pixels per source pixel, each a
             // copy of its source pixel.
             r.dstRect = {0, 0, 6, 8};
             return PictWriter(2, {0, 0, 6, 8}).Pixels(r).Finish();
         },
         8, 6, [](int x, int y) { return PatternColour(kRgb, x / 2, y / 2); }},
        {"scaled down by half",
         [] {
             PixelRecord r = MakeRecord(kRgb, 8, 6, 0x9A);
             // An 8 x 6 source drawn into 4 x 3 is expected to keep every other pixel, the one at
             // (2x, 2y), with no averaging.
             r.dstRect = {0, 0, 3, 4};
             return PictWriter(2, {0, 0, 3, 4}).Pixels(r).Finish();
         },
         4, 3, [](int x, int y) { return PatternColour(kRgb, x * 2, y * 2); }},
        {"negative frame origin",
         [] {
             PixelRecord r = MakeRecord(kEight, 6, 4, 0x98);
             // The frame's top-left corner (-20, -10) becomes canvas (0, 0). dstRect starts one
             // pixel further in, so canvas (1, 1) shows source (0, 0), and the edge around it
             // stays white.
             r.bounds = {-10, -20, -6, -14};
             r.srcRect = r.bounds;
             r.dstRect = {-9, -19, -5, -13};
             return PictWriter(2, {-10, -20, -4, -12}).Pixels(r).Finish();
         },
         8, 6,
         [](int x, int y) {
             if (x >= 1 && x < 7 && y >= 1 && y < 5) {
                 return PatternColour(kEight, x - 1, y - 1);
             }
             return kWhite;
         }},
        {"mask region with a hole (PackBitsRgn)",
         [] {
             PixelRecord r = MakeRecord(kEight, 6, 6, 0x99);
             // The region's scan lines leave a 2 x 2 hole at x 2-3, y 2-3. Those pixels keep the
             // white background.
             r.region = test::RegionBytes({0, 0, 6, 6},
                                          {{0, {0, 6}}, {2, {2, 4}}, {4, {2, 4}}, {6, {0, 6}}});
             return PictWriter(2, {0, 0, 6, 6}).Pixels(r).Finish();
         },
         6, 6,
         [](int x, int y) {
             if (x >= 2 && x < 4 && y >= 2 && y < 4) {
                 return kWhite;
             }
             return PatternColour(kEight, x, y);
         }},
        {"clip region and a direct mask together (DirectBitsRgn)",
         [] {
             PixelRecord r = MakeRecord(kRgb, 6, 6, 0x9B);
             // The record's mask allows columns 0-3 and the picture's clip allows x and y from 1,
             // so only x 1-3 at y >= 1 is drawn.
             r.region = test::RegionBytes({0, 0, 6, 4});
             return PictWriter(2, {0, 0, 6, 6})
                 .Clip(test::RegionBytes({1, 1, 6, 6}))
                 .Pixels(r)
                 .Finish();
         },
         6, 6,
         [](int x, int y) {
             return x >= 1 && x < 4 && y >= 1 ? PatternColour(kRgb, x, y) : kWhite;
         }},
        {"byte counts chosen by the unpacked length, as ImageMagick writes them",
         [] {
             PixelRecord r = MakeRecord(kRgb, 64, 3, 0x9A);
             // Each row holds 64 * 3 = 192 bytes of data, although rowBytes is 256. The counts
             // follow the 192, so they are byte counts where rowBytes alone would call for word
             // counts.
             r.countsByDataLength = true;
             return PictWriter(2, {0, 0, 3, 64}).Pixels(r).Finish();
         },
         64, 3, [](int x, int y) { return PatternColour(kRgb, x, y); }},
        {"word counts for rows of 201 to 250 bytes, as ImageMagick writes them",
         [] {
             PixelRecord r = MakeRecord(kEight, 216, 3, 0x98);
             // rowBytes is 216, which by itself calls for byte counts; the writer uses word counts
             // instead.
             r.countsByDataLength = true;
             return PictWriter(2, {0, 0, 3, 216}).Pixels(r).Finish();
         },
         216, 3, [](int x, int y) { return PatternColour(kEight, x, y); }},
        {"without the 512-byte header",
         [] {
             // Finish(false) leaves out the 512-byte header, so the picture starts at its size
             // word.
             return PictWriter(2, {0, 0, 3, 5})
                 .Pixels(MakeRecord(kEight, 5, 3, 0x98))
                 .Finish(false);
         },
         5, 3, [](int x, int y) { return PatternColour(kEight, x, y); }},
        {"version 1 bitmap drawn with srcOr in the foreground colour",
         [] {
             PixelRecord r = MakeRecord({Kind::Bitmap, 1, 1, 0}, 16, 2, 0x98);
             // In a version-1 picture, srcOr paints the set bits in the foreground colour set just
             // before, which is expected as (221, 8, 6). The clear bits leave the white
             // background.
             r.mode = 1;
             PictWriter w(1, {0, 0, 2, 16}, Header::None);
             w.Op(0x0E).U32(205);  // FgColor red
             return w.Pixels(r).Finish();
         },
         16, 2,
         [](int x, int y) {
             return Index(x, y, 1) != 0 ? Rgba{221, 8, 6, 255} : kWhite;
         }},
        {"bitmap in the port's colours over a version 2 header 0",
         [] {
             // The bitmap's set bits take the foreground blue and its clear bits the background
             // yellow.
             return PictWriter(2, {0, 0, 2, 16}, Header::Zero)
                 .ForeColour({0, 0, 0xFFFF})
                 .BackColour({0xFFFF, 0xFFFF, 0})
                 .Pixels(MakeRecord({Kind::Bitmap, 1, 1, 0}, 16, 2, 0x98))
                 .Finish();
         },
         16, 2,
         [](int x, int y) {
             return Index(x, y, 1) != 0 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 0, 255};
         }},
        {"extended version 2 at 144 dpi: the canvas is the source rectangle",
         [] {
             PixelRecord r = MakeRecord(kRgb, 8, 6, 0x9A);
             // The frame is 4 x 3, but at 144 dpi the canvas takes the 8 x 6 source rectangle (4 *
             // 144 / 72 = 8), and the image reports 144 dpi.
             return PictWriter(2, {0, 0, 3, 4}, Header::Extended, 144, QdRect{0, 0, 6, 8})
                 .Pixels(r)
                 .Finish();
         },
         8, 6, [](int x, int y) { return PatternColour(kRgb, x, y); }, 144.0},
        {"transparent mode keeps what lies under background pixels",
         [] {
             PixelRecord under = MakeRecord(kRgb, 4, 2, 0x9A);
             PixelRecord over = MakeRecord({Kind::Indexed, 1, 1, 0}, 4, 2, 0x98);
             over.colours = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
             // In transparent mode, index 0 (white, the background here) leaves the pixels
             // underneath, and only index 1 paints black.
             over.mode = 36;
             return PictWriter(2, {0, 0, 2, 4}).Pixels(under).Pixels(over).Finish();
         },
         4, 2,
         [](int x, int y) { return Index(x, y, 1) != 0 ? kBlack : PatternColour(kRgb, x, y); }},
        {"an all-zero alpha plane is opaque",
         [] {
             PixelRecord r = MakeRecord({Kind::Direct32Planes, 32, 4, 4}, 4, 2, 0x9A);
             for (std::string& row : r.rows) {
                 // The alpha plane comes first in each row and is 4 bytes long for width 4, so
                 // this zeroes all alpha. The picture must still come out opaque.
                 std::fill(row.begin(), row.begin() + 4, '\0');
             }
             return PictWriter(2, {0, 0, 2, 4}).Pixels(r).Finish();
         },
         4, 2,
         [](int x, int y) {
             Rgba c = PatternColour(kRgb, x, y);
             c.a = 255;
             return c;
         }},
        {"QuickTime slices placed by the matrix, fallback text skipped",
         [] {
             // Two 3 x 2 slices of plain bottom-up BGR rows, each row padded to 12 bytes.
             auto slice = [](int salt) {
                 // Rows run bottom to top, with components in blue, green, red order and 9 bytes
                 // padded to 12. The salt offsets y, so slice(2) holds rows 2-3 of the canvas
                 // pattern.
                 std::string data;
                 for (int y = 1; y >= 0; --y) {
                     for (int x = 0; x < 3; ++x) {
                         data += static_cast<char>(Level(x, y + salt, 3));
                         data += static_cast<char>(Level(x, y + salt, 2));
                         data += static_cast<char>(Level(x, y + salt, 1));
                     }
                     data += std::string(3, '\0');
                 }
                 return data;
             };
             // The second slice is placed at y = 2. Together the two slices fill the 3 x 4 canvas.
             return PictWriter(2, {0, 0, 4, 3}, Header::Extended)
                 .QuickTime("WRLE", 3, 2, 24, slice(0), 0, 0)
                 .QuickTime("WRLE", 3, 2, 24, slice(2), 0, 2)
                 .Finish();
         },
         3, 4,
         [](int x, int y) {
             return Rgba{Level(x, y, 1), Level(x, y, 2), Level(x, y, 3), 255};
         }},
        {"EraseRect in the background colour",
         [] {
             // The background colour is set after the pixels. EraseRect {1, 1, 2, 3} then paints
             // row 1, columns 1-2, green over them.
             return PictWriter(2, {0, 0, 3, 3})
                 .Pixels(MakeRecord(kRgb, 3, 3, 0x9A))
                 .BackColour({0, 0xFFFF, 0})
                 .Op(0x32)
                 .Rect({1, 1, 2, 3})
                 .Finish();
         },
         3, 3,
         [](int x, int y) {
             return x >= 1 && y == 1 ? Rgba{0, 255, 0, 255} : PatternColour(kRgb, x, y);
         }},
    };
    for (const Scene& scene : scenes) {
        const DecodeResult result = Decode(scene.build());
        ASSERT_EQ(result.outcome, Outcome::Drawn) << scene.name << ": " << result.reason;
        ExpectPixels(result.image, scene.width, scene.height, scene.expected, scene.name);
        // Every scene except the 144 dpi one must report 72 dpi.
        EXPECT_EQ(result.image.xDpi, scene.dpi) << scene.name;
        EXPECT_EQ(result.image.yDpi, scene.dpi) << scene.name;
    }
}

TEST(PictDecoder, SkipsReservedOpcodesByTheirLengthRules) {
    PictWriter w(2, {0, 0, 2, 4});
    // Reserved opcodes follow: none with no data, some with a word length, some with a long
    // length, and some with fixed-size data. Each must be skipped by exactly its size.
    w.Op(0x0017);
    w.Op(0x0024).U16(3).Raw("abc");
    w.Op(0x00A5).U16(0);
    w.Op(0x00B0);
    w.Op(0x00D0).U32(5).Raw("12345");
    w.Op(0x0100).U16(0xFFFF);
    w.Op(0x7F00).Raw(std::string(254, '\xFF'));
    w.Op(0x8000);
    w.Op(0x8100).U32(1).Raw("z");
    w.Op(0xFFFF).U32(0);
    w.Op(0x00A1).U16(100).U16(2).Raw("ok");    // LongComment
    w.Op(0x00A0).U16(7);                       // ShortComment
    w.Op(0x0009).Raw(std::string(8, '\x55'));  // PnPat: state only
    // The pixel record comes after all of them, so one byte mis-skipped would misread the record
    // and fail the pixel check.
    const DecodeResult result = Decode(w.Pixels(MakeRecord(kRgb, 4, 2, 0x9A)).Finish());
    ASSERT_EQ(result.outcome, Outcome::Drawn) << result.reason;
    ExpectPixels(
        result.image, 4, 2, [](int x, int y) { return PatternColour(kRgb, x, y); },
        "after reserved opcodes");
}

TEST(PictDecoder, LeavesWhatItCannotDrawToOtherDecoders) {
    const PixelRecord pixels = MakeRecord(kEight, 4, 2, 0x98);
    PixelRecord xorCopy = pixels;
    xorCopy.mode = 2;  // srcXor
    PixelRecord orPixMap = pixels;
    orPixMap.mode = 1;  // srcOr on a colour pixel map
    // The cases are: frameSameRect before any rectangle exists, srcXor, srcOr on a colour pixel
    // map (unlike the version-1 bitmap, which is drawn), and a codec missing from the list.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"frameSameRect before any rectangle",
         PictWriter(2, {0, 0, 2, 4}).Pixels(pixels).Op(0x38).Finish()},
        {"srcXor copy", PictWriter(2, {0, 0, 2, 4}).Pixels(xorCopy).Finish()},
        {"srcOr on a pixel map", PictWriter(2, {0, 0, 2, 4}).Pixels(orPixMap).Finish()},
        {"unlisted QuickTime codec", PictWriter(2, {0, 0, 2, 4})
                                         .QuickTime("avc1", 4, 2, 24, std::string(40, 'x'), 0, 0)
                                         .Finish()},
    };
    for (const auto& [name, bytes] : cases) {
        const DecodeResult result = Decode(bytes);
        EXPECT_EQ(result.outcome, Outcome::NotFullyDrawn) << name;
        EXPECT_FALSE(result.reason.empty()) << name;
        // A picture left to other decoders comes back with no pixels at all, never in part.
        EXPECT_TRUE(result.image.bgra.empty()) << name;
    }
}

TEST(PictDecoder, RefusesMalformedPicturesWithAReason) {
    const PixelRecord good = MakeRecord(kEight, 4, 2, 0x98);
    PixelRecord shortRows = good;
    // Four 8-bit pixels need 4 bytes a row, not 2.
    shortRows.rowBytes = 2;
    PixelRecord oddDepth = MakeRecord(kEight, 4, 2, 0x98);
    oddDepth.pixelSize = 3;
    PixelRecord badPack = MakeRecord(kRgb, 4, 2, 0x9A);
    badPack.packType = 7;
    PixelRecord noBounds = good;
    // Top and bottom are both 2, so the bounds have no height.
    noBounds.bounds = {2, 0, 2, 4};
    PixelRecord damagedRows = MakeRecord(kRgb, 4, 2, 0x9A);
    damagedRows.packType = 1;
    std::string damaged =
        PictWriter(2, {0, 0, 2, 4}).Pixels(MakeRecord(kEight, 4, 2, 0x98)).Finish();
    // The first row's count claims more packed bytes than the row can use; the packed data then
    // ends before the row is full.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty data", ""},
        {"not a picture", std::string(600, 'x')},
        {"empty frame", PictWriter(2, {0, 0, 0, 4}).Finish()},
        {"rowBytes shorter than a row", PictWriter(2, {0, 0, 2, 4}).Pixels(shortRows).Finish()},
        {"pixel size 3", PictWriter(2, {0, 0, 2, 4}).Pixels(oddDepth).Finish()},
        {"packType 7", PictWriter(2, {0, 0, 2, 4}).Pixels(badPack).Finish()},
        {"empty bounds", PictWriter(2, {0, 0, 2, 4}).Pixels(noBounds).Finish()},
        {"canvas over 128 Mpixels",
         PictWriter(2, {0, 0, 8, 8}, Header::Extended, 72, QdRect{0, 0, 30000, 30000}).Finish()},
        {"malformed clip", PictWriter(2, {0, 0, 2, 4}).Op(0x01).U16(4).Finish()},
        {"polygon of odd size",
         PictWriter(2, {0, 0, 2, 4}).Op(0x71).U16(13).Raw(std::string(11, '\0')).Finish()},
        {"colour table of 300 entries", PictWriter(2, {0, 0, 2, 4})
                                            .Op(0x98)
                                            .U16(0x8008)
                                            .Rect({0, 0, 2, 4})
                                            .Raw(std::string(36, '\0'))
                                            .U32(0)
                                            .U16(0)
                                            .U16(299)
                                            .Raw(std::string(2400, '\0'))
                                            .Finish()},
        {"QuickTime description shorter than 86 bytes", PictWriter(2, {0, 0, 2, 4})
                                                            .Op(0x8200)
                                                            .U32(72)
                                                            .Raw(std::string(68, '\0'))
                                                            .U32(20)
                                                            .Finish()},
    };
    // Every case must be Refused and give a reason. For example, the 30000 x 30000 source
    // rectangle is 900,000,000 pixels, far over 128 Mpixels, and the colour table's size word 299
    // means 300 entries of 8 bytes, 2400 bytes in all.
    for (const auto& [name, bytes] : cases) {
        const DecodeResult result = Decode(bytes);
        EXPECT_EQ(result.outcome, Outcome::Refused) << name;
        EXPECT_FALSE(result.reason.empty()) << name;
    }
}

TEST(PictDecoder, NeverHandsBackAPictureCutShort) {
    // Cut inside the pixel record anywhere: refused, never drawn in part.
    PictWriter writer(2, {0, 0, 6, 9});
    // Finish adds the 512-byte header in front of the body, so this is the record's offset in the
    // finished file.
    const size_t recordStart = 512 + writer.Body().size();
    writer.Pixels(MakeRecord(kRgb, 9, 6, 0x9A));
    const size_t recordEnd = 512 + writer.Body().size();
    // Every cut from one byte into the record up to one byte before its end must be Refused, and
    // the ASSERT stops at the first cut that is not. A file ending right at recordEnd must still
    // be Drawn.
    const std::string whole = writer.Finish();
    for (size_t cut = recordStart + 1; cut < recordEnd; ++cut) {
        const DecodeResult result = Decode(whole.substr(0, cut));
        ASSERT_EQ(result.outcome, Outcome::Refused) << "cut at " << cut;
    }
    // Ending right after the last record, without OpEndPic, loses nothing.
    EXPECT_EQ(Decode(whole.substr(0, recordEnd)).outcome, Outcome::Drawn);
}

TEST(PictDecoder, KeepsToItsBudgets) {
    const std::string file =
        PictWriter(2, {0, 0, 20, 20}).Pixels(MakeRecord(kRgb, 20, 20, 0x9A)).Finish();
    DecodeOptions few;
    // The 20 x 20 picture has 400 pixels, over a budget of 100.
    few.pixelBudget = 100;
    const DecodeResult overPixels = Decode(file, few);
    EXPECT_EQ(overPixels.outcome, Outcome::Refused);
    EXPECT_NE(overPixels.reason.find("budget"), std::string::npos) << overPixels.reason;

    DecodeOptions noTime;
    // With a zero time budget the picture is refused, and the reason names the budget.
    noTime.timeBudget = std::chrono::milliseconds(0);
    const DecodeResult overTime = Decode(file, noTime);
    EXPECT_EQ(overTime.outcome, Outcome::Refused);
    EXPECT_NE(overTime.reason.find("budget"), std::string::npos) << overTime.reason;

    // With the default options the same file is drawn, so the two refusals above come from the
    // budgets alone.
    EXPECT_EQ(Decode(file).outcome, Outcome::Drawn);
}

TEST(PictDecoder, ColourIndicesOutsideTheTableAreBlack) {
    PixelRecord r = MakeRecord(kEight, 8, 1, 0x98);
    // At 8 bits, Index(x, 0) is 3x, so only x = 0 (index 0) has an entry. Index 3 and every later
    // one must come out black.
    r.colours.resize(2);  // indices above 1 have no entry
    const DecodeResult result = Decode(PictWriter(2, {0, 0, 1, 8}).Pixels(r).Finish());
    ASSERT_EQ(result.outcome, Outcome::Drawn) << result.reason;
    for (int x = 0; x < 8; ++x) {
        const int index = Index(x, 0, 8);
        const Rgba want = index < 2 ? Eight(TableColour(index)) : kBlack;
        EXPECT_EQ(Text(PixelAt(result.image, x, 0)), Text(want)) << x;
    }
}

}  // namespace
}  // namespace tessaro::pict

namespace tessaro::pict {
namespace {

TEST(PictDecoder, DrawsIntoMemoryTheCallerLends) {
    constexpr int kW = 5;
    constexpr int kH = 3;
    PixelRecord r = MakeRecord(kEight, kW, kH, 0x98);
    // dstRect starts at column 1 and srcRect is 4 wide, so the record fills columns 1-4 and column
    // 0 shows the background.
    r.dstRect = {0, 1, kH, kW};  // column 0 stays white
    r.srcRect = {0, 0, kH, kW - 1};
    const std::string file = PictWriter(2, {0, 0, kH, kW}).Pixels(r).Finish();
    const DecodeResult reference = Decode(file);
    ASSERT_EQ(reference.outcome, Outcome::Drawn) << reference.reason;

    // Three bytes a pixel, rows padded to 4 bytes, bottom row first; filled with junk that
    // the decoder must overwrite.
    constexpr int kStride = 16;
    // The stride is 16 bytes: 5 pixels at 3 bytes is 15, padded to 16. Filling with 0x5A exposes
    // any byte the decoder fails to write.
    std::vector<uint8_t> memory(kStride * kH, 0x5A);
    DecodeOptions options;
    options.target = [&](int width, int height) -> std::optional<PixelTarget> {
        EXPECT_EQ(width, kW);
        EXPECT_EQ(height, kH);
        // The target starts at the last memory row and steps backwards, so canvas row 0 lands at
        // the bottom, in 3-byte B, G, R pixels. The callback receives the canvas size.
        return PixelTarget{memory.data() + (kH - 1) * kStride, -kStride, 3};
    };
    const DecodeResult lent = Decode(file, options);
    ASSERT_EQ(lent.outcome, Outcome::Drawn) << lent.reason;
    // Pixels drawn into lent memory leave bgra empty, while the width is still reported.
    EXPECT_TRUE(lent.image.bgra.empty());
    EXPECT_EQ(lent.image.width, kW);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Canvas row y sits at memory row kH - 1 - y.
            const uint8_t* p = memory.data() + (kH - 1 - y) * kStride + x * 3;
            const Rgba want = PixelAt(reference.image, x, y);
            EXPECT_EQ(Text({p[2], p[1], p[0], 255}), Text(want)) << x << ", " << y;
        }
    }

    // A target callback that lends no memory makes the decode Refused.
    options.target = [](int, int) -> std::optional<PixelTarget> { return std::nullopt; };
    EXPECT_EQ(Decode(file, options).outcome, Outcome::Refused);
}

}  // namespace
}  // namespace tessaro::pict

namespace tessaro::pict {
namespace {

// What QuickTime draws is the picture: the pixel record written after a QuickTime record for
// readers without QuickTime (black, from ImageMagick) does not cover it.
TEST(PictDecoder, DrawsQuickTimePixelsNotTheirStandIn) {
    const PixelRecord pixels = MakeRecord(kRgb, 4, 2, 0x9A);
    PixelRecord black = pixels;
    for (std::string& row : black.rows) {
        row.assign(row.size(), '\0');
    }
    PixelRecord blackBeside = black;
    // Placed in columns 4-7, this record lies beside the QuickTime pixels instead of over them.
    blackBeside.dstRect = {0, 4, 2, 8};
    // Weights by column: the pixels alone, none of them, about half, the pixels alone.
    std::string matte;
    for (int y = 0; y < 2; ++y) {
        // Each row's weights are 255, 0, 128 and 255. Weight 0 leaves the white background, and
        // 128 blends the pixel with white.
        matte += std::string("\xFF\x00\x80\xFF", 4);
    }
    const auto mixed = [](int x, int y) {
        const Rgba c = PatternColour(kRgb, x, y);
        if (x == 1) {
            return kWhite;
        }
        if (x != 2) {
            return c;
        }
        const auto half = [](int v) {
            // The value is blended with white and rounded. For example, v = 0 gives (0 + 32385 +
            // 127) / 255 = 127.
            return static_cast<uint8_t>((v * 128 + 255 * 127 + 127) / 255);
        };
        return Rgba{half(c.r), half(c.g), half(c.b), 255};
    };
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        std::function<Rgba(int, int)> expected;
        bool standInIgnored;
    };
    const Case cases[] = {
        {"uncompressed QuickTime, then its stand-in",
         PictWriter(2, {0, 0, 2, 4}).UncompressedQuickTime(pixels).Pixels(black).Finish(), 4,
         [](int x, int y) { return PatternColour(kRgb, x, y); }, true},
        {"uncompressed QuickTime through its matte",
         PictWriter(2, {0, 0, 2, 4}).UncompressedQuickTime(pixels, matte).Pixels(black).Finish(), 4,
         mixed, true},
        {"a pixel record elsewhere is drawn",
         PictWriter(2, {0, 0, 2, 8}).UncompressedQuickTime(pixels).Pixels(blackBeside).Finish(), 8,
         [](int x, int y) { return x < 4 ? PatternColour(kRgb, x, y) : kBlack; }, false},
    };
    for (const Case& c : cases) {
        const DecodeResult result = Decode(c.bytes);
        ASSERT_EQ(result.outcome, Outcome::Drawn) << c.name << ": " << result.reason;
        ExpectPixels(result.image, c.width, 2, c.expected, c.name);
        EXPECT_EQ(result.notes.find("stand-in") != std::string::npos, c.standInIgnored)
            << c.name << ": " << result.notes;
    }
}

// ImageMagick packs rows below 8 bytes, which Apple stores unpacked; where every row unpacks
// exactly under its rule and the picture goes on after them, its rule is taken.
TEST(PictDecoder, ReadsRowsPackedBelowEightBytes) {
    const Layout bitmap{Kind::Bitmap, 1, 1, 0};
    const Layout sixteen{Kind::Direct16, 16, 3, 0};
    const Layout four{Kind::Indexed, 4, 1, 0};
    struct Case {
        Layout layout;
        int width;
        int height;
        uint16_t opcode;
    };
    const Case cases[] = {
        {kRgb, 1, 1, 0x9A},    {kRgb, 1, 3, 0x9A},    {kEight, 2, 2, 0x98}, {kEight, 5, 3, 0x98},
        {bitmap, 10, 3, 0x98}, {sixteen, 2, 2, 0x9A}, {four, 7, 2, 0x99},
    };
    for (const Case& c : cases) {
        PixelRecord r = MakeRecord(c.layout, c.width, c.height, c.opcode);
        // packSmallRows packs rows under 8 bytes, which an Apple picture would store unpacked.
        r.packSmallRows = true;
        // A region-carrying record needs a region. The record's own bounds make it cover every
        // pixel.
        if (c.opcode == 0x99) {
            r.region = test::RegionBytes(r.bounds);
        }
        const std::string name = "packed rows of " + std::to_string(r.rowBytes) + " bytes, depth " +
                                 std::to_string(c.layout.depth);
        // Each case must really be below 8 bytes. For example, 1 pixel at 32 bits gives 4, 10 at 1
        // bit gives 2, and 7 at 4 bits gives 4.
        ASSERT_LT(r.rowBytes, 8) << name;
        const DecodeResult result = Decode(PictWriter(2, r.bounds).Pixels(r).Finish());
        ASSERT_EQ(result.outcome, Outcome::Drawn) << name << ": " << result.reason;
        ExpectPixels(
            result.image, c.width, c.height,
            [&](int x, int y) { return PatternColour(c.layout, x, y); }, name);
    }
}

// Pictures as ImageMagick 6 writes them: rows packed below 8 bytes, and JPEG pixels in a
// QuickTime record followed by an all-black stand-in. Each must come out as its source.
TEST(PictDecoder, ImageMagicksPicturesComeOutAsTheirSource) {
    struct Case {
        const char* source;
        std::vector<std::string> extra;
        int tolerance;  // largest mean difference of a component from the source
    };
    const Case cases[] = {
        {"xc:red[1x1]", {}, 0},
        {"xc:red[2x2]", {"-fill", "blue", "-draw", "point 0,0", "-type", "palette"}, 0},
        {"xc:lime[3x1]", {"-type", "palette"}, 0},
        {"rose:", {"-compress", "JPEG"}, 8},
    };
    // Each case rewrites the same temporary path.
    const std::string folder = ::testing::TempDir();
    for (const Case& c : cases) {
        const std::string path = folder + "/imagemagick.pict";
        test::MakePict(c.source, path, c.extra);
        const std::string bytes = test::ReadFile(path);
        const DecodeResult result = Decode(bytes);
        ASSERT_EQ(result.outcome, Outcome::Drawn) << c.source << ": " << result.reason;
        // The source's own pixels, as ImageMagick draws it.
        std::vector<std::string> argv = {"convert", c.source};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        // Every "-compress" and "JPEG" is removed, so the reference is the uncompressed source.
        for (const char* option : {"-compress", "JPEG"}) {
            argv.erase(std::remove(argv.begin(), argv.end(), option), argv.end());
        }
        // The tail asks for 8-bit raw RGB on stdout, with no header.
        for (const char* tail : {"-depth", "8", "RGB:-"}) {
            argv.push_back(tail);
        }
        const test::CommandResult source = test::Run(argv);
        ASSERT_EQ(source.exitCode, 0) << c.source << ": " << source.err;
        const size_t count = static_cast<size_t>(result.image.width) * result.image.height;
        // The reference must hold exactly as many pixels as the decoded picture.
        ASSERT_EQ(source.out.size(), count * 3) << c.source;
        int64_t sum = 0;
        for (size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Decoded pixels are BGRA and the reference is RGB, so component k sits at 2 - k
                // in ours.
                sum += std::abs(result.image.bgra[i * 4 + 2 - k] -
                                static_cast<uint8_t>(source.out[i * 3 + k]));
            }
        }
        // The sum is divided by the component count, and the floored mean is compared with the
        // case's tolerance.
        EXPECT_LE(sum / static_cast<int64_t>(count * 3), c.tolerance) << c.source;
    }
}

}  // namespace
}  // namespace tessaro::pict
