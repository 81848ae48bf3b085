// Draws a parsed picture onto a canvas at the picture's native resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pict/budget.h"
#include "pict/picture.h"

namespace tessaro::pict {

// Where the rasteriser draws: row y (0 = top) starts at first + y * stride; each pixel is
// blue, green, red and, with four bytes per pixel, alpha.
struct Canvas {
    int width = 0;
    int height = 0;
    uint8_t* first = nullptr;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 4;   // 3 or 4
    bool alphaUsed = false;  // some pixel drawn is not fully opaque
    bool touched = false;    // some drawing operation reached a pixel
    std::string notes;       // what was drawn otherwise than asked (an unknown transfer mode)
};

enum class DrawOutcome {
    Drawn,          // every item was drawn
    NotFullyDrawn,  // an item this decoder cannot draw yet; `reason` names it
    Failed,         // damaged pixel data or a spent budget; `reason` says which
};

// How much larger than its own resolution a picture is drawn: num / den per axis.
struct RasterScale {
    int64_t num = 1;
    int64_t den = 1;
};

// Draws `picture` onto `canvas`, whose memory holds picture.canvasWidth x
// picture.canvasHeight pixels (times `scale`, rounded up), after making it white. On any
// outcome but Drawn the canvas is to be thrown away.
DrawOutcome Rasterise(const Picture& picture, Budget& budget, Canvas& canvas, std::string& reason,
                      RasterScale scale = {});

}  // namespace tessaro::pict
