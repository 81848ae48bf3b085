/*
 * Exercises the per-image steps on small FreeImage bitmaps built by the fixtures: hex colour
 * parsing, rotation, resizing, flipping, colour adjustment, greyscale, threshold and dither. Each
 * test starts from Defaults(), switches on one step's gate and overrides its settings. It then
 * hands the Bitmap over by move and checks size, depth and pixels. Comparing the returned FIBITMAP
 * pointer with the input's tells whether the step returned the input untouched, worked on it in
 * place or built a new image.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/settings.h"
#include "bitmap_fixtures.h"
#include "engine/steps/steps.h"

namespace tessaro {
namespace {

using test::MakeBitmap;
using test::Pixel;
using test::PixelAt;

// Command-line defaults give each case the same starting settings before its own overrides.
ConverterSettings Defaults() {
    ConverterSettings settings;
    ApplyDefaults(settings, /*commandLine=*/true);
    return settings;
}

// Only a length other than six yields black outright. The cases show that inside six digits a bad
// character does not reject the colour: "1G" reads as 1 and "GG" as 0.
TEST(ParseHexColor, ReadsSixDigitsRedFirstAndTreatsOtherLengthsAsBlack) {
    struct Case {
        const char* text;
        Colour expected;
    } const cases[] = {
        {"FF8000", {255, 128, 0}}, {"ff8000", {255, 128, 0}},
        {"0A0b0C", {10, 11, 12}},  {"FFF", {0, 0, 0}},
        {"", {0, 0, 0}},           {"FF80001", {0, 0, 0}},
        {"GG0000", {0, 0, 0}},     {"1G2233", {1, 0x22, 0x33}},
    };
    for (const Case& c : cases) {
        const Colour got = ParseHexColor(c.text);
        EXPECT_EQ(got, c.expected)
            << c.text << " gave " << int(got.red) << "," << int(got.green) << "," << int(got.blue);
    }
}

// With ImageRotationType 0, angles 90 and 270 swap 640 x 480 to 480 x 640 and 180 keeps the size.
// The angles 0, 360 and -90 return the very same bitmap.
TEST(RotateImage, RotatesOnlyForAnglesBetweenZeroAnd360) {
    struct Case {
        int angle;
        int width, height;
        bool rotated;
    } const cases[] = {
        {90, 480, 640, true}, {270, 480, 640, true},  {180, 640, 480, true},
        {0, 640, 480, false}, {360, 640, 480, false}, {-90, 640, 480, false},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = Defaults();
        settings.DoImageRotation = 1;
        settings.ImageRotationType = 0;
        settings.ImageRotation = c.angle;
        Bitmap image = MakeBitmap(640, 480, 24);
        FIBITMAP* before = image.get();
        Bitmap result = RotateImage(std::move(image), settings);
        ASSERT_TRUE(result) << c.angle;
        EXPECT_EQ(Width(result), c.width) << c.angle;
        EXPECT_EQ(Height(result), c.height) << c.angle;
        // A new FIBITMAP is the only sign that 180 degrees rotated, since the size stays the same.
        EXPECT_EQ(result.get() != before, c.rotated) << c.angle;
    }
}

// With the gate at 0 the angle is ignored and the input pointer comes back.
TEST(RotateImage, SwitchedOffLeavesTheImageAlone) {
    ConverterSettings settings = Defaults();
    settings.DoImageRotation = 0;
    settings.ImageRotation = 90;
    Bitmap image = MakeBitmap(64, 48, 24);
    FIBITMAP* before = image.get();
    EXPECT_EQ(RotateImage(std::move(image), settings).get(), before);
}

