// The text and picture watermark.
#include "engine/steps.h"

namespace tessaro {

Bitmap DrawWatermark(Bitmap image, int, int, const RunState&, const ConverterSettings&) {
    return image;
}

bool CanOpenWatermarkFont(const ConverterSettings&) { return false; }

}  // namespace tessaro
