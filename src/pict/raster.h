// Draws a parsed picture onto a canvas at the picture's native resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pict/budget.h"
#include "pict/picture.h"

namespace tessaro::pict {

// Pixels top row first, four bytes each in the order blue, green, red, alpha.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    bool alphaUsed = false;  // some pixel is not fully opaque
};

enum class DrawOutcome {
    Drawn,          // every item was drawn
    NotFullyDrawn,  // an item this decoder cannot draw yet; `reason` names it
    Failed,         // damaged pixel data or a spent budget; `reason` says which
};

// Draws `picture` onto a white canvas of its size. On any outcome but Drawn the canvas is to
// be thrown away.
DrawOutcome Rasterise(const Picture& picture, Budget& budget, Canvas& canvas, std::string& reason);

}  // namespace tessaro::pict
