// The solid frame: four independently sized and coloured sides over the image's edges, with
// mitred corners, at one opacity.
#include <array>

#include "app/codes.h"
#include "engine/steps/canvas_bitmap.h"
#include "engine/steps/steps.h"
#include "engine/steps/steps_internal.h"

namespace tessaro {
namespace {

Rgba Opaque(const std::string& text) {
    const Colour colour = ParseHexColor(text);
    return {colour.red, colour.green, colour.blue, 255};
}

// Paints the frame, opaque, on a transparent layer of the image's size. The four corner
// squares go first and the four trapezoids over them: where two trapezoids meet on a mitre
// line their smoothed edges blend with a square of one of the two colours, never with the
// transparent layer, so no image colour shows through the seam.
bool PaintFrame(Canvas& layer, const ConverterSettings& settings) {
    const double w = CanvasWidth(layer);
    const double h = CanvasHeight(layer);
    const double l = settings.FrameSolidLeft;
    const double r = settings.FrameSolidRight;
    const double t = settings.FrameSolidTop;
    const double b = settings.FrameSolidBottom;
    const Rgba left = Opaque(settings.FrameSolidLeftColor);
    const Rgba right = Opaque(settings.FrameSolidRightColor);
    const Rgba top = Opaque(settings.FrameSolidTopColor);
    const Rgba bottom = Opaque(settings.FrameSolidBottomColor);

    struct Shape {
        std::array<CanvasPoint, 4> points;
        Rgba colour;
    };
    const Shape shapes[] = {
        // Corner squares.
        {{{{0, 0}, {l, 0}, {l, t}, {0, t}}}, top},
        {{{{w - r, 0}, {w, 0}, {w, t}, {w - r, t}}}, right},
        {{{{w - r, h - b}, {w, h - b}, {w, h}, {w - r, h}}}, bottom},
        {{{{0, h - b}, {l, h - b}, {l, h}, {0, h}}}, left},
        // Sides.
        {{{{0, 0}, {w, 0}, {w - r, t}, {l, t}}}, top},
        {{{{w, 0}, {w, h}, {w - r, h - b}, {w - r, t}}}, right},
        {{{{w, h}, {0, h}, {l, h - b}, {w - r, h - b}}}, bottom},
        {{{{0, h}, {0, 0}, {l, t}, {l, h - b}}}, left},
    };
    for (const Shape& shape : shapes) {
        if (!FillPolygon(layer, shape.points, shape.colour)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The frame is laid over the bitmap's own size, which the pipeline also passes in.
Bitmap DrawFrame(Bitmap image, int, int, const ConverterSettings& settings) {
    if (!image || settings.FrameDoFrame == kNoFrame) {
        return image;
    }
    image = ConvertTo24Bits(std::move(image));
    if (!image || settings.FrameDoFrame != kSolidFrame) {
        return image;
    }
    const int width = Width(image);
    const int height = Height(image);
    Canvas layer = CreateCanvas(width, height);
    if (!layer || !PaintFrame(layer, settings)) {
        return image;
    }
    Canvas faded = CreateCanvas(width, height);
    if (!faded) {
        return image;
    }
    DrawCanvas(faded, layer, 0, 0, settings.FrameSolidOpacity);
    layer.reset();
    Bitmap foreground = CanvasToBitmap(faded);
    if (!foreground) {
        return image;
    }
    return Bitmap(FreeImage_Composite(foreground.get(), FALSE, nullptr, image.get()));
}

}  // namespace tessaro
