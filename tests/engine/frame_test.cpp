#include <gtest/gtest.h>

#include "app/settings.h"
#include "bitmap_fixtures.h"
#include "engine/steps/steps.h"

namespace tessaro {
namespace {

using test::MakeBitmap;
using test::Pixel;
using test::PixelAt;

constexpr Pixel kGreen{0, 255, 0};
constexpr Pixel kRed{255, 0, 0};
constexpr Pixel kBlue{0, 0, 255};

ConverterSettings FrameSettings(int left, int right, int top, int bottom, int opacity = 255) {
    ConverterSettings settings;
    ApplyDefaults(settings, /*commandLine=*/true);
    settings.FrameDoFrame = 1;
    settings.FrameSolidLeft = left;
    settings.FrameSolidRight = right;
    settings.FrameSolidTop = top;
    settings.FrameSolidBottom = bottom;
    settings.FrameSolidLeftColor = "0000FF";
    settings.FrameSolidTopColor = "FF0000";
    settings.FrameSolidRightColor = "FFFF00";
    settings.FrameSolidBottomColor = "00FFFF";
    settings.FrameSolidOpacity = opacity;
    return settings;
}

Bitmap Frame(Bitmap image, const ConverterSettings& settings) {
    const int width = Width(image);
    const int height = Height(image);
    return DrawFrame(std::move(image), width, height, settings);
}

// Any FrameDoFrame but 0 brings the image to 24 bits; only 1 draws. A transparent 32-bit
// pixel keeps its colour and loses its alpha.
TEST(DrawFrame, BringsTheImageToTwentyFourBitsWhateverIsDrawn) {
    struct Case {
        int doFrame;
        int width;  // of every side
        int expectedBpp;
        Pixel band;  // in the top band
    } const cases[] = {
        {0, 5, 32, {0, 255, 0, 0}},
        {1, 0, 24, kGreen},
        {2, 5, 24, kGreen},
        {1, 5, 24, kRed},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = FrameSettings(c.width, c.width, c.width, c.width);
        settings.FrameDoFrame = static_cast<int8_t>(c.doFrame);
        Bitmap result = Frame(MakeBitmap(40, 30, 32, {0, 255, 0, 0}), settings);
        ASSERT_TRUE(result) << c.doFrame;
        EXPECT_EQ(Bpp(result), c.expectedBpp) << c.doFrame;
        EXPECT_EQ(PixelAt(result, 20, 1), c.band) << c.doFrame;
        EXPECT_EQ(PixelAt(result, 20, 15), (c.doFrame == 0 ? Pixel{0, 255, 0, 0} : kGreen));
    }
}

// Left 10 and top 20 on 100 x 50: the bands meet on the line from (0, 0) to (10, 20). Pixels
// clearly on one side of it have that band's colour; pixels the line crosses mix the two
// colours only (the corner square under the sides keeps the image from showing through).
TEST(DrawFrame, MitreLineJoinsTheBandsWithoutGaps) {
    Bitmap result = Frame(MakeBitmap(100, 50, 24, kGreen), FrameSettings(10, 0, 20, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt(result, 50, 10), kRed);
    EXPECT_EQ(PixelAt(result, 99, 0), kRed);
    EXPECT_EQ(PixelAt(result, 99, 19), kRed);
    EXPECT_EQ(PixelAt(result, 50, 20), kGreen);
    EXPECT_EQ(PixelAt(result, 5, 40), kBlue);
    EXPECT_EQ(PixelAt(result, 9, 49), kBlue);
    EXPECT_EQ(PixelAt(result, 10, 25), kGreen);
    EXPECT_EQ(PixelAt(result, 99, 49), kGreen);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Horizontal distance of the pixel's centre from the mitre line x = y / 2.
            const double offset = (x + 0.5) - (y + 0.5) / 2.0;
            const Pixel pixel = PixelAt(result, x, y);
            if (offset > 1.0) {
                EXPECT_EQ(pixel, kRed) << x << "," << y;
            } else if (offset < -1.0) {
                EXPECT_EQ(pixel, kBlue) << x << "," << y;
            } else {
                EXPECT_EQ(pixel.green, 0) << x << "," << y;
                EXPECT_NEAR(pixel.red + pixel.blue, 255, 1) << x << "," << y;
            }
        }
    }
}

TEST(DrawFrame, OpacityScalesTheWholeFrame) {
    struct Case {
        int opacity;
        Pixel band;
        int tolerance;
    } const cases[] = {
        {0, kGreen, 0},
        {255, kRed, 0},
        {128, {128, 127, 0}, 1},
    };
    for (const Case& c : cases) {
        Bitmap result = Frame(MakeBitmap(60, 40, 24, kGreen), FrameSettings(4, 4, 4, 4, c.opacity));
        ASSERT_TRUE(result);
        EXPECT_TRUE(test::Near(PixelAt(result, 30, 1), c.band, c.tolerance))
            << c.opacity << ": " << PixelAt(result, 30, 1);
        EXPECT_EQ(PixelAt(result, 30, 20), kGreen) << c.opacity;
    }
}

TEST(DrawFrame, EachSideHasItsOwnWidthAndColour) {
    Bitmap result = Frame(MakeBitmap(60, 40, 24, kGreen), FrameSettings(3, 5, 7, 9));
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt(result, 2, 20), kBlue);
    EXPECT_EQ(PixelAt(result, 3, 20), kGreen);
    EXPECT_EQ(PixelAt(result, 55, 20), (Pixel{255, 255, 0}));
    EXPECT_EQ(PixelAt(result, 54, 20), kGreen);
    EXPECT_EQ(PixelAt(result, 30, 6), kRed);
    EXPECT_EQ(PixelAt(result, 30, 7), kGreen);
    EXPECT_EQ(PixelAt(result, 30, 31), (Pixel{0, 255, 255}));
    EXPECT_EQ(PixelAt(result, 30, 30), kGreen);
}

}  // namespace
}  // namespace tessaro
