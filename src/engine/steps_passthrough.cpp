// Pass-through steps, until the transform, frame and watermark steps are built.
#include "engine/steps.h"

namespace tessaro {

// Each step returns the bitmap it was given with no pixel changed. The size or position integers
// and the settings are ignored, so a caller gets its input back whatever it passes.
Bitmap RotateImage(Bitmap image, const ConverterSettings&) { return image; }
Bitmap ResizeImage(Bitmap image, int, int, const ConverterSettings&) { return image; }
Bitmap FlipImage(Bitmap image, const ConverterSettings&) { return image; }
Bitmap AdjustImageColors(Bitmap image, const ConverterSettings&) { return image; }
Bitmap MakeGreyscale(Bitmap image, const ConverterSettings&) { return image; }
Bitmap ApplyThreshold(Bitmap image, const ConverterSettings&) { return image; }
Bitmap ApplyDither(Bitmap image, const ConverterSettings&) { return image; }
Bitmap DrawFrame(Bitmap image, int, int, const ConverterSettings&) { return image; }
// The watermark step also ignores the run state, so the picture comes back as it went in.
Bitmap DrawWatermark(Bitmap image, int, int, const RunState&, const ConverterSettings&) {
    return image;
}

}  // namespace tessaro
