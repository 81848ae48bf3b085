/*
 * Tests DrawWatermark's picture and text watermarks by stamping them on plain-coloured canvases
 * and finding the changed pixels with ChangedBox. Picture cases save a watermark file into a
 * temporary folder and point PictureSettings at it. Text cases use TextSettings with Arial 14 and
 * compare the stamped block with MeasureText's raster sizes, so they first require the GUI
 * application. Stamp passes the bitmap's own size and an empty RunState; the token test calls
 * DrawWatermark itself to supply CurrentFile. Failed, unknown-kind and unknown-font stamps on a
 * 32-bit canvas come back as 24-bit images with no marks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/settings.h"
#include "bitmap_fixtures.h"
#include "engine/steps/canvas_bitmap.h"
#include "engine/steps/steps.h"
#include "gui_fixture.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::MakeBitmap;
using test::Pixel;
using test::PixelAt;

// Canvases are green, picture watermarks red, and blue marks the edge column in the clipping test.
constexpr Pixel kGreen{0, 255, 0};
constexpr Pixel kRed{255, 0, 0};
constexpr Pixel kBlue{0, 0, 255};

ConverterSettings Defaults() {
    ConverterSettings settings;
    ApplyDefaults(settings, /*commandLine=*/true);
    return settings;
}

// Writes `picture` to `path` in the FreeImage format `format`.
void SavePicture(const Bitmap& picture, FREE_IMAGE_FORMAT format, const std::string& path) {
    // ASSERT_TRUE in a void helper ends only this helper on failure, not the calling test.
    ASSERT_TRUE(FreeImage_Save(format, picture.get(), path.c_str(), 0)) << path;
}

// Kind 2 selects the picture watermark; the text helper uses 1. Full opacity with no greyscale,
// rotation or boundary leaves only the anchor position and the x/y offsets varying.
ConverterSettings PictureSettings(const std::string& path, int position, int x, int y) {
    ConverterSettings settings = Defaults();
    settings.WatermarkDoWatermark = 2;
    settings.WatermarkImage = path;
    settings.WatermarkImageOpacity = 255;
    settings.WatermarkImageGreyscale = 0;
    settings.WatermarkImageRotation = 0;
    settings.WatermarkImageBoundary = 0;
    settings.WatermarkImagePosition = static_cast<int8_t>(position);
    settings.WatermarkImageXOffset = x;
    settings.WatermarkImageYOffset = y;
    return settings;
}

// The size is read before the move, because image is empty afterwards.
Bitmap Stamp(Bitmap image, const ConverterSettings& settings) {
    const int width = Width(image);
    const int height = Height(image);
    return DrawWatermark(std::move(image), width, height, RunState{}, settings);
}

