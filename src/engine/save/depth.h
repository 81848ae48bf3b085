// Bringing the finished bitmap to the bit depth of the output format.
#pragma once

#include <string_view>

#include "app/run_state.h"
#include "engine/image.h"

namespace tessaro {

// The first allowed depth of `ext` that is >= `depth`, else the largest allowed one.
int PickAutoBpp(std::string_view ext, int depth);

// Resolves state.OutputBpp from SourceBpp when AutoBpp is set, then converts the bitmap to
// it. Returns the bitmap unchanged when it already has that depth; null on failure.
Bitmap ConvertBitDepth(Bitmap image, RunState& state);

}  // namespace tessaro
