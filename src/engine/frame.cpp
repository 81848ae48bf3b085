// The solid frame with mitred corners.
#include "engine/steps.h"

namespace tessaro {

Bitmap DrawFrame(Bitmap image, int, int, const ConverterSettings&) { return image; }

}  // namespace tessaro
