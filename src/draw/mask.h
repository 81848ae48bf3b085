// Coverage masks: which pixels of a box a shape or a line of text covers, one bit deep (a pixel
// is covered when its centre is inside). Callers composite the coverage themselves, so no
// colour is involved here. Shapes are filled by the program's own scanline code
// (shape_mask.cpp) and text is drawn with FreeType and fontconfig (text_mask.cpp): nothing here
// needs Qt or an application object, and every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw/canvas.h"

namespace tessaro {

// A box of pixels left <= x < left + width, top <= y < top + height; one byte per pixel, row
// after row, 1 where covered and 0 elsewhere.
struct CoverageMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> covered;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// One piece of a shape, in pixel coordinates (x to the right, y downwards, pixel (x, y) has its
// centre at (x + 0.5, y + 0.5)).
struct MaskShape {
    enum class Kind : uint8_t { Polygon, Ellipse, RoundedRect, Pie };
    Kind kind = Kind::Polygon;
    std::vector<CanvasPoint> points;             // Polygon: closed through its points
    double x = 0, y = 0, width = 0, height = 0;  // the bounding box of the other kinds
    double cornerWidth = 0, cornerHeight = 0;    // RoundedRect: the corner oval's size
    // Pie: the wedge of the ellipse from `startAngle` through `spanAngle` degrees; 0 is three
    // o'clock, positive angles turn counter-clockwise, and for an ellipse that is not a circle
    // an angle is the parameter of the ellipse (cos t * width / 2, -sin t * height / 2).
    double startAngle = 0, spanAngle = 0;
};

// How overlapping pieces combine: EvenOdd covers what an odd number of pieces cover (an inner
// ellipse cuts a hole); NonZero covers what any piece covers when all pieces turn the same way.
enum class MaskFill : uint8_t { EvenOdd, NonZero };

// The coverage of `shapes` inside `box` (left, top, width, height of the pixels wanted). Empty
// when the box is empty or the memory is not there.
CoverageMask ShapeMask(std::span<const MaskShape> shapes, MaskFill fill, int left, int top,
                       int width, int height);

// A face to draw text with: an installed family (see ResolveFontFace), its size in pixels,
// a horizontal and vertical stretch of the glyphs, styles, and whether edges are smoothed
// (smoothed glyphs are cut at half coverage, so the mask stays one bit deep).
struct TextFace {
    std::string family;
    double pixelSize = 12;
    double scaleX = 1;
    double scaleY = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool smooth = false;
};

struct TextMetrics {
    double advance = 0;  // pen movement along the baseline, stretch included
    double ascent = 0;
    double descent = 0;
};

// Metrics of `text` (UTF-8) in `face`; empty when the family cannot be opened.
std::optional<TextMetrics> MeasureTextFace(const TextFace& face, std::string_view text);

// The coverage of `text` (UTF-8) drawn with its baseline starting at (x, y), turned by
// `angle` degrees clockwise about that point, inside the box (left, top, width, height).
// Empty when the family cannot be opened.
std::optional<CoverageMask> TextMask(const TextFace& face, std::string_view text, double x,
                                     double y, double angle, int left, int top, int width,
                                     int height);

}  // namespace tessaro
