// The native PICT decoder: a picture file in memory to pixels, in process. The one entry point
// the rest of the program uses.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pict/limits.h"

namespace tessaro::pict {

enum class Outcome {
    Drawn,          // the whole picture was drawn; `image` holds it
    NotFullyDrawn,  // the picture holds drawing this decoder does not do yet (vector shapes,
                    // text, an unlisted codec); another decoder should try it
    Refused,        // not a picture, malformed, truncated, beyond a limit or over budget, or
                    // nothing of it reached a pixel
};

// A decoded picture: its size, its pixels top row first, four bytes per pixel (blue, green,
// red, alpha), rows without padding (unless drawn into a caller's PixelTarget); the resolution
// the picture records (72 dpi unless it says otherwise).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    double xDpi = 72.0;
    double yDpi = 72.0;
    bool hasAlpha = false;  // some pixel is not fully opaque
};

// Memory a caller lends for the picture, so that it is drawn where the caller keeps its
// pixels: row y (0 = top) starts at firstRow + y * stride (a negative stride for memory that
// keeps the bottom row first); each pixel is blue, green, red and, with four bytes per pixel,
// alpha.
struct PixelTarget {
    uint8_t* firstRow = nullptr;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 4;  // 3 or 4
};

// Asked once, with the picture's size, after the picture was read and before it is drawn;
// nullopt when the memory cannot be had.
using TargetProvider = std::function<std::optional<PixelTarget>(int width, int height)>;

struct DecodeOptions {
    std::chrono::milliseconds timeBudget = kDefaultTimeBudget;
    int64_t pixelBudget = kMaxPixelsTouched;
    // A picture that draws lines, shapes or text is drawn at this many times its resolution
    // (its shapes and text drawn at that size, its resolution multiplied too); a picture of
    // pixel records only keeps its size. Taken to hundredths; at most kMaxVectorScale.
    double vectorScale = 1.0;
    // When set, the picture is drawn into the memory it provides instead of Image::bgra, which
    // then stays empty. On any outcome but Drawn that memory holds nothing of use.
    TargetProvider target;
};

struct DecodeResult {
    Outcome outcome = Outcome::Refused;
    std::string reason;  // why it was not drawn; empty when Drawn
    Image image;         // empty unless Drawn
    // For the debug trace: what was drawn otherwise than the picture asks or left out on
    // purpose (a transfer mode this decoder does not know, drawn as copy; a stand-in record
    // for readers without QuickTime); empty when nothing was. Kept on every outcome.
    std::string notes;
};

// Decodes PICT data (with or without the 512-byte file header). Never returns a partly drawn
// picture.
DecodeResult DecodePicture(std::span<const uint8_t> file, const DecodeOptions& options = {});

// The same for the file at `path` (refused when it cannot be read or exceeds kMaxFileBytes).
DecodeResult DecodePictureFile(const std::string& path, const DecodeOptions& options = {});

// "drawn", "not fully drawn", "refused".
const char* OutcomeName(Outcome outcome);

}  // namespace tessaro::pict
