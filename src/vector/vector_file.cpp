#include "vector/vector_file.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pict/budget.h"
#include "pict/limits.h"
#include "pict/parser.h"
#include "platform/file_io.h"
#include "vector/cairo_painter.h"

namespace tessaro::vector {
namespace {

constexpr double kPointsPerInch = 72.0;

// Cairo's output goes through a checked file, so that a full disk fails the document.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<CheckedFile*>(closure);
    return file->Write(data, length) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// An SVG is kept in memory until its words are added.
cairo_status_t WriteToText(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// `text` as XML character data: the five special characters escaped, and the control
// characters XML does not allow left out.
std::string XmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                    out += c;
                }
        }
    }
    return out;
}

// The words of an SVG's text as <text> elements over the glyphs cairo drew as outlines:
// invisible, so that the picture looks the same, but there to be found, selected and read by
// programs. A font size of 100 scaled down rather than of 1, which some viewers round up.
std::string TextLayer(const std::vector<TextRun>& texts) {
    std::string layer = "<g id=\"text\" fill-opacity=\"0\" stroke=\"none\">\n";
    for (const TextRun& run : texts) {
        const cairo_matrix_t& m = run.place;
        char transform[256];
        std::snprintf(transform, sizeof transform, "matrix(%.6g %.6g %.6g %.6g %.6g %.6g)",
                      m.xx / 100, m.yx / 100, m.xy / 100, m.yy / 100, m.x0, m.y0);
        layer += std::string("<text transform=\"") + transform +
                 "\" font-size=\"100\" font-family=\"" + XmlText(run.family) + "\"" +
                 (run.bold ? " font-weight=\"bold\"" : "") +
                 (run.italic ? " font-style=\"italic\"" : "") + " xml:space=\"preserve\">" +
                 XmlText(run.words) + "</text>\n";
    }
    return layer + "</g>\n";
}

// Makes the document at `path`, lets `draw` draw the page in points (the page's turn and
// flips already applied to a box of contentWidth x contentHeight points at the origin), and
// finishes it; false with `reason` when drawing or writing failed.
// `texts` (when given) is filled by `draw` with the lines of text drawn; an SVG then gets them
// as text elements too.
bool MakeDocument(DocumentKind kind, const PageLayout& layout, double contentWidth,
                  double contentHeight, const std::string& path,
                  const std::function<bool(cairo_t*, std::string&)>& draw, std::string& reason,
                  const std::vector<TextRun>* texts = nullptr) {
    CheckedFile file(path);
    if (!file.Valid()) {
        reason = "cannot create the file";
        return false;
    }
    std::string svg;
    cairo_surface_t* surface =
        kind == DocumentKind::Svg
            ? cairo_svg_surface_create_for_stream(WriteToText, &svg, layout.widthPoints,
                                                  layout.heightPoints)
            : cairo_pdf_surface_create_for_stream(WriteToFile, &file, layout.widthPoints,
                                                  layout.heightPoints);
    if (kind == DocumentKind::Svg) {
        cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    }
    cairo_t* cr = cairo_create(surface);
    if (layout.fillCorners) {
        cairo_set_source_rgb(cr, layout.cornerRed / 255.0, layout.cornerGreen / 255.0,
                             layout.cornerBlue / 255.0);
        cairo_paint(cr);
    }
    // The turned and flipped content about the page's centre.
    cairo_translate(cr, layout.widthPoints / 2, layout.heightPoints / 2);
    // Turned first, then flipped, as the steps do it to pixels.
    cairo_scale(cr, layout.flipHorizontal ? -1 : 1, layout.flipVertical ? -1 : 1);
    cairo_rotate(cr, layout.turnDegrees * M_PI / 180.0);
    cairo_translate(cr, -contentWidth / 2, -contentHeight / 2);
    const bool drawn = draw(cr, reason);
    const cairo_status_t drawStatus = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (kind == DocumentKind::Svg) {
        const size_t end = svg.rfind("</svg>");
        if (texts != nullptr && !texts->empty() && end != std::string::npos) {
            svg.insert(end, TextLayer(*texts));
        }
        file.Write(svg.data(), svg.size());
    }
    const bool written = file.Finish();
    if (!drawn) {
        return false;
    }
    if (drawStatus != CAIRO_STATUS_SUCCESS || status != CAIRO_STATUS_SUCCESS || !written) {
        reason = written ? std::string("cairo: ") +
                               cairo_status_to_string(
                                   drawStatus != CAIRO_STATUS_SUCCESS ? drawStatus : status)
                         : "write error";
        return false;
    }
    return true;
}

