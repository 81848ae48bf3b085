// The optional image steps of the conversion, in pipeline order. Each takes the current
// bitmap and returns the one to continue with: a step that builds a new bitmap releases the
// one it was given; a step that is switched off returns its argument; a null bitmap passes
// through unchanged.
#pragma once

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/image.h"

namespace tessaro {

Bitmap RotateImage(Bitmap image, const ConverterSettings& settings);
Bitmap ResizeImage(Bitmap image, int width, int height, const ConverterSettings& settings);
Bitmap FlipImage(Bitmap image, const ConverterSettings& settings);
Bitmap AdjustImageColors(Bitmap image, const ConverterSettings& settings);
Bitmap MakeGreyscale(Bitmap image, const ConverterSettings& settings);
Bitmap ApplyThreshold(Bitmap image, const ConverterSettings& settings);
Bitmap ApplyDither(Bitmap image, const ConverterSettings& settings);
Bitmap DrawFrame(Bitmap image, int width, int height, const ConverterSettings& settings);
Bitmap DrawWatermark(Bitmap image, int width, int height, const RunState& state,
                     const ConverterSettings& settings);

}  // namespace tessaro
