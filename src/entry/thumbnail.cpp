/*
 * Turns a picture file into a PNG thumbnail for the command entry. ThumbnailSizeParameter spots
 * the option and its size. WriteThumbnail reads the whole file, decodes it through the C
 * interface, and picks a scale that fits the longer side without enlarging. BitmapOf renders into
 * packed rows and copies them into a FreeImage bitmap, which is then encoded and written over the
 * output.
 */
#include "entry/thumbnail.h"

#include <FreeImage.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/console.h"
#include "engine/image.h"
#include "engine/save/png_writer.h"
#include "pict/limits.h"
#include "platform/file_io.h"
#include "tessaro-pict.h"

namespace tessaro {
namespace {

// This deleter lets unique_ptr free the picture through the library, so each early return in
// WriteThumbnail releases it.
struct PictureDeleter {
    void operator()(tessaro_pict* picture) const { tessaro_pict_free(picture); }
};
using Picture = std::unique_ptr<tessaro_pict, PictureDeleter>;

// The PNG compression setting of thumbnails: the default one.
constexpr int kThumbnailCompression = 2;

// The rendered picture as a 32-bit bitmap (FreeImage keeps the bottom row first, each pixel
// blue, green, red, alpha); null when the memory is not there.
Bitmap BitmapOf(const tessaro_pict* picture, double scale, int width, int height) {
    // The rows are packed at width*4 bytes, the stride handed to the render call, and they are
    // widened to size_t before multiplying.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    Bitmap bitmap(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                     FI_RGBA_BLUE_MASK));
    if (!bitmap ||
        !tessaro_pict_render(picture, scale, rgba.data(), static_cast<size_t>(width) * 4)) {
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* to = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[FI_RGBA_RED] = from[0];
            to[FI_RGBA_GREEN] = from[1];
            to[FI_RGBA_BLUE] = from[2];
            to[FI_RGBA_ALPHA] = from[3];
        }
    }
    return bitmap;
}

}  // namespace

std::optional<int> ThumbnailSizeParameter(std::string_view parameter) {
    constexpr std::string_view kPrefix = "--thumbnail=";
    if (!parameter.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = parameter.substr(kPrefix.size());
    int size = 0;
    // from_chars must consume every character. "64" gives 64, while "64px", an empty size, 0 and
    // 5000 all give 0, which still counts as a thumbnail request.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (error != std::errc() || end != digits.data() + digits.size() || size < 1 ||
        size > kMaxThumbnailSize) {
        return 0;
    }
    return size;
}

int WriteThumbnail(int size, const std::string& input, const std::string& output) {
    // This check catches the 0 that the parser returns for a bad size.
    if (size < 1 || size > kMaxThumbnailSize) {
        PrintError("the thumbnail size must be a number from 1 to " +
                   std::to_string(kMaxThumbnailSize));
        return 1;
    }
    const std::optional<std::string> bytes = ReadWholeFile(input, pict::kMaxFileBytes);
    if (!bytes) {
        PrintError(input + ": cannot be read (or is larger than 256 MiB)");
        return 2;
    }
    // Null means only that memory ran out. An undrawable picture still comes back, carrying the
    // reason checked next.
    const Picture picture(tessaro_pict_open(bytes->data(), bytes->size()));
    if (!picture) {
        PrintError(input + ": not enough memory to decode it");
        return 2;
    }
    if (const char* reason = tessaro_pict_error(picture.get())) {
        PrintError(input + ": " + reason);
        return 2;
    }
    int width = 0;
    int height = 0;
    tessaro_pict_frame(picture.get(), &width, &height);
    // A size of 256 on a 1024 by 512 frame gives scale 0.25, or 256 by 128. On a 100 by 50 frame
    // it gives 2.56, capped to 1.
    const double scale = std::min(1.0, static_cast<double>(size) / std::max(width, height));
    int thumbWidth = 0;
    int thumbHeight = 0;
    tessaro_pict_scaled_size(picture.get(), scale, &thumbWidth, &thumbHeight);
    const Bitmap bitmap = BitmapOf(picture.get(), scale, thumbWidth, thumbHeight);
    std::vector<uint8_t> png;
    // Any failure from rendering to writing gives exit code 2. The output is replaced only once
    // the whole PNG is in memory.
    if (!bitmap || !EncodePng(bitmap.get(), PngOptionsFor(kThumbnailCompression, false), png) ||
        !ReplaceFileAtomically(
            output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
        PrintError(output + ": the thumbnail could not be written");
        return 2;
    }
    return 0;
}

}  // namespace tessaro
