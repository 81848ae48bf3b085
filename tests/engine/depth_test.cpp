/*
 * Tests PickAutoBpp's choice of output depth for an extension and a loaded depth. It also tests
 * ConvertBitDepth's conversion of a bitmap to the requested or automatically picked depth,
 * checking bits, image type, colour type and the 16-bit red mask. Every input comes from one 40 x
 * 30 colour picture, reduced or widened by FreeImage to the depth a case needs.
 */
#include "engine/save/depth.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro {
namespace {

// A colourful 24-bit picture: every pixel differs in red, green and blue.
Bitmap ColourPicture(int width = 40, int height = 30) {
    // Red x 6 reaches 234, green y x 8 reaches 232, and blue 255 - x x 3 stays above 0, so no
    // channel wraps at these sizes.
    Bitmap image(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(image.get(), y);
        for (int x = 0; x < width; ++x) {
            line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(x * 6);
            line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(y * 8);
            line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(255 - x * 3);
        }
    }
    return image;
}

Bitmap AtDepth(int bpp) {
    Bitmap colour = ColourPicture();
    // 1 bit uses a threshold of 128, and 16 bits use the 5-5-5 layout. Any depth not listed, 24
    // included, returns the 24-bit picture unchanged.
    switch (bpp) {
        case 1:
            return Bitmap(FreeImage_Threshold(colour.get(), 128));
        case 16:
            return Bitmap(FreeImage_ConvertTo16Bits555(colour.get()));
        case 32:
            return Bitmap(FreeImage_ConvertTo32Bits(colour.get()));
        default:
            return colour;
    }
}

struct AutoCase {
    const char* ext;
    int depth;
    int expected;
};

// Worked examples: jpg from 32 has no allowed depth of 32 or more, so it takes the largest, 24;
// from 1, the first allowed depth at least 1 is 8. bmp from 2 gives 4, and pbm from 32 falls back
// to its only depth, 1.
TEST(PickAutoBpp, TakesTheFirstAllowedDepthAtLeastAsLargeElseTheLargest) {
    const AutoCase cases[] = {
        {"jpg", 32, 24}, {"jpg", 1, 8},   {"jpg", 8, 8},   {"tiff", 16, 24}, {"bmp", 16, 16},
        {"bmp", 2, 4},   {"png", 96, 48}, {"exr", 24, 96}, {"pbm", 32, 1},   {"ico", 32, 32},
        {"psd", 24, 32}, {"pcx", 32, 24}, {"jxr", 4, 8},   {"tga", 1, 8},    {"gif", 24, 8},
    };
    for (const AutoCase& c : cases) {
        EXPECT_EQ(PickAutoBpp(c.ext, c.depth), c.expected) << c.ext << " from " << c.depth;
    }
}

struct DepthCase {
    const char* ext;
    int sourceBpp;  // depth of the picture handed in (and SourceBpp for automatic runs)
    int outputBpp;  // 0: automatic
    int expectedBpp;
    FREE_IMAGE_TYPE expectedType;
    FREE_IMAGE_COLOR_TYPE expectedColour;  // checked for palette and grey results
    unsigned expectedRedMask;              // checked for 16-bit results
};

class ConvertBitDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ConvertBitDepthTest, GivesTheDepthAndLayoutOfTheFormat) {
    const DepthCase& c = GetParam();
    RunState state;
    state.OutputExt = c.ext;
    state.OutputBpp = c.outputBpp;
    // An output depth of 0 means automatic. The depth is then taken from SourceBpp, and the
    // resolved depth is written back to state.OutputBpp, which the test checks.
    state.AutoBpp = c.outputBpp == 0;
    state.SourceBpp = c.sourceBpp;
    const Bitmap converted = ConvertBitDepth(AtDepth(c.sourceBpp), state);
    ASSERT_TRUE(converted);
    EXPECT_EQ(state.OutputBpp, c.expectedBpp);
    EXPECT_EQ(Bpp(converted), c.expectedBpp);
    EXPECT_EQ(FreeImage_GetImageType(converted.get()), c.expectedType);
    EXPECT_EQ(Width(converted), 40);
    EXPECT_EQ(Height(converted), 30);
    // Colour type is checked only for 8 bits or fewer, and the mask only at 16, where 5-5-5 and
    // 5-6-5 differ.
    if (c.expectedBpp <= 8) {
        EXPECT_EQ(FreeImage_GetColorType(converted.get()), c.expectedColour);
    }
    if (c.expectedBpp == 16) {
        EXPECT_EQ(FreeImage_GetRedMask(converted.get()), c.expectedRedMask);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertBitDepthTest,
                         ::testing::Values(
                             // 8 bits: greyscale for the JPEG family, a palette elsewhere.
                             DepthCase{"jpg", 24, 8, 8, FIT_BITMAP, FIC_MINISBLACK, 0},
                             DepthCase{"jxr", 32, 8, 8, FIT_BITMAP, FIC_MINISBLACK, 0},
                             DepthCase{"j2k", 24, 8, 8, FIT_BITMAP, FIC_MINISBLACK, 0},
                             DepthCase{"png", 24, 8, 8, FIT_BITMAP, FIC_PALETTE, 0},
                             DepthCase{"gif", 32, 8, 8, FIT_BITMAP, FIC_PALETTE, 0},
                             DepthCase{"tga", 16, 8, 8, FIT_BITMAP, FIC_PALETTE, 0},
                             // 16 bits: 5-5-5 for icons and Targa, 5-6-5 elsewhere.
                             DepthCase{"ico", 24, 16, 16, FIT_BITMAP, FIC_RGB, FI16_555_RED_MASK},
                             DepthCase{"tga", 32, 16, 16, FIT_BITMAP, FIC_RGB, FI16_555_RED_MASK},
                             DepthCase{"bmp", 24, 16, 16, FIT_BITMAP, FIC_RGB, FI16_565_RED_MASK},
                             DepthCase{"jxr", 24, 16, 16, FIT_BITMAP, FIC_RGB, FI16_565_RED_MASK},
                             // Automatic depth from the depth the picture was loaded with.
                             DepthCase{"jpg", 32, 0, 24, FIT_BITMAP, FIC_RGB, 0},
                             DepthCase{"jpg", 1, 0, 8, FIT_BITMAP, FIC_MINISBLACK, 0},
                             DepthCase{"tiff", 16, 0, 24, FIT_BITMAP, FIC_RGB, 0},
                             DepthCase{"psd", 24, 0, 32, FIT_BITMAP, FIC_RGB, 0},
                             // The remaining depths.
                             DepthCase{"pbm", 24, 1, 1, FIT_BITMAP, FIC_MINISBLACK, 0},
                             DepthCase{"bmp", 24, 4, 4, FIT_BITMAP, FIC_PALETTE, 0},
                             DepthCase{"ppm", 24, 48, 48, FIT_RGB16, FIC_RGB, 0},
                             DepthCase{"exr", 24, 96, 96, FIT_RGBF, FIC_RGB, 0},
                             DepthCase{"png", 24, 32, 32, FIT_BITMAP, FIC_RGB, 0},
                             DepthCase{"pcx", 32, 24, 24, FIT_BITMAP, FIC_RGB, 0}));

// A bitmap already at the requested depth comes back as the very same FIBITMAP, with ownership
// moved through, not as a copy.
TEST(ConvertBitDepth, ReturnsABitmapAlreadyAtTheDepthItself) {
    for (int bpp : {1, 24, 32}) {
        Bitmap image = AtDepth(bpp);
        FIBITMAP* original = image.get();
        RunState state;
        state.OutputExt = bpp == 1 ? "pbm" : "png";
        state.OutputBpp = bpp;
        const Bitmap result = ConvertBitDepth(std::move(image), state);
        EXPECT_EQ(result.get(), original) << bpp;
    }
}

// The automatic depth follows SourceBpp, 32, and picks 24 for jpg, so the 8-bit grey bitmap is
// widened back to 24 bits.
TEST(ConvertBitDepth, AutomaticDepthFollowsTheLoadedDepthNotTheCurrentOne) {
    // Loaded as 32 bits, made greyscale by an earlier step: the JPEG is still 24-bit colour.
    RunState state;
    state.OutputExt = "jpg";
    state.AutoBpp = 1;
    state.SourceBpp = 32;
    Bitmap grey(FreeImage_ConvertToGreyscale(ColourPicture().get()));
    const Bitmap result = ConvertBitDepth(std::move(grey), state);
    EXPECT_EQ(state.OutputBpp, 24);
    EXPECT_EQ(Bpp(result), 24);
}

// Depth 12 is unsupported and gives no bitmap. A null input gives null, yet the automatic depth is
// still resolved: png from 24 gives 24.
TEST(ConvertBitDepth, UnknownDepthFailsAndANullBitmapPassesThrough) {
    RunState state;
    state.OutputExt = "png";
    state.OutputBpp = 12;
    EXPECT_FALSE(ConvertBitDepth(ColourPicture(), state));

    state.AutoBpp = 1;
    state.SourceBpp = 24;
    EXPECT_FALSE(ConvertBitDepth(nullptr, state));
    EXPECT_EQ(state.OutputBpp, 24);  // resolved all the same
}

}  // namespace
}  // namespace tessaro
