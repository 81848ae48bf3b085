// Canvases on QImage and QPainter; faces resolved through draw/fonts.
#include "draw/canvas.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <QStringDecoder>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/fonts.h"

namespace tessaro {

struct CanvasImage {
    QImage image;  // Format_ARGB32: straight alpha, one native-endian 0xAARRGGBB per pixel
};

void CanvasDeleter::operator()(CanvasImage* canvas) const { delete canvas; }

namespace {

// Canvases and fonts work at 96 pixels per inch whatever the screen says, so that a size in
// points gives the same pixels on every machine and platform.
constexpr int kDotsPerMeter = 3780;
constexpr int kDotsPerInch = 96;

// A little-endian machine stores QImage's 0xAARRGGBB words as blue, green, red, alpha bytes,
// the byte order CanvasRow promises.
static_assert(std::endian::native == std::endian::little);

bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// UTF-8 text; a text that is not valid UTF-8 is read as Latin-1.
QString ToQString(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (decoder.hasError()) {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    return decoded;
}

QColor ToQColor(Rgba colour) { return QColor(colour.red, colour.green, colour.blue, colour.alpha); }

QImage MakeImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    if (!image.isNull()) {
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
    }
    return image;
}

// --- Fonts on Qt ---------------------------------------------------------------------------

// The QFont for a font description, or empty when the face does not resolve or Qt has no GUI
// application. The pixel size is the point size at 96 pixels per inch, rounded, as the
// usual desktop font requesters give it.
std::optional<QFont> OpenFont(const FontSpec& spec, TextMode mode) {
    if (spec.points <= 0 || !HaveGuiApplication()) {
        return std::nullopt;
    }
    const std::optional<std::string> family = ResolveFontFace(spec.face);
    if (!family) {
        return std::nullopt;
    }
    QFont font(QString::fromStdString(*family));
    const int pixels = static_cast<int>(std::lround(spec.points * kDotsPerInch / 72.0));
    font.setPixelSize(std::max(pixels, 1));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeout);
    font.setKerning(false);
    if (mode == TextMode::Raster) {
        font.setStyleStrategy(QFont::NoAntialias);
    } else {
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    return font;
}

// A device of the canvases' resolution for measuring text without a canvas.
const QImage& MeasuringDevice() {
    thread_local const QImage device = MakeImage(1, 1);
    return device;
}

QtMessageHandler& PreviousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void DropQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (QtMessageHandler previous = PreviousHandler()) {
            previous(type, context, message);
        }
    }
}

uint8_t Channel(double value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

bool EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return HaveGuiApplication();
    }
    // QGuiApplication keeps references to argc and argv for its whole life.
    static int argc = 0;
    static char* argv[4] = {};
    static char name[] = "tessaro";
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    argv[argc++] = name;
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen == nullptr || *chosen == 0) {
        argv[argc++] = platformOption;
        argv[argc++] = offscreen;
    }
    // The engine shows no messages: Qt's own notes (a missing runtime folder) would otherwise
    // land among the program's console lines.
    PreviousHandler() = qInstallMessageHandler(DropQtNotes);
    // Deliberately never destroyed: it must outlive every worker that draws text.
    new QGuiApplication(argc, argv);
    return true;
}

Canvas CreateCanvas(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    QImage image = MakeImage(width, height);
    if (image.isNull()) {
        return nullptr;
    }
    image.fill(Qt::transparent);
    return Canvas(new CanvasImage{std::move(image)});
}

int CanvasWidth(const Canvas& canvas) { return canvas ? canvas->image.width() : 0; }
int CanvasHeight(const Canvas& canvas) { return canvas ? canvas->image.height() : 0; }

Rgba CanvasPixel(const Canvas& canvas, int x, int y) {
    const QRgb pixel = canvas->image.pixel(x, y);
    return {static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
            static_cast<uint8_t>(qBlue(pixel)), static_cast<uint8_t>(qAlpha(pixel))};
}

void FillCanvas(Canvas& canvas, Rgba colour) {
    if (canvas) {
        canvas->image.fill(qRgba(colour.red, colour.green, colour.blue, colour.alpha));
    }
}

