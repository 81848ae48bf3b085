// QuickDraw's vector drawing on pictures built opcode by opcode: exact pixels where QuickDraw's
// rules fix them (pen geometry, patterns and their alignment, transfer modes, clipping), and
// the box and colour of text rather than its glyphs.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pict/decode.h"
#include "pict/geometry.h"
#include "pict_writer.h"

namespace tessaro::pict {
namespace {

using test::PictWriter;
using test::QdColour;
using test::QdRect;

DecodeResult Decode(const std::string& bytes) {
    return DecodePicture(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Rgba PixelAt(const Image& image, int x, int y) {
    const uint8_t* p = image.bgra.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

std::string Text(Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Draws `bytes` and compares every pixel with `expected`; reports the first few differences.
void ExpectPicture(const std::string& bytes, int width, int height,
                   const std::function<Rgba(int, int)>& expected, const std::string& name) {
    const DecodeResult result = Decode(bytes);
    ASSERT_EQ(result.outcome, Outcome::Drawn) << name << ": " << result.reason;
    ASSERT_EQ(result.image.width, width) << name;
    ASSERT_EQ(result.image.height, height) << name;
    int reported = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba want = expected(x, y);
            const Rgba got = PixelAt(result.image, x, y);
            if (!(want == got) && reported++ < 4) {
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << Text(got)
                              << ", expected " << Text(want);
            }
        }
    }
}

Rgba Ink(bool black) { return black ? kBlack : kWhite; }

// A point as QuickDraw writes it: v, then h.
PictWriter& Pt(PictWriter& w, int v, int h) { return w.U16(v).U16(h); }

std::string Pattern8(std::initializer_list<int> rows) {
    std::string bits;
    for (int r : rows) {
        bits += static_cast<char>(r);
    }
    return bits;
}

TEST(PictVector, PenGeometry) {
    // A framed rectangle with a pen 2 wide and 3 high: the frame lies inside the rectangle,
    // 2 pixels at the sides and 3 at the top and bottom.
    {
        PictWriter w(2, {0, 0, 16, 16});
        w.Op(0x07);
        Pt(w, 3, 2);
        w.Op(0x30).Rect({2, 3, 13, 12});
        ExpectPicture(
            w.Finish(), 16, 16,
            [](int x, int y) {
                const bool inRect = x >= 3 && x < 12 && y >= 2 && y < 13;
                const bool inInner = x >= 5 && x < 10 && y >= 5 && y < 10;
                return Ink(inRect && !inInner);
            },
            "frameRect with a 2 x 3 pen");
    }
    // A line with a pen 3 wide and 1 high hangs below and to the right of its points: from
    // h 2 to h 8 it covers h 2..10.
    {
        PictWriter w(2, {0, 0, 8, 16});
        w.Op(0x07);
        Pt(w, 1, 3);
        w.Op(0x20);
        Pt(w, 4, 2);
        Pt(w, 4, 8);
        ExpectPicture(
            w.Finish(), 16, 8, [](int x, int y) { return Ink(y == 4 && x >= 2 && x <= 10); },
            "a line with a 3 x 1 pen");
    }
    // A 45-degree line with the default pen: one pixel per row, on the diagonal; ShortLineFrom
    // continues from where the pen stopped.
    {
        PictWriter w(2, {0, 0, 12, 12});
        w.Op(0x22);
        Pt(w, 1, 1).U8(4).U8(4);
        w.Op(0x23).U8(3).U8(0xFD);  // dh 3, dv -3
        ExpectPicture(
            w.Finish(), 12, 12,
            [](int x, int y) {
                return Ink((x == y && x >= 1 && x <= 5) || (x >= 5 && x <= 8 && y == 10 - x));
            },
            "diagonal lines");
    }
    // An Origin opcode moves the coordinates of what follows: with the origin at (2, 1) the
    // rectangle (2, 1)-(4, 2) lands in the canvas's top-left corner.
    {
        PictWriter w(2, {0, 0, 4, 4});
        w.Op(0x0C).U16(2).U16(1);
        w.Op(0x31).Rect({1, 2, 2, 4});
        ExpectPicture(
            w.Finish(), 4, 4, [](int x, int y) { return Ink(y == 0 && x < 2); }, "origin");
    }
    // A polygon framed by its lines reaches past its bounding box by the pen's size.
    {
        PictWriter w(2, {0, 0, 12, 12});
        w.Op(0x07);
        Pt(w, 2, 2);
        w.Op(0x70).U16(10 + 3 * 4).Rect({2, 2, 2, 8});
        Pt(w, 2, 2);
        Pt(w, 2, 8);
        Pt(w, 2, 2);
        ExpectPicture(
            w.Finish(), 12, 12,
            [](int x, int y) { return Ink(y >= 2 && y < 4 && x >= 2 && x < 10); }, "framePoly");
    }
}

TEST(PictVector, OvalsAndArcs) {
    // An oval 20 wide and 10 high fills its rectangle symmetrically: the middle rows reach both
    // sides, the top and bottom rows are centred and shorter, nothing lies outside.
    PictWriter oval(2, {0, 0, 12, 24});
    oval.Op(0x51).Rect({1, 2, 11, 22});
    const DecodeResult drawn = Decode(oval.Finish());
    ASSERT_EQ(drawn.outcome, Outcome::Drawn) << drawn.reason;
    auto black = [&](const Image& image, int x, int y) { return PixelAt(image, x, y) == kBlack; };
    for (int y = 0; y < 12; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 24; ++x) {
            if (black(drawn.image, x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (y == 0 || y == 11) {
            EXPECT_EQ(first, -1) << "row " << y;
            continue;
        }
        ASSERT_GE(first, 2) << "row " << y;
        EXPECT_LE(last, 21) << "row " << y;
        EXPECT_EQ(first - 2, 21 - last) << "row " << y << " is not centred";
        for (int x = first; x <= last; ++x) {
            EXPECT_TRUE(black(drawn.image, x, y)) << "gap in row " << y;
        }
        const int mirror = 11 - y;  // rows 1..10 mirror about the middle
        int mirrorFirst = 0;
        while (mirrorFirst < 24 && !black(drawn.image, mirrorFirst, mirror)) {
            ++mirrorFirst;
        }
        EXPECT_EQ(first, mirrorFirst) << "rows " << y << " and " << mirror;
        if (y == 5 || y == 6) {
            EXPECT_EQ(first, 2);
            EXPECT_EQ(last, 21);
        }
        if (y == 1) {
            EXPECT_GT(first, 5);
        }
    }

    // paintArc from 0 through 45 degrees: from twelve o'clock to the rectangle's upper-right
    // corner, whatever the rectangle's shape.
    PictWriter arc(2, {0, 0, 20, 40});
    arc.Op(0x61).Rect({0, 0, 20, 40}).U16(0).U16(45);
    const DecodeResult wedge = Decode(arc.Finish());
    ASSERT_EQ(wedge.outcome, Outcome::Drawn) << wedge.reason;
    const Image& image = wedge.image;
    // The centre is (20, 10); the corner's diagonal passes through (30, 5).
    EXPECT_TRUE(black(image, 22, 3));    // just right of twelve o'clock
    EXPECT_TRUE(black(image, 30, 3));    // above the diagonal
    EXPECT_FALSE(black(image, 30, 7));   // below it
    EXPECT_FALSE(black(image, 17, 3));   // left of twelve o'clock
    EXPECT_FALSE(black(image, 36, 10));  // three o'clock
    EXPECT_TRUE(black(image, 31, 2));    // towards the corner, inside the oval
    EXPECT_FALSE(black(image, 39, 0));   // the corner itself is outside the oval
}

TEST(PictVector, PatternsModesAndClip) {
    const std::string checker = Pattern8({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    // Two rectangles filled with one pattern meet without a seam: cells count from the
    // picture's origin, not from each shape. The frame starts at (-3, -5), so canvas pixel
    // (x, y) is picture point (x - 5, y - 3).
    const std::string stripes = Pattern8({0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F});
    {
        PictWriter w(2, {-3, -5, 13, 19});
        w.Op(0x0A).Raw(stripes);
        w.Op(0x34).Rect({-3, -5, 13, 4});
        w.Op(0x34).Rect({-3, 4, 13, 19});
        ExpectPicture(
            w.Finish(), 24, 16,
            [](int x, int y) {
                const int h = x - 5;
                const int v = y - 3;
                const int row = ((v % 8) + 8) % 8;
                const int column = ((h % 8) + 8) % 8;
                const int bits = (row & 2) ? 0x0F : 0xF0;
                return Ink((bits >> (7 - column)) & 1);
            },
            "pattern aligned across two shapes");
    }
    // patXor over a paint: where both rectangles lie the canvas returns to white.
    {
        PictWriter w(2, {0, 0, 10, 10});
        w.Op(0x31).Rect({0, 0, 6, 6});
        w.Op(0x08).U16(10);
        w.Op(0x31).Rect({3, 3, 10, 10});
        ExpectPicture(
            w.Finish(), 10, 10,
            [](int x, int y) {
                const bool a = x < 6 && y < 6;
                const bool b = x >= 3 && y >= 3;
                return Ink(a != b);
            },
            "patXor over a paint");
    }
    // A region clip: painting the whole canvas reaches only the region (an L shape).
    {
        PictWriter w(2, {0, 0, 10, 10});
        w.Clip(test::RegionBytes({2, 2, 8, 8}, {{2, {2, 4}}, {6, {4, 8}}, {8, {2, 8}}}));
        w.Op(0x31).Rect({0, 0, 10, 10});
        ExpectPicture(
            w.Finish(), 10, 10,
            [](int x, int y) {
                return Ink((y >= 2 && y < 6 && x >= 2 && x < 4) ||
                           (y >= 6 && y < 8 && x >= 2 && x < 8));
            },
            "paint through a region clip");
    }
    // An erase with a background pattern: its set bits take the foreground colour, its clear
    // bits the background colour.
    {
        PictWriter w(2, {0, 0, 8, 8});
        w.Op(0x02).Raw(checker);
        w.ForeColour({0xFFFF, 0, 0});
        w.BackColour({0, 0, 0xFFFF});
        w.Op(0x32).Rect({1, 1, 7, 7});
        ExpectPicture(
            w.Finish(), 8, 8,
            [](int x, int y) {
                if (x < 1 || y < 1 || x >= 7 || y >= 7) {
                    return kWhite;
                }
                return ((x + y) % 2 == 0) ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
            },
            "erase with a background pattern");
    }
    // invertRect and eraseOval: invert turns every covered pixel over whatever the pattern.
    {
        PictWriter w(2, {0, 0, 4, 4});
        w.Op(0x09).Raw(checker);
        w.Op(0x33).Rect({0, 0, 2, 4});
        ExpectPicture(
            w.Finish(), 4, 4, [](int, int y) { return Ink(y < 2); }, "invertRect");
    }
}

TEST(PictVector, ArithmeticModesCombineColours) {
    struct Case {
        int mode;
        Rgba expected;  // a pen of (100, 150, 200) over (60, 120, 240)
    };
    const Case cases[] = {
        {32, {80, 135, 220, 255}},   // blend, the op colour at one half
        {33, {160, 255, 255, 255}},  // addPin, pinned at white
        {34, {160, 14, 184, 255}},   // addOver, wrapping
        {35, {0, 0, 40, 255}},       // subPin, pinned at black
        {37, {100, 150, 240, 255}},  // addMax
        {38, {216, 226, 40, 255}},   // subOver, wrapping
        {39, {60, 120, 200, 255}},   // adMin
        {8, {100, 150, 200, 255}},   // patCopy
        {25, {100, 150, 200, 255}},  // unknown: drawn as copy
        {23, {60, 120, 240, 255}},   // undocumented, for what must not show: nothing
        {64 | 8, {100, 150, 200, 255}},
    };
    for (const Case& c : cases) {
        PictWriter w(2, {0, 0, 2, 2});
        w.ForeColour({60 * 257, 120 * 257, 240 * 257});
        w.Op(0x31).Rect({0, 0, 2, 2});
        w.ForeColour({100 * 257, 150 * 257, 200 * 257});
        if (c.mode == 32) {
            w.Op(0x1F).U16(0x8080).U16(0x8080).U16(0x8080);
        }
        w.Op(0x08).U16(c.mode);
        w.Op(0x31).Rect({0, 0, 1, 2});
        const DecodeResult result = Decode(w.Finish());
        ASSERT_EQ(result.outcome, Outcome::Drawn) << c.mode << ": " << result.reason;
        EXPECT_EQ(Text(PixelAt(result.image, 1, 0)), Text(c.expected)) << "mode " << c.mode;
        EXPECT_EQ(Text(PixelAt(result.image, 1, 1)), Text({60, 120, 240, 255})) << c.mode;
        const bool noted = c.mode == 23 || c.mode == 25;
        EXPECT_EQ(result.notes.find(std::to_string(c.mode)) != std::string::npos, noted)
            << result.notes;
    }
}

TEST(PictVector, RegionsAndRoundedRectangles) {
    // fillRgn with a plain pattern; frameRgn draws inside the region's edge with the pen.
    const std::string l = test::RegionBytes({1, 1, 9, 9}, {{1, {1, 5}}, {5, {5, 9}}, {9, {1, 9}}});
    PictWriter w(2, {0, 0, 10, 10});
    w.Op(0x80).Raw(l);
    ExpectPicture(
        w.Finish(), 10, 10,
        [](int x, int y) {
            const bool in =
                (y >= 1 && y < 5 && x >= 1 && x < 5) || (y >= 5 && y < 9 && x >= 1 && x < 9);
            const bool inner = (y >= 2 && y < 4 && x >= 2 && x < 4) ||
                               (y >= 2 && y < 8 && x >= 2 && x < 4) ||
                               (y >= 6 && y < 8 && x >= 2 && x < 8);
            return Ink(in && !inner);
        },
        "frameRgn");

    // A rounded rectangle's corners are cut, its edges straight between them.
    PictWriter r(2, {0, 0, 20, 20});
    r.Op(0x0B);
    Pt(r, 8, 8);
    r.Op(0x41).Rect({0, 0, 20, 20});
    const DecodeResult rounded = Decode(r.Finish());
    ASSERT_EQ(rounded.outcome, Outcome::Drawn) << rounded.reason;
    EXPECT_EQ(PixelAt(rounded.image, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(rounded.image, 19, 19), kWhite);
    EXPECT_EQ(PixelAt(rounded.image, 10, 0), kBlack);
    EXPECT_EQ(PixelAt(rounded.image, 0, 10), kBlack);
    EXPECT_EQ(PixelAt(rounded.image, 3, 3), kBlack);
}

TEST(PictVector, TextHasItsColourAndPlace) {
    const std::string name = "Helvetica";
    PictWriter w(2, {0, 0, 60, 200});
    w.Op(0x2C).U16(static_cast<int>(3 + name.size())).U16(21).U8(static_cast<int>(name.size()));
    w.Raw(name);
    w.Op(0x03).U16(21);
    w.Op(0x0D).U16(24);
    w.ForeColour({0xFFFF, 0, 0});
    w.Op(0x28);
    Pt(w, 40, 10).U8(5).Raw("HHHHH");
    w.Op(0x29).U8(100).U8(1).Raw("H");  // 100 to the right of the last text
    const DecodeResult result = Decode(w.Finish());
    ASSERT_EQ(result.outcome, Outcome::Drawn) << result.reason;
    int left = 200, right = -1, top = 60, bottom = -1;
    std::set<std::string> colours;
    int secondLeft = 200;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Rgba c = PixelAt(result.image, x, y);
            colours.insert(Text(c));
            if (c == kWhite) {
                continue;
            }
            if (x < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            } else {
                secondLeft = std::min(secondLeft, x);
            }
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Unsmoothed: red on white and nothing between.
    EXPECT_EQ(colours, (std::set<std::string>{"255,0,0", "255,255,255"}));
    // Capital H of 24-point Helvetica: about 17 pixels high standing on the baseline (row 40),
    // five of them about 17 pixels apart starting at h 10.
    EXPECT_NEAR(left, 11, 2);
    EXPECT_EQ(bottom, 39);
    EXPECT_NEAR(top, 40 - 17, 2);
    EXPECT_NEAR(right, 10 + 5 * 17, 6);
    EXPECT_NEAR(secondLeft, 111, 2);
}

TEST(PictVector, TextInCopyModeFillsItsCell) {
    // srcCopy text paints its whole cell: glyphs in the foreground colour, the rest of the
    // line's height and advance in the background colour.
    PictWriter w(2, {0, 0, 50, 60});
    w.Op(0x03).U16(21);
    w.Op(0x0D).U16(24);
    w.Op(0x05).U16(0);
    w.ForeColour({0xFFFF, 0, 0});
    w.BackColour({0, 0, 0xFFFF});
    w.Op(0x28);
    Pt(w, 30, 10).U8(1).Raw("H");
    const DecodeResult result = Decode(w.Finish());
    ASSERT_EQ(result.outcome, Outcome::Drawn) << result.reason;
    int red = 0;
    int blue = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 60; ++x) {
            const Rgba c = PixelAt(result.image, x, y);
            if (c == kWhite) {
                continue;
            }
            red += c == Rgba{255, 0, 0, 255};
            blue += c == Rgba{0, 0, 255, 255};
            // Inside the cell: from h 10, one advance of a 24-pixel H, between the face's ascent
            // and descent (a little more than the size together) around the baseline at v 30.
            EXPECT_GE(x, 10) << y;
            EXPECT_LT(x, 10 + 20) << y;
            EXPECT_GE(y, 30 - 28) << x;
            EXPECT_LT(y, 30 + 9) << x;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 100);
    // The left edge of the cell, before the H's side bearing, is background.
    EXPECT_EQ(PixelAt(result.image, 10, 25), (Rgba{0, 0, 255, 255}));
}

// Mode 23 (undocumented) draws nothing: the applications that use it draw in it what must
// not show. HiliteMode before an invert swaps the background colour with the highlight colour
// for that one operation instead of inverting.
TEST(PictVector, HiddenModeAndHighlighting) {
    const Rgba highlight{0x33, 0x66, 0x99, 255};
    {
        PictWriter w(2, {0, 0, 4, 4});
        w.Op(0x31).Rect({0, 0, 2, 4});
        w.Op(0x08).U16(23);
        w.Op(0x31).Rect({0, 0, 4, 4});
        w.Op(0x20).U16(3).U16(0).U16(3).U16(3);
        ExpectPicture(
            w.Finish(), 4, 4, [](int, int y) { return Ink(y < 2); }, "mode 23");
    }
    {
        PictWriter w(2, {0, 0, 4, 4});
        w.Op(0x31).Rect({0, 0, 4, 2});  // black left half
        w.Op(0x1D).U16(0x3333).U16(0x6666).U16(0x9999);
        w.Op(0x1C);
        w.Op(0x33).Rect({0, 0, 2, 4});  // highlighted top half
        w.Op(0x33).Rect({2, 0, 4, 4});  // inverted bottom half: HiliteMode held for one
        ExpectPicture(
            w.Finish(), 4, 4,
            [&](int x, int y) {
                if (y < 2) {
                    return x < 2 ? kBlack : highlight;
                }
                return Ink(x >= 2);
            },
            "HiliteMode then two inverts");
    }
    const DecodeResult hidden =
        Decode(PictWriter(2, {0, 0, 4, 4}).Op(0x08).U16(23).Op(0x31).Rect({0, 0, 4, 4}).Finish());
    EXPECT_NE(hidden.notes.find("mode 23"), std::string::npos) << hidden.notes;
}

// A picture none of whose drawing reaches a pixel is no picture of what the file holds: it is
// refused with a reason naming what was left out, not handed back blank.
TEST(PictVector, APictureThatDrawsNothingIsRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no drawing at all", PictWriter(2, {0, 0, 4, 4}).Finish()},
        {"everything in mode 23",
         PictWriter(2, {0, 0, 4, 4}).Op(0x08).U16(23).Op(0x31).Rect({0, 0, 4, 4}).Finish()},
        {"everything outside the clip", PictWriter(2, {0, 0, 4, 4})
                                            .Clip(test::RegionBytes({0, 0, 1, 1}))
                                            .Op(0x31)
                                            .Rect({2, 2, 4, 4})
                                            .Finish()},
        {"a zero pen",
         PictWriter(2, {0, 0, 4, 4}).Op(0x07).U16(0).U16(0).Op(0x30).Rect({0, 0, 4, 4}).Finish()},
    };
    for (const auto& [name, bytes] : cases) {
        const DecodeResult result = Decode(bytes);
        EXPECT_EQ(result.outcome, Outcome::Refused) << name;
        EXPECT_NE(result.reason.find("nothing drawn"), std::string::npos)
            << name << ": " << result.reason;
        EXPECT_TRUE(result.image.bgra.empty()) << name;
    }
    // A white rectangle erased on white is drawing all the same.
    EXPECT_EQ(Decode(PictWriter(2, {0, 0, 4, 4}).Op(0x32).Rect({0, 0, 4, 4}).Finish()).outcome,
              Outcome::Drawn);
}

}  // namespace
}  // namespace tessaro::pict