// The content box of a picture of w x h points turned by `degrees`: the box the page holds.
void TurnedBox(double w, double h, double degrees, double& boxW, double& boxH) {
    const double radians = degrees * M_PI / 180.0;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    boxW = w * c + h * s;
    boxH = w * s + h * c;
}

// The scale that makes content of w x h points, turned, fill the page.
void FitScale(const PageLayout& layout, double w, double h, double& sx, double& sy) {
    double boxW = 0;
    double boxH = 0;
    TurnedBox(w, h, layout.turnDegrees, boxW, boxH);
    const bool quarter = std::fmod(std::abs(layout.turnDegrees), 180.0) == 90.0;
    if (std::fmod(std::abs(layout.turnDegrees), 90.0) == 0.0) {
        // Right angles: each axis scales on its own, so a resize that does not keep the
        // proportions is kept.
        sx = (quarter ? layout.heightPoints : layout.widthPoints) / w;
        sy = (quarter ? layout.widthPoints : layout.heightPoints) / h;
        return;
    }
    sx = sy = std::min(layout.widthPoints / boxW, layout.heightPoints / boxH);
}

std::optional<pict::Picture> Parse(std::span<const uint8_t> pict, std::string& reason) {
    pict::Budget budget{std::chrono::steady_clock::now() + pict::kDefaultTimeBudget,
                        pict::kMaxPixelsTouched};
    return pict::ParsePicture(pict, budget, reason);
}

}  // namespace

bool IsVectorPicture(std::span<const uint8_t> pict, PictureSize* size) {
    std::string reason;
    const std::optional<pict::Picture> picture = Parse(pict, reason);
    if (!picture || !HasVectorDrawing(*picture)) {
        return false;
    }
    if (size != nullptr) {
        *size = {picture->canvasWidth, picture->canvasHeight, picture->xDpi, picture->yDpi};
    }
    return true;
}

bool WritePictureDocument(DocumentKind kind, std::span<const uint8_t> pict,
                          const PageLayout& layout, const std::string& path, std::string& notes,
                          std::string& reason) {
    const std::optional<pict::Picture> picture = Parse(pict, reason);
    if (!picture) {
        return false;
    }
    const double w = picture->canvasWidth * kPointsPerInch / picture->xDpi;
    const double h = picture->canvasHeight * kPointsPerInch / picture->yDpi;
    double sx = 1;
    double sy = 1;
    FitScale(layout, w, h, sx, sy);
    std::vector<TextRun> texts;
    return MakeDocument(
        kind, layout, w * sx, h * sy, path,
        [&](cairo_t* cr, std::string& why) {
            cairo_scale(cr, sx * kPointsPerInch / picture->xDpi,
                        sy * kPointsPerInch / picture->yDpi);
            cairo_rectangle(cr, 0, 0, picture->canvasWidth, picture->canvasHeight);
            cairo_clip(cr);
            return PaintPicture(cr, *picture, notes, why, &texts);
        },
        reason, &texts);
}

bool WriteRasterDocument(DocumentKind kind, const RasterPage& raster, const PageLayout& layout,
                         const std::string& path, std::string& reason) {
    if (raster.width <= 0 || raster.height <= 0 || raster.firstRow == nullptr) {
        reason = "no picture to save";
        return false;
    }
    const cairo_format_t format = raster.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* image = cairo_image_surface_create(format, raster.width, raster.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        reason = "out of memory";
        return false;
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < raster.height; ++y) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                    raster.firstRow + y * raster.stride, static_cast<size_t>(raster.width) * 4);
    }
    cairo_surface_mark_dirty(image);
    const double w = layout.widthPoints;
    const double h = layout.heightPoints;
    const bool ok = MakeDocument(
        kind, PageLayout{w, h, 0, false, false}, w, h, path,
        [&](cairo_t* cr, std::string&) {
            cairo_scale(cr, w / raster.width, h / raster.height);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            return true;
        },
        reason);
    cairo_surface_destroy(image);
    return ok;
}

}  // namespace tessaro::vector
