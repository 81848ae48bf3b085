// SVG and PDF documents of one page through cairo's surfaces: a picture's display list drawn
// as vectors, or a finished raster picture embedded once, losslessly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessaro::vector {

enum class DocumentKind { Svg, Pdf };

// Where the picture lies on the page. The page is the picture's frame at its resolution
// (points = pixels x 72 / dpi), scaled to the output size and turned as asked.
struct PageLayout {
    double widthPoints = 0;  // the page
    double heightPoints = 0;
    double turnDegrees = 0;  // clockwise, about the page's centre
    bool flipHorizontal = false;
    bool flipVertical = false;
    // The colour of the page outside a picture turned by other than right angles (red, green,
    // blue, 0..255); none leaves it empty.
    bool fillCorners = false;
    uint8_t cornerRed = 0, cornerGreen = 0, cornerBlue = 0;
};

// A finished raster picture: `height` rows of `width` pixels, top row first, four bytes per
// pixel (blue, green, red, alpha: cairo's own order on this machine's byte order), alpha
// premultiplied; `alpha` false when every pixel is opaque.
struct RasterPage {
    int width = 0;
    int height = 0;
    const uint8_t* firstRow = nullptr;
    std::ptrdiff_t stride = 0;
    bool alpha = false;
};

// What a PICT's vector picture is: its canvas at its own resolution.
struct PictureSize {
    int width = 0;  // pixels
    int height = 0;
    double xDpi = 72;
    double yDpi = 72;
};

// Whether the PICT data (with or without its file header) parses and draws lines, shapes or
// text; `size` (when given) then receives its canvas.
bool IsVectorPicture(std::span<const uint8_t> pict, PictureSize* size = nullptr);

// Writes the PICT `pict` as a one-page document at `path`, its drawing as vectors. False with
// `reason` when the picture cannot be parsed or drawn or the file cannot be written (the
// error number of a failed write is then remembered for the caller); `notes` receives what
// was approximated.
bool WritePictureDocument(DocumentKind kind, std::span<const uint8_t> pict,
                          const PageLayout& layout, const std::string& path, std::string& notes,
                          std::string& reason);

// Writes `raster` as a one-page document at `path`: the pixels embedded once, losslessly
// (PNG in SVG, Flate in PDF), filling the page.
bool WriteRasterDocument(DocumentKind kind, const RasterPage& raster, const PageLayout& layout,
                         const std::string& path, std::string& reason);

}  // namespace tessaro::vector
