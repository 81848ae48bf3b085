/*
 * Checks that CanvasToBitmap gives a 32-bit bitmap the size of the canvas, with every channel
 * copied exactly and canvas row 0 as the bitmap's top row. It also checks that no canvas gives no
 * bitmap. PixelAt counts y from the top, even though FreeImage stores rows bottom-up.
 */
#include "engine/steps/canvas_bitmap.h"

#include <gtest/gtest.h>

#include "bitmap_fixtures.h"

namespace tessaro {
namespace {

using test::Pixel;
using test::PixelAt;

TEST(CanvasBitmap, HandsOverEveryChannelExactlyAndTopRowFirst) {
    Canvas canvas = CreateCanvas(5, 3);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(CanvasPixel(canvas, 4, 2), (Rgba{0, 0, 0, 0}));
    FillCanvas(canvas, {200, 100, 50, 3});
    const CanvasPoint topRow[] = {{0, 0}, {5, 0}, {5, 1}, {0, 1}};
    ASSERT_TRUE(FillPolygon(canvas, topRow, {1, 2, 254, 255}));

    Bitmap bitmap = CanvasToBitmap(canvas);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Bpp(bitmap), 32);
    EXPECT_EQ(Width(bitmap), 5);
    EXPECT_EQ(Height(bitmap), 3);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), (Pixel{1, 2, 254, 255}));
    // Row 1 keeps the fill, so the polygon reached row 0 only, and alpha 3 passes through
    // unchanged.
    EXPECT_EQ(PixelAt(bitmap, 2, 1), (Pixel{200, 100, 50, 3}));
    EXPECT_EQ(PixelAt(bitmap, 4, 2), (Pixel{200, 100, 50, 3}));
}

TEST(CanvasBitmap, NoCanvasGivesNoBitmap) { EXPECT_FALSE(CanvasToBitmap(nullptr)); }

}  // namespace
}  // namespace tessaro
