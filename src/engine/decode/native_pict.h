// The native PICT decoder as a decoder of the pipeline: a PICT file straight into a FreeImage
// bitmap, in process.
#pragma once

#include <string>

#include "engine/image.h"

namespace tessaro {

enum class NativeOutcome {
    Drawn,          // `image` holds the whole picture
    NotFullyDrawn,  // the picture holds drawing the native decoder leaves to the other decoders
    Refused,        // not a picture, malformed or beyond the decoder's limits
};

struct NativeDecode {
    NativeOutcome outcome = NativeOutcome::Refused;
    Bitmap image;
    std::string reason;  // why it was not drawn
    // What the picture shows otherwise than it asks or left out on purpose (a transfer mode
    // drawn as copy, a stand-in record for readers without QuickTime), on every outcome; ""
    // when nothing.
    std::string notes;
};

// Decodes the PICT file at `path`. A drawn picture comes as a 24-bit bitmap, or as an 8-bit
// grey one when every pixel is grey (as the external converter hands such pictures over), with
// the picture's resolution; an alpha component is not kept, as QuickDraw draws none. A picture
// that draws lines, shapes or text is drawn at `vectorScale` times its resolution.
NativeDecode DecodePictNatively(const std::string& path, double vectorScale = 1.0);

}  // namespace tessaro
