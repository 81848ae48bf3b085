/*
 * Exercises the drawing canvas from the outside: creating it and refusing empty sizes, the byte
 * layout of the rows it hands out, drawing one canvas onto another at a constant opacity,
 * resolving font face names, and measuring and drawing text in raster and vector modes, including
 * from a second thread. Tests that touch fonts for real first call test::RequireGuiApplication, so
 * they run with a GUI application in place.
 */
#include "draw/canvas.h"

#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <vector>

#include "draw/fonts.h"
#include "gui_fixture.h"

namespace tessaro {
namespace {

// A 5 x 3 canvas has rows of 5 pixels x 4 bytes = 20 bytes, so pixel x starts at byte 4 x.
TEST(Canvas, RowsHoldEveryChannelExactlyTopRowFirst) {
    Canvas canvas = CreateCanvas(5, 3);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(CanvasPixel(canvas, 4, 2), (Rgba{0, 0, 0, 0}));
    FillCanvas(canvas, {200, 100, 50, 3});
    // This rectangle runs from y 0 to y 1, so it covers only row 0; row 2 keeps the fill colour.
    const CanvasPoint topRow[] = {{0, 0}, {5, 0}, {5, 1}, {0, 1}};
    ASSERT_TRUE(FillPolygon(canvas, topRow, {1, 2, 254, 255}));

    // Blue, green, red, alpha bytes, straight alpha.
    const std::span<const uint8_t> top = CanvasRow(canvas, 0);
    ASSERT_EQ(top.size(), 20u);
    // Pixel 2 starts at byte 2 x 4 = 8, and the polygon colour {1, 2, 254, 255} comes back with
    // its first and third channels swapped.
    EXPECT_EQ(std::vector<uint8_t>(top.begin() + 8, top.begin() + 12),
              (std::vector<uint8_t>{254, 2, 1, 255}));
    const std::span<const uint8_t> bottom = CanvasRow(canvas, 2);
    // Bytes 16 to the end are the last pixel, x = 4, and its alpha of 3 leaves the colour bytes
    // unscaled.
    EXPECT_EQ(std::vector<uint8_t>(bottom.begin() + 16, bottom.end()),
              (std::vector<uint8_t>{50, 100, 200, 3}));
    // A row index past the last row, or no canvas at all, gives an empty span instead of failing.
    EXPECT_TRUE(CanvasRow(canvas, 3).empty());
    EXPECT_TRUE(CanvasRow(nullptr, 0).empty());
}

// A zero or negative width or height gives a canvas that tests false.
TEST(Canvas, RefusesEmptySizes) {
    EXPECT_FALSE(CreateCanvas(0, 5));
    EXPECT_FALSE(CreateCanvas(5, -1));
}

TEST(Canvas, DrawsWithConstantOpacity) {
    struct Case {
        int opacity;
        Rgba under;
        Rgba expected;
    } const cases[] = {
        {255, {0, 0, 0, 0}, {255, 0, 0, 255}},   {128, {0, 0, 0, 0}, {255, 0, 0, 128}},
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}},         {128, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {0, {0, 0, 255, 255}, {0, 0, 255, 255}}, {255, {0, 0, 255, 255}, {255, 0, 0, 255}},
    };
    // Worked example for opacity 128 over opaque blue: red becomes about 255 x 128 / 255 = 128 and
    // blue 255 x 127 / 255 = 127. Over a transparent target, only the alpha takes the opacity and
    // the colour stays full red. Opacity 0 leaves the target as it was.
    for (const Case& c : cases) {
        Canvas source = CreateCanvas(2, 2);
        FillCanvas(source, {255, 0, 0, 255});
        Canvas target = CreateCanvas(2, 2);
        FillCanvas(target, c.under);
        DrawCanvas(target, source, 0, 0, c.opacity);
        EXPECT_EQ(CanvasPixel(target, 1, 1), c.expected) << c.opacity;
    }
}

// A face resolves either to an installed family or through an alias table, ignoring letter case
// and spaces, as the lower-case and joined spellings show. Unknown names and the empty name give
// no value.
TEST(Fonts, ResolveInstalledFamiliesAndKnownAliasesOnly) {
    struct Case {
        const char* face;
        const char* family;  // nullptr: does not resolve
    } const cases[] = {
        {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"Tahoma", "DejaVu Sans"},
        {"Liberation Sans", "Liberation Sans"},
        {"liberationsans", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"NoSuchFontXyz", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> family = ResolveFontFace(c.face);
        if (c.family == nullptr) {
            EXPECT_FALSE(family) << c.face << " gave " << family.value_or("");
        } else {
            EXPECT_EQ(family.value_or("(none)"), c.family) << c.face;
        }
    }
}

// Raster text has no blended edge pixels: every pixel is either exactly the text colour or still
// exactly the fill colour, and more than 30 pixels must be inked.
TEST(Fonts, RasterTextWritesOnlyTheTextColour) {
    test::RequireGuiApplication();
    const FontSpec font{"Arial", 14};
    const std::optional<TextSize> size = MeasureText(font, "Shot", TextMode::Raster);
    ASSERT_TRUE(size);
    EXPECT_GT(size->width, 20);
    EXPECT_GT(size->height, 15);

    Canvas canvas = CreateCanvas(size->width, size->height);
    FillCanvas(canvas, {1, 2, 3, 4});
    ASSERT_TRUE(DrawText(canvas, font, 0, 0, "Shot", {10, 20, 30, 200}, TextMode::Raster));
    int inked = 0;
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x) {
            const Rgba pixel = CanvasPixel(canvas, x, y);
            if (pixel == Rgba{10, 20, 30, 200}) {
                ++inked;
            } else {
                EXPECT_EQ(pixel, (Rgba{1, 2, 3, 4})) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inked, 30);
}

// Doubling the point size must double the measured width to within 2 pixels. An unknown face or a
// size of 0 gives no measurement, and drawing with an unknown face reports failure.
TEST(Fonts, SizesFollowPointsAndAnUnknownFaceDoesNotOpen) {
    test::RequireGuiApplication();
    const std::optional<TextSize> small = MeasureText({"Arial", 10}, "Shot", TextMode::Vector);
    const std::optional<TextSize> large = MeasureText({"Arial", 20}, "Shot", TextMode::Vector);
    ASSERT_TRUE(small && large);
    EXPECT_NEAR(large->width, 2 * small->width, 2);
    EXPECT_FALSE(MeasureText({"NoSuchFontXyz", 10}, "Shot", TextMode::Raster));
    EXPECT_FALSE(MeasureText({"Arial", 0}, "Shot", TextMode::Raster));
    Canvas canvas = CreateCanvas(10, 10);
    EXPECT_FALSE(DrawText(canvas, {"NoSuchFontXyz", 10}, 0, 0, "x", {}, TextMode::Vector));
}

// The conversion draws on the worker thread; text there must measure and draw as on the
// main thread.
TEST(Fonts, WorkOnAWorkerThread) {
    test::RequireGuiApplication();
    const FontSpec font{"Tahoma", 12, true, false, true, false};
    const std::optional<TextSize> here = MeasureText(font, "Shot", TextMode::Raster);
    std::optional<TextSize> there;
    bool drawn = false;
    // The worker writes `there` and `drawn` by reference; the main thread reads them only after
    // join, so the two never race.
    std::thread worker([&] {
        there = MeasureText(font, "Shot", TextMode::Raster);
        Canvas canvas = CreateCanvas(80, 30);
        drawn = DrawText(canvas, font, 0, 0, "Shot", {255, 255, 255, 255}, TextMode::Vector);
    });
    worker.join();
    ASSERT_TRUE(here && there);
    EXPECT_EQ(here->width, there->width);
    EXPECT_EQ(here->height, there->height);
    EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace tessaro