bool FillPolygon(Canvas& canvas, std::span<const CanvasPoint> points, Rgba colour) {
    if (!canvas || points.size() < 3) {
        return false;
    }
    QPolygonF polygon;
    for (const CanvasPoint& point : points) {
        polygon << QPointF(point.x, point.y);
    }
    QPainter painter;
    if (!painter.begin(&canvas->image)) {
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(colour));
    painter.drawPolygon(polygon);
    return painter.end();
}

std::optional<TextSize> MeasureText(const FontSpec& spec, std::string_view text, TextMode mode) {
    const std::optional<QFont> font = OpenFont(spec, mode);
    if (!font) {
        return std::nullopt;
    }
    const QString line = ToQString(text);
    if (mode == TextMode::Raster) {
        const QFontMetrics metrics(*font, &MeasuringDevice());
        return TextSize{metrics.horizontalAdvance(line), metrics.height()};
    }
    const QFontMetricsF metrics(*font, &MeasuringDevice());
    return TextSize{static_cast<int>(std::lround(metrics.horizontalAdvance(line))),
                    static_cast<int>(std::lround(metrics.height()))};
}

bool DrawText(Canvas& canvas, const FontSpec& spec, int x, int top, std::string_view text,
              Rgba colour, TextMode mode) {
    const std::optional<QFont> font = OpenFont(spec, mode);
    if (!canvas || !font) {
        return false;
    }
    const QString line = ToQString(text);
    QImage& target = canvas->image;
    if (mode == TextMode::Vector) {
        QPainter painter;
        if (!painter.begin(&target)) {
            return false;
        }
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setFont(*font);
        painter.setPen(ToQColor(colour));
        const QFontMetricsF metrics(*font, &target);
        painter.drawText(QPointF(x, top + metrics.ascent()), line);
        return painter.end();
    }
    // Raster text: draw the glyphs unsmoothed into a mask, then write the colour and alpha
    // into the covered pixels, replacing what was there.
    QImage mask = MakeImage(target.width(), target.height());
    if (mask.isNull()) {
        return false;
    }
    mask.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&mask)) {
        return false;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, false);
    painter.setFont(*font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(*font, &mask);
    painter.drawText(QPoint(x, top + metrics.ascent()), line);
    if (!painter.end()) {
        return false;
    }
    const QRgb ink = qRgba(colour.red, colour.green, colour.blue, colour.alpha);
    for (int y = 0; y < target.height(); ++y) {
        const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int column = 0; column < target.width(); ++column) {
            if (qAlpha(coverage[column]) >= 128) {
                row[column] = ink;
            }
        }
    }
    return true;
}

void DrawCanvas(Canvas& target, const Canvas& source, int x, int y, int opacity) {
    if (!target || !source) {
        return;
    }
    // Blended here in straight alpha rather than by QPainter, whose premultiplied arithmetic
    // would shift the colour of faint pixels.
    const double scale = std::clamp(opacity, 0, 255) / 255.0;
    const QImage& from = source->image;
    QImage& to = target->image;
    for (int row = 0; row < from.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= to.height()) {
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(to.scanLine(ty));
        for (int column = 0; column < from.width(); ++column) {
            const int tx = x + column;
            if (tx < 0 || tx >= to.width()) {
                continue;
            }
            const double a = std::round(qAlpha(in[column]) * scale) / 255.0;
            if (a <= 0) {
                continue;
            }
            const QRgb under = out[tx];
            const double b = qAlpha(under) / 255.0 * (1.0 - a);
            const double total = a + b;
            auto mix = [&](int top, int bottom) { return Channel((top * a + bottom * b) / total); };
            out[tx] =
                qRgba(mix(qRed(in[column]), qRed(under)), mix(qGreen(in[column]), qGreen(under)),
                      mix(qBlue(in[column]), qBlue(under)), Channel(total * 255.0));
        }
    }
}

Canvas LoadPictureCanvas(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    const QByteArray format = reader.format().toLower();
    if (format != "bmp" && format != "png" && format != "jpeg" && format != "jpg") {
        return nullptr;
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return nullptr;
    }
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return nullptr;
    }
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return Canvas(new CanvasImage{std::move(image)});
}

std::span<const uint8_t> CanvasRow(const Canvas& canvas, int y) {
    if (!canvas || y < 0 || y >= canvas->image.height()) {
        return {};
    }
    const QImage& image = canvas->image;
    return {image.constScanLine(y), static_cast<size_t>(image.width()) * 4};
}

}  // namespace tessaro