// At 45 degrees the canvas grows past 40 wide, and the corners fall outside the turned picture. A
// 24-bit image fills them with ImageRotationBackColor (red here). A 32-bit image leaves them with
// alpha 0. The centre keeps the source's blue.
TEST(RotateImage, FreeAngleFillsCornersWithBackColourOrTransparency) {
    ConverterSettings settings = Defaults();
    settings.DoImageRotation = 1;
    settings.ImageRotationType = 0;
    settings.ImageRotation = 45;
    settings.ImageRotationBackColor = "FF0000";

    Bitmap rgb = RotateImage(MakeBitmap(40, 30, 24, {0, 0, 255}), settings);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(Bpp(rgb), 24);
    EXPECT_GT(Width(rgb), 40);
    EXPECT_EQ(PixelAt(rgb, 0, 0), (Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(rgb, Width(rgb) - 1, Height(rgb) - 1), (Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(rgb, Width(rgb) / 2, Height(rgb) / 2), (Pixel{0, 0, 255}));

    Bitmap rgba = RotateImage(MakeBitmap(40, 30, 32, {0, 0, 255, 255}), settings);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(Bpp(rgba), 32);
    EXPECT_EQ(PixelAt(rgba, 0, 0).alpha, 0);
    EXPECT_EQ(PixelAt(rgba, Width(rgba) / 2, Height(rgba) / 2), (Pixel{0, 0, 255, 255}));
}

TEST(RotateImage, LowDepthsAreRotatedAsTwentyFourBitsAndAdvancedKeepsTheSize) {
    ConverterSettings settings = Defaults();
    settings.DoImageRotation = 1;
    settings.ImageRotation = 30;
    settings.ImageRotationType = 0;
    // An 8-bit and a 1-bit source both come back at 24 bits. Rotation type 1 keeps the 20 x 10
    // size even at 30 degrees.
    Bitmap grey(FreeImage_Allocate(20, 10, 8));
    Bitmap rotated = RotateImage(std::move(grey), settings);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(Bpp(rotated), 24);

    settings.ImageRotationType = 1;
    Bitmap advanced = RotateImage(MakeBitmap(20, 10, 24), settings);
    ASSERT_TRUE(advanced);
    EXPECT_EQ(Width(advanced), 20);
    EXPECT_EQ(Height(advanced), 10);

    // With an unrecognised rotation type the width stays at 20, yet the 1-bit source is still
    // lifted to 24 bits.
    settings.ImageRotationType = 7;
    Bitmap mono(FreeImage_Allocate(20, 10, 1));
    Bitmap unrotated = RotateImage(std::move(mono), settings);
    ASSERT_TRUE(unrotated);
    EXPECT_EQ(Bpp(unrotated), 24);
    EXPECT_EQ(Width(unrotated), 20);
}

TEST(ResizeImage, TargetsRoundingAndProportions) {
    struct Case {
        const char* name;
        int width, height;  // source
        int targetWidth, widthUnit, targetHeight, heightUnit;
        bool keepAspect;
        int resizeType;
        int expectedWidth, expectedHeight;
        bool changed;
    } const cases[] = {
        // 100.5 % goes to the even 100; then 150 / (300 / 201) = 100.5 rounds away to 101.
        {"percent keep landscape", 300, 201, 50, 1, 50, 1, true, 0, 150, 101, true},
        {"percent keep portrait", 201, 300, 50, 1, 50, 1, true, 0, 101, 150, true},
        {"percent ties to even", 300, 201, 50, 1, 50, 1, false, 0, 150, 100, true},
        {"percent ties to even up", 300, 203, 50, 1, 50, 1, false, 0, 150, 102, true},
        {"large images skips smaller", 640, 480, 800, 0, 600, 0, false, 1, 640, 480, false},
        {"large images one side bigger", 1024, 480, 800, 0, 600, 0, false, 1, 800, 600, true},
        {"all images enlarges", 640, 480, 800, 0, 600, 0, false, 0, 800, 600, true},
        {"square keeps width", 500, 500, 200, 0, 100, 0, true, 0, 200, 200, true},
        {"same size", 640, 480, 640, 0, 480, 0, false, 0, 640, 480, false},
        {"zero target", 640, 480, 0, 0, 480, 0, false, 0, 640, 480, false},
        {"unknown unit", 640, 480, 50, 2, 50, 0, false, 0, 640, 480, false},
        {"thin picture keeps one row", 1000, 2, 10, 0, 10, 0, true, 0, 10, 1, true},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = Defaults();
        settings.DoImageResize = 1;
        settings.ImageWidth = c.targetWidth;
        settings.ImageWidthUnit = static_cast<int8_t>(c.widthUnit);
        settings.ImageHeight = c.targetHeight;
        settings.ImageHeightUnit = static_cast<int8_t>(c.heightUnit);
        settings.KeepAspectRatio = c.keepAspect;
        settings.ImageResizeType = static_cast<int8_t>(c.resizeType);
        Bitmap image = MakeBitmap(c.width, c.height, 24);
        FIBITMAP* before = image.get();
        // The source size is passed separately from the bitmap; the cases pass the bitmap's own
        // size.
        Bitmap result = ResizeImage(std::move(image), c.width, c.height, settings);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(Width(result), c.expectedWidth) << c.name;
        EXPECT_EQ(Height(result), c.expectedHeight) << c.name;
        // Every case that keeps the size, or is refused, returns the input pointer.
        EXPECT_EQ(result.get() != before, c.changed) << c.name;
    }
}

// Flipping both ways moves pixel (0,0) to (1,1) and reuses the same FIBITMAP.
TEST(FlipImage, MirrorsInPlace) {
    ConverterSettings settings = Defaults();
    settings.DoImageFlipHorizontal = 1;
    settings.DoImageFlipVertical = 1;
    Bitmap image = MakeBitmap(2, 2, 24);
    test::SetPixel(image, 0, 0, {255, 0, 0});
    FIBITMAP* before = image.get();
    Bitmap result = FlipImage(std::move(image), settings);
    EXPECT_EQ(result.get(), before);
    EXPECT_EQ(PixelAt(result, 1, 1), (Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(result, 0, 0), (Pixel{0, 0, 0}));
}

// Brightness 0, contrast 0 and gamma 1 are neutral, so only inversion acts: each channel becomes
// 255 - v, and 10, 20, 30 become 245, 235, 225. A 1-bit source is lifted to 24 bits.
TEST(AdjustImageColors, InvertsAndLiftsLowDepthsToTwentyFourBits) {
    ConverterSettings settings = Defaults();
    settings.DoImageColorCorrection = 1;
    settings.ImageBrightness = 0;
    settings.ImageContrast = 0;
    settings.ImageGamma = 1.0f;
    settings.ImageInvert = 1;
    Bitmap result = AdjustImageColors(MakeBitmap(3, 3, 24, {10, 20, 30}), settings);
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt(result, 1, 1), (Pixel{245, 235, 225}));

    Bitmap mono = AdjustImageColors(Bitmap(FreeImage_Allocate(8, 8, 1)), settings);
    ASSERT_TRUE(mono);
    EXPECT_EQ(Bpp(mono), 24);
}

// Each step's gate and the depth it leaves; a null image passes through every step.
TEST(Steps, DepthsAfterGreyscaleThresholdAndDither) {
    using Step = std::function<Bitmap(Bitmap, const ConverterSettings&)>;
    // Each case names its step's gate as a pointer to an int8_t member, so one loop can switch the
    // right flag on and off.
    struct Case {
        const char* name;
        Step step;
        int8_t ConverterSettings::*gate;
        int sourceBpp;
        int expectedBpp;
    } const cases[] = {
        {"greyscale", MakeGreyscale, &ConverterSettings::DoImageGreyscale, 24, 8},
        {"greyscale 48", MakeGreyscale, &ConverterSettings::DoImageGreyscale, 48, 8},
        {"threshold", ApplyThreshold, &ConverterSettings::DoImageThreshold, 32, 1},
        {"threshold 48", ApplyThreshold, &ConverterSettings::DoImageThreshold, 48, 1},
        {"threshold 1", ApplyThreshold, &ConverterSettings::DoImageThreshold, 1, 1},
        {"dither", ApplyDither, &ConverterSettings::DoImageDither, 24, 1},
        {"dither 48", ApplyDither, &ConverterSettings::DoImageDither, 48, 1},
    };
    for (const Case& c : cases) {
        ConverterSettings settings = Defaults();
        settings.*c.gate = 1;
        // Threshold level and dither algorithm are set for every case; only the step that reads
        // them uses them.
        settings.ImageThreshold = 128;
        settings.ImageDitherAlgorithm = 3;
        // A 48-bit source needs FreeImage_AllocateT with FIT_RGB16, because FreeImage_Allocate
        // makes standard palette or RGB bitmaps.
        Bitmap image(c.sourceBpp == 48 ? FreeImage_AllocateT(FIT_RGB16, 16, 16)
                                       : FreeImage_Allocate(16, 16, c.sourceBpp));
        Bitmap result = c.step(std::move(image), settings);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(Bpp(result), c.expectedBpp) << c.name;
        // A null Bitmap passed in yields a null Bitmap out.
        EXPECT_FALSE(c.step(Bitmap(), settings)) << c.name;

        // With the gate cleared, the step must return the input pointer unchanged.
        settings.*c.gate = 0;
        Bitmap untouched = MakeBitmap(4, 4, 24);
        FIBITMAP* before = untouched.get();
        EXPECT_EQ(c.step(std::move(untouched), settings).get(), before) << c.name;
    }
}

// At level 100, grey 90 becomes palette index 0 and grey 110 becomes index 1.
TEST(ApplyThreshold, SplitsAtTheLevel) {
    ConverterSettings settings = Defaults();
    settings.DoImageThreshold = 1;
    settings.ImageThreshold = 100;
    Bitmap image = MakeBitmap(2, 1, 24, {90, 90, 90});
    test::SetPixel(image, 1, 0, {110, 110, 110});
    Bitmap result = ApplyThreshold(std::move(image), settings);
    ASSERT_TRUE(result);
    // Both start at 9, so a FreeImage_GetPixelIndex read that fails leaves a value that cannot
    // pass as 0 or 1.
    BYTE dark = 9, light = 9;
    FreeImage_GetPixelIndex(result.get(), 0, 0, &dark);
    FreeImage_GetPixelIndex(result.get(), 1, 0, &light);
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(light, 1);
}

}  // namespace
}  // namespace tessaro
