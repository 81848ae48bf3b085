// The hand-over of a finished canvas to the engine's bitmaps.
#pragma once

#include "draw/canvas.h"
#include "engine/image.h"

namespace tessaro {

// A 32-bit FreeImage bitmap with alpha holding exactly the canvas's pixels; null on failure.
Bitmap CanvasToBitmap(const Canvas& canvas);

}  // namespace tessaro
