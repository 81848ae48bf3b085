// Coverage masks drawn by QPainter on 8-bit grey images, antialiasing off.
#include "draw/mask.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "draw/canvas.h"
#include "draw/fonts.h"

namespace tessaro {
namespace {

// The length is passed explicitly, so a view that is not null-terminated converts whole.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The whole pixels of `box` that `area` (in pixel coordinates) may touch.
QRect PixelsWithin(const QRectF& area, const QRect& box) {
    // This returns early only when both sides are non-positive; an area of zero width but positive
    // height still reaches the rounding below, which can widen it to one pixel column.
    if (area.isEmpty() && area.width() <= 0 && area.height() <= 0) {
        return {};
    }
    // Example: area (2.3, 4.7) to (10.2, 9.0) in box (0, 0, 8, 8) gives left 2, top 4, right
    // ceil(8) = 8, bottom 8, so QRect(2, 4, 6, 4). The box's far sides are left + width and top +
    // height.
    const double left = std::floor(std::max(area.left(), static_cast<double>(box.left())));
    const double top = std::floor(std::max(area.top(), static_cast<double>(box.top())));
    const double right =
        std::ceil(std::min(area.right(), static_cast<double>(box.left()) + box.width()));
    const double bottom =
        std::ceil(std::min(area.bottom(), static_cast<double>(box.top()) + box.height()));
    // An area wholly outside the box ends up here.
    if (right <= left || bottom <= top) {
        return {};
    }
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

// Runs `draw` on a black grey image covering `pixels` (moved so that pixel coordinates apply)
// and returns the pixels it made non-black.
template <typename Draw>
CoverageMask Rasterise(const QRect& pixels, int threshold, Draw draw) {
    CoverageMask mask;
    if (pixels.isEmpty()) {
        return mask;
    }
    QImage image(pixels.width(), pixels.height(), QImage::Format_Grayscale8);
    // A failed allocation of the image yields an empty mask, as an empty box does.
    if (image.isNull()) {
        return mask;
    }
    // Every pixel starts black, so only what `draw` paints can reach the threshold.
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Callers draw in pixel coordinates; this moves the mask's top-left pixel to the image's
        // origin.
        painter.translate(-pixels.left(), -pixels.top());
        draw(painter);
    }
    mask.left = pixels.left();
    mask.top = pixels.top();
    mask.width = pixels.width();
    mask.height = pixels.height();
    // The product is taken in size_t so a large width times height does not overflow int.
    mask.covered.resize(static_cast<size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
        // Rows are read one scanline at a time because QImage pads each row to a 32-bit boundary.
        const uchar* row = image.constScanLine(y);
        uint8_t* out = mask.covered.data() + static_cast<size_t>(y) * mask.width;
        for (int x = 0; x < mask.width; ++x) {
            out[x] = row[x] >= threshold ? 1 : 0;
        }
    }
    return mask;
}

QPainterPath PathOf(const MaskShape& shape) {
    QPainterPath path;
    const QRectF box(shape.x, shape.y, shape.width, shape.height);
    switch (shape.kind) {
        case MaskShape::Kind::Polygon: {
            QPolygonF polygon;
            for (const CanvasPoint& p : shape.points) {
                polygon << QPointF(p.x, p.y);
            }
            path.addPolygon(polygon);
            // Closing makes the last point join the first even when the points do not repeat it.
            path.closeSubpath();
            break;
        }
        case MaskShape::Kind::Ellipse:
            path.addEllipse(box);
            break;
        case MaskShape::Kind::RoundedRect:
            // The corner oval's width and height are halved into the radii Qt expects.
            path.addRoundedRect(box, shape.cornerWidth / 2, shape.cornerHeight / 2);
            break;
        case MaskShape::Kind::Pie:
            path.moveTo(box.center());
            path.arcTo(box, shape.startAngle, shape.spanAngle);
            path.closeSubpath();
            break;
    }
    return path;
}

std::optional<QFont> FontOf(const TextFace& face) {
    // No font is made without a GUI application, with a size of zero or less, or with no family.
    if (!CanDrawText() || face.pixelSize <= 0 || face.family.empty()) {
        return std::nullopt;
    }
    QFont font(QString::fromStdString(face.family));
    // The size is rounded to whole pixels and kept at least 1: 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(face.pixelSize))));
    font.setBold(face.bold);
    font.setItalic(face.italic);
    font.setUnderline(face.underline);
    font.setKerning(false);
    font.setStyleStrategy(face.smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

}  // namespace

bool CanDrawText() { return RequestGuiApplication(); }

CoverageMask ShapeMask(std::span<const MaskShape> shapes, MaskFill fill, int left, int top,
                       int width, int height) {
    if (width <= 0 || height <= 0 || shapes.empty()) {
        return {};
    }
    QPainterPath path;
    path.setFillRule(fill == MaskFill::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const MaskShape& shape : shapes) {
        path.addPath(PathOf(shape));
    }
    const QRect pixels = PixelsWithin(path.boundingRect(), QRect(left, top, width, height));
    // With antialiasing off the fill paints full white, so 128 separates it from the black
    // background.
    return Rasterise(pixels, 128, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(path);
    });
}

std::optional<TextMetrics> MeasureTextFace(const TextFace& face, std::string_view text) {
    const std::optional<QFont> font = FontOf(face);
    if (!font) {
        return std::nullopt;
    }
    const QFontMetricsF metrics(*font);
    // Stretch is applied here by hand because QFontMetricsF measures the unscaled font.
    return TextMetrics{metrics.horizontalAdvance(FromUtf8(text)) * face.scaleX,
                       metrics.ascent() * face.scaleY, metrics.descent() * face.scaleY};
}

std::optional<CoverageMask> TextMask(const TextFace& face, std::string_view text, double x,
                                     double y, double angle, int left, int top, int width,
                                     int height) {
    const std::optional<QFont> font = FontOf(face);
    if (!font) {
        return std::nullopt;
    }
    const QString line = FromUtf8(text);
    const QFontMetricsF metrics(*font);
    // Points are scaled first, then rotated about the baseline start, then moved to (x, y).
    QTransform place;
    place.translate(x, y);
    place.rotate(angle);
    place.scale(face.scaleX, face.scaleY);
    // The glyphs' box with room for italic overhang and the underline.
    const double size = face.pixelSize;
    // Example: size 12, ascent 11, descent 3, advance 40 gives x -12..52 and y -17..9, a margin of
    // one size left and right and half a size above and below.
    const QRectF local(-size, -metrics.ascent() - size / 2,
                       metrics.horizontalAdvance(line) + 2 * size,
                       metrics.ascent() + metrics.descent() + size);
    // mapRect returns the upright bounds of the turned box, so a rotated line claims a larger box.
    const QRect pixels = PixelsWithin(place.mapRect(local), QRect(left, top, width, height));
    // Unsmoothed text counts any non-black pixel, while smoothed text is cut at half coverage.
    return Rasterise(pixels, face.smooth ? 128 : 1, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::TextAntialiasing, face.smooth);
        // Combining keeps Rasterise's shift to the mask's top-left pixel underneath the placement.
        painter.setTransform(place, true);
        painter.setFont(*font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(0, 0), line);
    });
}

}  // namespace tessaro
