/*
 * Writes an SVG or PDF page whose size in points comes from the bitmap's pixel size and recorded
 * resolution. When the run holds a vector picture, that picture goes to the vector writer with the
 * turn, flip and corner fill taken from the settings, and its notes are stored for
 * TakeWriterNotes. Otherwise the bitmap is converted once to 32-bit premultiplied rows, handed
 * over top row first, and embedded. A failure's reason becomes the thread's last library message.
 */
#include "engine/save/vector_save.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/codes.h"
#include "engine/save/save.h"
#include "engine/steps/steps.h"
#include "platform/file_io.h"
#include "vector/vector_file.h"

namespace tessaro {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kPointsPerInch = 72.0;

// A side of `pixels` at `dotsPerMetre` in points; 72 dpi when the picture records none.
double Points(unsigned pixels, unsigned dotsPerMetre) {
    // Dots per metre times 0.0254 gives dots per inch: 3780 gives 96.012 dpi, so a 960-pixel side
    // becomes 960 * 72 / 96.012, about 719.9 points; a zero resolution makes the side exactly its
    // pixel count in points.
    const double dpi = dotsPerMetre > 0 ? dotsPerMetre * kMetresPerInch : kPointsPerInch;
    return pixels * kPointsPerInch / dpi;
}

}  // namespace

bool WriteVectorDocument(FIBITMAP* image, const std::string& path, const WriterRow& row,
                         const RunState& state, const ConverterSettings& settings) {
    // Any row other than "svg" gets a PDF; in the writer table only "svg" and "pdf" reach this
    // function.
    const vector::DocumentKind kind =
        std::string_view(row.ext) == "svg" ? vector::DocumentKind::Svg : vector::DocumentKind::Pdf;
    vector::PageLayout layout;
    layout.widthPoints = Points(FreeImage_GetWidth(image), FreeImage_GetDotsPerMeterX(image));
    layout.heightPoints = Points(FreeImage_GetHeight(image), FreeImage_GetDotsPerMeterY(image));
    std::string reason;
    bool written = false;
    if (!state.VectorPicture.empty()) {
        // The steps turned the pixels counter-clockwise; the page turns the same way.
        if (settings.DoImageRotation && settings.ImageRotation > 0 &&
            settings.ImageRotation < 360) {
            // A rotation of 0, of 360 or outside that range leaves the page unturned.
            layout.turnDegrees = -settings.ImageRotation;
            // The simple rotation gives the new corners its background colour.
            if (settings.ImageRotation % 90 != 0 && settings.ImageRotationType == kRotateSimple) {
                const Colour back = ParseHexColor(settings.ImageRotationBackColor);
                layout.fillCorners = true;
                layout.cornerRed = back.red;
                layout.cornerGreen = back.green;
                layout.cornerBlue = back.blue;
            }
        }
        layout.flipHorizontal = settings.DoImageFlipHorizontal != 0;
        layout.flipVertical = settings.DoImageFlipVertical != 0;
        std::string notes;
        written =
            vector::WritePictureDocument(kind, state.VectorPicture, layout, path, notes, reason);
        // Stored even when the write fails, replacing the thread's earlier notes, so
        // TakeWriterNotes reports only this save.
        SetWriterNotes(std::move(notes));
    } else {
        // The finished pixels, once, as 32-bit rows with premultiplied alpha (cairo's form).
        const bool alpha = FreeImage_GetBPP(image) == 32 && FreeImage_IsTransparent(image);
        Bitmap rgba(FreeImage_ConvertTo32Bits(image));
        if (!rgba) {
            RememberLibraryMessage("out of memory");
            return false;
        }
        const int width = static_cast<int>(FreeImage_GetWidth(rgba.get()));
        const int height = static_cast<int>(FreeImage_GetHeight(rgba.get()));
        if (!alpha) {
            for (int y = 0; y < height; ++y) {
                BYTE* p = FreeImage_GetScanLine(rgba.get(), y);
                for (int x = 0; x < width; ++x) {
                    p[4 * x + 3] = 255;
                }
            }
        } else {
            for (int y = 0; y < height; ++y) {
                BYTE* p = FreeImage_GetScanLine(rgba.get(), y);
                for (int x = 0; x < width; ++x, p += 4) {
                    for (int c = 0; c < 3; ++c) {
                        // Rounded premultiplication: a channel of 200 under alpha 128 gives (25600
                        // + 127) / 255 = 100.
                        p[c] = static_cast<BYTE>((p[c] * p[3] + 127) / 255);
                    }
                }
            }
        }
        // FreeImage keeps the bottom row first.
        vector::RasterPage page;
        page.width = width;
        page.height = height;
        // Starting at the last scan line and stepping back one pitch per row hands the rows over
        // top first; SaveOutput has already refused a zero height.
        page.firstRow = FreeImage_GetScanLine(rgba.get(), height - 1);
        page.stride = -static_cast<std::ptrdiff_t>(FreeImage_GetPitch(rgba.get()));
        page.alpha = alpha;
        written = vector::WriteRasterDocument(kind, page, layout, path, reason);
    }
    if (!written) {
        // SaveOutput puts this text in brackets after "the svg writer failed" or "the pdf writer
        // failed".
        RememberLibraryMessage(reason);
    }
    return written;
}

}  // namespace tessaro
