/*
 * Turns PICT bytes into pixels. DecodePicture parses under a Budget of time and pixels, stops with
 * NotFullyDrawn at an Undrawn item before any memory is sought, and picks a vector scale. It then
 * gets memory, either the caller's PixelTarget or its own BGRA buffer, rasterises, and maps the
 * drawing result onto an Outcome. One Budget, started once, serves parsing and drawing, so both
 * share a single deadline and pixel count. DecodePictureFile reads a regular file whole, within
 * kMaxFileBytes, and hands the bytes on.
 */
#include "pict/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <string>
#include <variant>

#include "pict/parser.h"
#include "pict/raster.h"

namespace tessaro::pict {
namespace {

// The scale a picture is drawn at: `asked` in hundredths for a picture that draws lines,
// shapes or text, 1 for one of pixel records only or a scale outside (0, kMaxVectorScale].
RasterScale ScaleFor(const Picture& picture, double asked) {
    // The scale is rounded to hundredths: 1.5 gives 150, gcd(150, 100) = 50, so {3, 2}. NaN fails
    // !(asked > 0); values that round to 100 give 1:1, as do tiny positive ones that round to 0.
    const int64_t hundredths = std::llround(asked * 100.0);
    if (!(asked > 0) || asked > kMaxVectorScale || hundredths <= 0 || hundredths == 100) {
        return {};
    }
    // Only a VectorOp item makes the picture scalable; pixel records alone keep their size.
    const bool vectors =
        std::any_of(picture.items.begin(), picture.items.end(),
                    [](const auto& item) { return std::holds_alternative<VectorOp>(item); });
    if (!vectors) {
        return {};
    }
    const int64_t divisor = std::gcd(hundredths, int64_t{100});
    return {hundredths / divisor, 100 / divisor};
}

std::string JoinNotes(const std::string& a, const std::string& b) {
    // Joins two notes with "; ", leaving out whichever is empty.
    return a.empty() ? b : (b.empty() ? a : a + "; " + b);
}

}  // namespace

DecodeResult DecodePicture(std::span<const uint8_t> file, const DecodeOptions& options) {
    DecodeResult result;
    // The deadline starts here, so parsing time counts against the same budget as drawing.
    Budget budget{std::chrono::steady_clock::now() + options.timeBudget, options.pixelBudget};
    // On failure ParsePicture leaves its reason in result.reason.
    std::optional<Picture> picture = ParsePicture(file, budget, result.reason);
    if (!picture) {
        result.outcome = Outcome::Refused;
        return result;
    }
    // Nothing is drawn when something in the list cannot be.
    for (const DisplayItem& item : picture->items) {
        // The list is checked before any memory is sought, and the first Undrawn item's reason is
        // the one reported.
        if (const auto* undrawn = std::get_if<Undrawn>(&item)) {
            result.outcome = Outcome::NotFullyDrawn;
            result.reason = undrawn->why;
            result.notes = picture->notes;
            return result;
        }
    }
    Canvas canvas;
    canvas.width = picture->canvasWidth;
    canvas.height = picture->canvasHeight;
    const RasterScale scale = ScaleFor(*picture, options.vectorScale);
    if (scale.num != scale.den) {
        // Sides are rounded up: width 101 at 3/2 gives (303 + 1) / 2 = 152.
        const int64_t width = (canvas.width * scale.num + scale.den - 1) / scale.den;
        const int64_t height = (canvas.height * scale.num + scale.den - 1) / scale.den;
        // The scaled size must still fit kMaxCanvasSide and kMaxCanvasPixels; the area is taken in
        // 64 bits.
        if (width > kMaxCanvasSide || height > kMaxCanvasSide ||
            width * height > kMaxCanvasPixels) {
            result.outcome = Outcome::Refused;
            result.reason = "picture too large at the vector scale: " + std::to_string(width) +
                            " x " + std::to_string(height) + " pixels";
            return result;
        }
        canvas.width = static_cast<int>(width);
        canvas.height = static_cast<int>(height);
    }
    std::vector<uint8_t> own;
    if (options.target) {
        // The provider is asked once, with the final, scaled size.
        const std::optional<PixelTarget> target = options.target(canvas.width, canvas.height);
        // A missing pointer or a pixel size other than 3 or 4 bytes is refused, with the same
        // reason as no memory.
        if (!target || target->firstRow == nullptr ||
            (target->bytesPerPixel != 3 && target->bytesPerPixel != 4)) {
            result.outcome = Outcome::Refused;
            result.reason = "out of memory for the picture's " + std::to_string(canvas.width) +
                            " x " + std::to_string(canvas.height) + " pixels";
            return result;
        }
        canvas.first = target->firstRow;
        canvas.stride = target->stride;
        canvas.bytesPerPixel = target->bytesPerPixel;
    } else {
        try {
            // The own buffer has 4 bytes per pixel and unpadded rows. bad_alloc is caught so that
            // a canvas too large for memory is refused rather than thrown out to the caller.
            own.resize(static_cast<size_t>(canvas.width) * canvas.height * 4);
        } catch (const std::bad_alloc&) {
            result.outcome = Outcome::Refused;
            result.reason = "out of memory for the picture's " + std::to_string(canvas.width) +
                            " x " + std::to_string(canvas.height) + " pixels";
            return result;
        }
        canvas.first = own.data();
        canvas.stride = static_cast<std::ptrdiff_t>(canvas.width) * 4;
    }
    switch (Rasterise(*picture, budget, canvas, result.reason, scale)) {
        case DrawOutcome::Drawn:
            // Drawing that succeeded but touched no pixel is refused; any notes are appended to
            // the reason to show what was skipped.
            if (!canvas.touched) {
                // A blank page is no picture of what the file holds.
                result.outcome = Outcome::Refused;
                result.reason =
                    "nothing drawn: every drawing operation was skipped or drew nothing";
                result.notes = JoinNotes(picture->notes, canvas.notes);
                if (!result.notes.empty()) {
                    result.reason += " (" + result.notes + ")";
                }
                return result;
            }
            break;
        case DrawOutcome::NotFullyDrawn:
            result.outcome = Outcome::NotFullyDrawn;
            result.notes = JoinNotes(picture->notes, canvas.notes);
            return result;
        case DrawOutcome::Failed:
            result.outcome = Outcome::Refused;
            return result;
    }
    result.outcome = Outcome::Drawn;
    result.reason.clear();
    result.image.width = canvas.width;
    result.image.height = canvas.height;
    // The own buffer is moved out; when a PixelTarget was used it is empty, and bgra stays empty.
    result.image.bgra = std::move(own);
    // The recorded resolution scales with the canvas: 72 dpi at 3/2 gives 108.
    result.image.xDpi = picture->xDpi * scale.num / scale.den;
    result.image.yDpi = picture->yDpi * scale.num / scale.den;
    result.image.hasAlpha = canvas.alphaUsed;
    result.notes = JoinNotes(picture->notes, canvas.notes);
    return result;
}

DecodeResult DecodePictureFile(const std::string& path, const DecodeOptions& options) {
    DecodeResult result;
    // O_NONBLOCK keeps the open of a FIFO or device from waiting; the fstat check below then turns
    // such files away.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.reason = "cannot open the file";
        return result;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        result.reason = "not a regular file";
        return result;
    }
    // The size is checked before the buffer is allocated.
    if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        close(fd);
        result.reason = "file too large";
        return result;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // read may return fewer bytes than asked, so it loops. A return of 0 or an error ends the
    // loop, and the size comparison below reports it.
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    // A file that shrank after fstat or failed mid-read ends here.
    if (got != bytes.size()) {
        result.reason = "cannot read the file";
        return result;
    }
    return DecodePicture(bytes, options);
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Drawn:
            return "drawn";
        case Outcome::NotFullyDrawn:
            return "not fully drawn";
        case Outcome::Refused:
            return "refused";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

}  // namespace tessaro::pict
