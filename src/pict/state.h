// The QuickDraw drawing state the rasteriser keeps while it plays a display list back. Pen,
// pattern and text state join it when vector drawing is added.
#pragma once

#include <optional>

#include "pict/geometry.h"
#include "pict/region.h"

namespace tessaro::pict {

struct DrawState {
    std::optional<Region> clip;  // canvas coordinates; none means the whole canvas
    Rgba foreground = kBlack;
    Rgba background = kWhite;
};

}  // namespace tessaro::pict