// The bounding box of the pixels that differ from `background`; width 0 when there are none.
struct Box {
    // Offset and size of a box in pixels; a default Box has width 0.
    int x = 0, y = 0, width = 0, height = 0;
};
Box ChangedBox(const Bitmap& image, Pixel background) {
    // Left and top start past the far edges and right and bottom at -1, so the first differing
    // pixel sets all four.
    int left = Width(image), top = Height(image), right = -1, bottom = -1;
    for (int y = 0; y < Height(image); ++y) {
        for (int x = 0; x < Width(image); ++x) {
            if (!(PixelAt(image, x, y) == background)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Right still at -1 means no pixel differed, so the result is the empty box.
    if (right < 0) {
        return {};
    }
    // Right and bottom are inclusive columns and rows, hence the +1.
    return {left, top, right - left + 1, bottom - top + 1};
}

class PictureWatermark : public ::testing::Test {
  protected:
    // Each test gets a fresh 100 x 20 red BMP at redPath_.
    void SetUp() override { SavePicture(MakeBitmap(100, 20, 24, kRed), FIF_BMP, redPath_); }
    test::TempFolder folder_;
    // This member must stay declared after folder_, because its initialiser reads folder_'s path.
    const std::string redPath_ = folder_ / "red.bmp";
};

// On 640 x 480 with offsets of 10, columns are 10, (640 - 100) / 2 = 270 and 640 - 100 - 10 = 530.
// Rows are 10, (480 - 20) / 2 = 230 and 480 - 20 - 10 = 450. Centred axes ignore the offset.
// Position 9 lands at (0,0) with no offset applied.
TEST_F(PictureWatermark, LandsAtEachOfTheNineAnchors) {
    struct Case {
        int position;
        int x, y;
    } const cases[] = {
        {0, 10, 10},   {1, 270, 10}, {2, 530, 10},  {3, 10, 230},  {4, 270, 230},
        {5, 530, 230}, {6, 10, 450}, {7, 270, 450}, {8, 530, 450}, {9, 0, 0},
    };
    for (const Case& c : cases) {
        Bitmap result =
            Stamp(MakeBitmap(640, 480, 24, kGreen), PictureSettings(redPath_, c.position, 10, 10));
        ASSERT_TRUE(result);
        const Box box = ChangedBox(result, kGreen);
        EXPECT_EQ(box.x, c.x) << c.position;
        EXPECT_EQ(box.y, c.y) << c.position;
        EXPECT_EQ(box.width, 100) << c.position;
        EXPECT_EQ(box.height, 20) << c.position;
        // The watermark's middle pixel proves red was stamped, not merely something changed.
        EXPECT_EQ(PixelAt(result, c.x + 50, c.y + 10), kRed) << c.position;
    }
}

TEST_F(PictureWatermark, InsideTheFrameMovesIntoTheFramedArea) {
    struct Case {
        int doFrame;
        int boundary;
        int x, y;
    } const cases[] = {
        {1, 1, 510, 430},  // 20 + (600 - 100 - 10), 20 + (440 - 20 - 10)
        {1, 0, 530, 450},
        {0, 1, 530, 450},  // no frame: the whole image
    };
    for (const Case& c : cases) {
        ConverterSettings settings = PictureSettings(redPath_, 8, 10, 10);
        settings.WatermarkImageBoundary = static_cast<int8_t>(c.boundary);
        settings.FrameDoFrame = static_cast<int8_t>(c.doFrame);
        settings.FrameSolidLeft = settings.FrameSolidRight = 20;
        settings.FrameSolidTop = settings.FrameSolidBottom = 20;
        Bitmap result = Stamp(MakeBitmap(640, 480, 24, kGreen), settings);
        const Box box = ChangedBox(result, kGreen);
        // With the boundary on and a 20-pixel frame, anchors use the inner 600 x 440 area. Either
        // switch off gives the whole-image result.
        EXPECT_EQ(box.x, c.x) << c.doFrame << c.boundary;
        EXPECT_EQ(box.y, c.y) << c.doFrame << c.boundary;
    }
}

// A 700 x 30 watermark on a 640-wide canvas is cut to its left 640 columns. Column 639 is blue,
// the yellow columns past it never appear, and row 30 stays green.
TEST_F(PictureWatermark, TooLargeKeepsItsTopLeftPart) {
    Bitmap wide = MakeBitmap(700, 30, 24, kRed);
    for (int y = 0; y < 30; ++y) {
        test::SetPixel(wide, 639, y, kBlue);
        for (int x = 640; x < 700; ++x) {
            test::SetPixel(wide, x, y, {255, 255, 0});
        }
    }
    SavePicture(wide, FIF_BMP, folder_ / "wide.bmp");
    Bitmap result =
        Stamp(MakeBitmap(640, 480, 24, kGreen), PictureSettings(folder_ / "wide.bmp", 0, 0, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt(result, 0, 0), kRed);
    EXPECT_EQ(PixelAt(result, 638, 29), kRed);
    EXPECT_EQ(PixelAt(result, 639, 29), kBlue);
    EXPECT_EQ(PixelAt(result, 639, 30), kGreen);

    // At the bottom-right anchor the cut watermark still starts at the left edge.
    Bitmap anchored =
        Stamp(MakeBitmap(640, 480, 24, kGreen), PictureSettings(folder_ / "wide.bmp", 8, 0, 0));
    // After the cut the watermark is 640 wide, so the bottom-right anchor gives x = 640 - 640 - 0
    // = 0 and y = 480 - 30 = 450.
    EXPECT_EQ(PixelAt(anchored, 0, 450), kRed);
    EXPECT_EQ(PixelAt(anchored, 639, 479), kBlue);
}

// Covers an offset outside the canvas, a missing file, non-picture bytes and a TGA file, which the
// test expects to be refused.
TEST_F(PictureWatermark, NoWatermarkWhenItCannotBePlacedOrRead) {
    test::WriteFile(folder_ / "not-a-picture.png", "not a picture");
    SavePicture(MakeBitmap(10, 10, 24, kRed), FIF_TARGA, folder_ / "red.tga");
    struct Case {
        const char* name;
        std::string path;
        int x, y;
    } const cases[] = {
        {"negative offset", redPath_, -5, 0},
        {"offset past the edge", redPath_, 700, 0},
        {"missing file", folder_ / "absent.bmp", 0, 0},
        {"not a picture", folder_ / "not-a-picture.png", 0, 0},
        {"unsupported kind", folder_ / "red.tga", 0, 0},
    };
    for (const Case& c : cases) {
        Bitmap result =
            Stamp(MakeBitmap(64, 48, 32, {0, 255, 0, 0}), PictureSettings(c.path, 0, c.x, c.y));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(Bpp(result), 24) << c.name;
        EXPECT_EQ(ChangedBox(result, kGreen).width, 0) << c.name;
    }
}

// Grey is (77 red + 150 green + 29 blue) / 256 rounded down; the opacity scales the
// picture's alpha, which the composite then applies (within one level of rounding).
TEST_F(PictureWatermark, GreyAndOpacity) {
    // Grey: (77 x 200 + 150 x 100 + 29 x 50) / 256 = 31850 / 256 = 124. At opacity 128 that is
    // about 124 x 128 / 255 = 62. The half-clear PNG's alpha 128 gives 200 x 128 / 255 = 100.
    // Opacity 128 halves that alpha to about 64, giving 200 x 64 / 255 = 50.
    SavePicture(MakeBitmap(8, 8, 24, {200, 100, 50}), FIF_PNG, folder_ / "brown.png");
    Bitmap halfClear = MakeBitmap(8, 8, 32, {200, 100, 50, 128});
    SavePicture(halfClear, FIF_PNG, folder_ / "half.png");
    struct Case {
        const char* name;
        const char* file;
        bool grey;
        int opacity;
        Pixel expected;
        int tolerance;
    } const cases[] = {
        {"grey", "brown.png", true, 255, {124, 124, 124}, 0},
        {"colour", "brown.png", false, 255, {200, 100, 50}, 0},
        {"grey half", "brown.png", true, 128, {62, 62, 62}, 1},
        {"invisible", "brown.png", false, 0, {0, 0, 0}, 0},
        {"own alpha", "half.png", false, 255, {100, 50, 25}, 1},
        {"own alpha half", "half.png", false, 128, {50, 25, 12}, 1},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = PictureSettings(folder_ / c.file, 0, 0, 0);
        settings.WatermarkImageGreyscale = c.grey;
        settings.WatermarkImageOpacity = c.opacity;
        // Over a black canvas each channel equals the colour times the effective alpha, so the
        // expected values read off directly.
        Bitmap result = Stamp(MakeBitmap(8, 8, 24, {0, 0, 0}), settings);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(test::Near(PixelAt(result, 4, 4), c.expected, c.tolerance))
            << c.name << ": " << PixelAt(result, 4, 4);
    }
}

// Turning the 100 x 20 watermark by 90 degrees gives a 20 x 100 box. At 45 degrees the enlarged
// corners are transparent, so the canvas at (0,0) stays green while the box grows wider than 20.
TEST_F(PictureWatermark, RotationEnlargesWithTransparentCorners) {
    ConverterSettings settings = PictureSettings(redPath_, 0, 0, 0);
    settings.WatermarkImageRotation = 90;
    Bitmap turned = Stamp(MakeBitmap(200, 200, 24, kGreen), settings);
    const Box box = ChangedBox(turned, kGreen);
    EXPECT_EQ(box.width, 20);
    EXPECT_EQ(box.height, 100);

    settings.WatermarkImageRotation = 45;
    Bitmap tilted = Stamp(MakeBitmap(200, 200, 24, kGreen), settings);
    EXPECT_EQ(PixelAt(tilted, 0, 0), kGreen);
    EXPECT_GT(ChangedBox(tilted, kGreen).width, 20);
}

// --- Text ---------------------------------------------------------------------------------

constexpr Pixel kBack{0, 0, 128};
// Matches WatermarkFontColor FFFFFF, as kBack matches WatermarkBackColor 000080.
constexpr Pixel kInk{255, 255, 255};

// Kind 1 is text. Zero padding, left alignment, position 0 and zero offsets put the block at
// (0,0). Smoothing off keeps every pixel exactly ink or back colour.
ConverterSettings TextSettings(const std::string& text) {
    ConverterSettings settings = Defaults();
    settings.WatermarkDoWatermark = 1;
    settings.WatermarkText = text;
    settings.WatermarkFont = "Arial";
    settings.WatermarkFontSize = 14;
    settings.WatermarkFontStyle = 0;
    settings.WatermarkFontEffect = 0;
    settings.WatermarkFontLeading = 0;
    settings.WatermarkFontColor = "FFFFFF";
    settings.WatermarkBackColor = "000080";
    settings.WatermarkTextOpacity = 255;
    settings.WatermarkBackOpacity = 255;
    settings.WatermarkTextAntialiasing = 0;
    settings.WatermarkTextAlignment = 0;
    settings.WatermarkTextPadding = 0;
    settings.WatermarkTextBoundary = 0;
    settings.WatermarkTextPosition = 0;
    settings.WatermarkTextXOffset = 0;
    settings.WatermarkTextYOffset = 0;
    settings.WatermarkTextRotation = 0;
    return settings;
}

// Measures in raster mode with the face and size TextSettings uses; a failed measure gives a
// default TextSize.
TextSize Measure(const std::string& line) {
    return MeasureText({"Arial", 14}, line, TextMode::Raster).value_or(TextSize{});
}

class TextWatermark : public ::testing::Test {
  protected:
    // Text is drawn through Qt's GUI module, so each text test needs the GUI application.
    void SetUp() override { test::RequireGuiApplication(); }
};

// Arial and Tahoma open across several sizes, styles and effects. An unknown face, an empty face
// and a size of 0 or below do not.
TEST_F(TextWatermark, FontCheckAcceptsArialAndTahomaOnly) {
    struct Case {
        const char* face;
        int size;
        int style;
        int effect;
        bool opens;
    } const cases[] = {
        {"Arial", 14, 0, 0, true},  {"Tahoma", 14, 0, 0, true},         {"Arial", 9, 3, 1, true},
        {"Tahoma", 30, 2, 2, true}, {"NoSuchFontXyz", 14, 0, 0, false}, {"", 14, 0, 0, false},
        {"Arial", 0, 0, 0, false},  {"Arial", -3, 0, 0, false},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = TextSettings("x");
        settings.WatermarkFont = c.face;
        settings.WatermarkFontSize = c.size;
        settings.WatermarkFontStyle = static_cast<int8_t>(c.style);
        settings.WatermarkFontEffect = static_cast<int8_t>(c.effect);
        EXPECT_EQ(CanOpenWatermarkFont(settings), c.opens) << c.face << " " << c.size;
    }
}

// The box is the measured text plus the padding on each side; several lines are as wide as
// the widest and as high as one line plus a line step (height + leading) per break.
TEST_F(TextWatermark, BlockSizeFollowsLinesPaddingAndLeading) {
    // The line break token works in any letter case. With padding 3 and leading 4, two lines give
    // width max + 6 and height 2 x lineHeight + 4 + 6. A trailing break adds an empty third line,
    // so with leading 2 the height is 3 x lineHeight + 2 x 2.
    const TextSize shot = Measure("Shot ");
    const TextSize beach = Measure("beach");
    // Each line is as tall as the taller of the two measures.
    const int lineHeight = std::max(shot.height, beach.height);
    struct Case {
        const char* text;
        int padding;
        int leading;
        int width, height;
    } const cases[] = {
        {"Shot ", 0, 0, shot.width, shot.height},
        {"Shot ", 5, 0, shot.width + 10, shot.height + 10},
        {"Shot %eol%beach", 0, 0, std::max(shot.width, beach.width), 2 * lineHeight},
        {"Shot %EOL%beach", 3, 4, std::max(shot.width, beach.width) + 6, 2 * lineHeight + 4 + 6},
        {"Shot %Eol%beach%eol%", 0, 2, std::max(shot.width, beach.width), 3 * lineHeight + 4},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = TextSettings(c.text);
        settings.WatermarkTextPadding = c.padding;
        settings.WatermarkFontLeading = c.leading;
        Bitmap result = Stamp(MakeBitmap(300, 200, 24, kGreen), settings);
        ASSERT_TRUE(result) << c.text;
        const Box box = ChangedBox(result, kGreen);
        EXPECT_EQ(box.x, 0) << c.text;
        EXPECT_EQ(box.y, 0) << c.text;
        EXPECT_EQ(box.width, c.width) << c.text;
        EXPECT_EQ(box.height, c.height) << c.text;
    }
}

// Ink columns of the rows [top, top + height) of the box: the first and last column that
// differ from the back colour.
std::pair<int, int> InkColumns(const Bitmap& image, int top, int height, int width) {
    // With no ink in the rows, the result stays (width, -1).
    int first = width, last = -1;
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!(PixelAt(image, x, y) == kBack)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// The short second line sits left, centred or right within the block; glyph side bearings
// allow a tolerance of 2 pixels.
TEST_F(TextWatermark, AlignsLinesWithinTheBlock) {
    // The block is as wide as the widest line plus padding on both sides. Left and right alignment
    // sit inside the padding. Centring is taken over the full block width. Alignment 5 puts the
    // line near column 0, ignoring the padding.
    const TextSize wide = Measure("WWWWWW");
    const TextSize narrow = Measure("II");
    const int padding = 4;
    const int canvasWidth = wide.width + 2 * padding;
    struct Case {
        int alignment;
        int lineX;
    } const cases[] = {
        {0, padding},
        {1, static_cast<int>(std::round((canvasWidth - narrow.width) / 2.0f))},
        {2, canvasWidth - narrow.width - padding},
        {5, 0},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = TextSettings("WWWWWW%eol%II");
        settings.WatermarkTextAlignment = static_cast<int8_t>(c.alignment);
        settings.WatermarkTextPadding = padding;
        Bitmap result = Stamp(MakeBitmap(300, 200, 24, kGreen), settings);
        const auto [first, last] =
            InkColumns(result, padding + wide.height, narrow.height, canvasWidth);
        EXPECT_NEAR(first, c.lineX, 2) << c.alignment;
        EXPECT_NEAR(last + 1, c.lineX + narrow.width, 2) << c.alignment;
    }
}

// Without smoothing the text's pixels are exactly the text colour with its opacity over the
// box; with smoothing and no box only the text is stamped, its inner pixels in full colour.
TEST_F(TextWatermark, SmoothingModesAndOpacities) {
    // Every pixel in the measured box must be exactly ink or back, and at least 30 must be ink.
    ConverterSettings raster = TextSettings("Shot");
    Bitmap plain = Stamp(MakeBitmap(100, 40, 24, kGreen), raster);
    int ink = 0;
    const TextSize size = Measure("Shot");
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const Pixel p = PixelAt(plain, x, y);
            ink += p == kInk ? 1 : 0;
            EXPECT_TRUE(p == kInk || p == kBack) << x << "," << y << " " << p;
        }
    }
    EXPECT_GT(ink, 30);

    ConverterSettings smooth = TextSettings("Shot");
    smooth.WatermarkTextAntialiasing = 1;
    smooth.WatermarkBackOpacity = 0;
    Bitmap soft = Stamp(MakeBitmap(100, 40, 24, kGreen), smooth);
    int full = 0, blended = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const Pixel p = PixelAt(soft, x, y);
            // White and green differ only in red and blue, both 0 against 255, so any blend keeps
            // them equal.
            EXPECT_EQ(p.red, p.blue) << x << "," << y;  // only white over green
            full += p == kInk ? 1 : 0;
            blended += (!(p == kInk) && !(p == kGreen)) ? 1 : 0;
        }
    }
    EXPECT_GT(full, 10);
    EXPECT_GT(blended, 10);  // smoothed edges

    // Half-transparent box, invisible text: the whole box is half blue over green.
    smooth.WatermarkBackOpacity = 128;
    smooth.WatermarkTextOpacity = 0;
    Bitmap box = Stamp(MakeBitmap(100, 40, 24, kGreen), smooth);
    // Back alpha 128 over green: blue is 255 x 128 / 255 = 128 x 255 / 255, about 64 after the
    // composite, green 255 x 127 / 255 = 127 and red 0.
    EXPECT_TRUE(test::Near(PixelAt(box, 2, 2), {0, 127, 64}, 1)) << PixelAt(box, 2, 2);
}

// Tokens are expanded before the text is cut into lines; a lone "%" is no token.
TEST_F(TextWatermark, ExpandsFileNameTokens) {
    // Tokens match in any letter case, and %filename% gives "beach", the name without folder or
    // extension. "%filename" has no closing "%", so it is drawn as it stands, and its measured
    // width is expected.
    const TextSize shot = Measure("Shot ");
    const TextSize beach = Measure("beach");
    struct Case {
        const char* text;
        int width, height;
    } const cases[] = {
        {"Shot %eol%%FILENAME%", std::max(shot.width, beach.width), 2 * shot.height},
        {"%filename%", beach.width, beach.height},
        {"50% %filename", Measure("50% %filename").width, shot.height},
    };
    RunState state;
    state.CurrentFile = "/tmp/pictures/beach.pic";
    for (const Case& c : cases) {
        // Calls DrawWatermark itself because Stamp passes an empty RunState with no CurrentFile.
        Bitmap result =
            DrawWatermark(MakeBitmap(300, 200, 24, kGreen), 300, 200, state, TextSettings(c.text));
        const Box box = ChangedBox(result, kGreen);
        EXPECT_EQ(box.width, c.width) << c.text;
        EXPECT_EQ(box.height, c.height) << c.text;
    }
}

TEST_F(TextWatermark, RotationTurnsTheBlock) {
    ConverterSettings settings = TextSettings("Shot");
    settings.WatermarkTextRotation = 90;
    const TextSize size = Measure("Shot");
    Bitmap result = Stamp(MakeBitmap(200, 200, 24, kGreen), settings);
    const Box box = ChangedBox(result, kGreen);
    // At 90 degrees the block's width and height trade places.
    EXPECT_EQ(box.width, size.height);
    EXPECT_EQ(box.height, size.width);
}

TEST_F(TextWatermark, UnknownFontLeavesNoWatermark) {
    ConverterSettings settings = TextSettings("Shot");
    settings.WatermarkFont = "NoSuchFontXyz";
    // As with an unreadable picture, a 32-bit canvas comes back 24-bit with no mark.
    Bitmap result = Stamp(MakeBitmap(100, 40, 32, {0, 255, 0, 255}), settings);
    ASSERT_TRUE(result);
    EXPECT_EQ(Bpp(result), 24);
    EXPECT_EQ(ChangedBox(result, kGreen).width, 0);
}

TEST(DrawWatermark, OffOrUnknownKind) {
    ConverterSettings settings = Defaults();
    settings.WatermarkDoWatermark = 0;
    Bitmap image = MakeBitmap(10, 10, 32);
    FIBITMAP* before = image.get();
    // Gate 0 returns the input pointer untouched.
    EXPECT_EQ(Stamp(std::move(image), settings).get(), before);

    // Kind 3 matches neither text nor picture, yet the 32-bit canvas is still lifted to 24 bits
    // with nothing drawn.
    settings.WatermarkDoWatermark = 3;
    Bitmap other = Stamp(MakeBitmap(10, 10, 32, {0, 255, 0, 255}), settings);
    ASSERT_TRUE(other);
    EXPECT_EQ(Bpp(other), 24);
    EXPECT_EQ(ChangedBox(other, kGreen).width, 0);
}

}  // namespace
}  // namespace tessaro
