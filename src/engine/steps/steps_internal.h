// Small helpers shared by the step implementations; not part of the engine's interface.
#pragma once

#include "engine/image.h"

namespace tessaro {

// The image as a 24-bit bitmap: the image itself when it already has 24 bits, else a
// converted copy (the original is released). Null when the conversion fails.
inline Bitmap ConvertTo24Bits(Bitmap image) {
    if (!image || FreeImage_GetBPP(image.get()) == 24) {
        return image;
    }
    return Bitmap(FreeImage_ConvertTo24Bits(image.get()));
}

}  // namespace tessaro
