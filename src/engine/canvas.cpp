// Canvases on QImage and QPainter; fonts resolved through fontconfig.
#include "engine/canvas.h"

#include <fontconfig/fontconfig.h>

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
#include <map>
#include <mutex>
#include <vector>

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

// FreeImage keeps 32-bit pixels as blue, green, red, alpha bytes, which is how a little-endian
// machine stores QImage's 0xAARRGGBB words: rows can be copied as they are.
static_assert(std::endian::native == std::endian::little);
static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3);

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

// --- Font resolution through fontconfig -------------------------------------------------

std::mutex& FontMutex() {
    static std::mutex mutex;
    return mutex;
}

// Family names compare as fontconfig compares them: ASCII letter case and blanks ignored.
bool SameFamily(std::string_view a, std::string_view b) {
    auto next = [](std::string_view text, size_t& i) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i == text.size()) {
            return -1;
        }
        const char c = text[i++];
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
    };
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        const int x = next(a, i);
        const int y = next(b, j);
        if (x != y) {
            return false;
        }
        if (x < 0) {
            return true;
        }
    }
}

std::string_view AsText(const FcChar8* text) { return reinterpret_cast<const char*>(text); }

// The families of a pattern holding `families`, after the configuration's substitutions.
std::vector<std::string> SubstitutedFamilies(std::initializer_list<std::string_view> families) {
    std::vector<std::string> result;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return result;
    }
    for (std::string_view family : families) {
        const std::string owned(family);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(owned.c_str()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        result.emplace_back(reinterpret_cast<const char*>(value));
    }
    FcPatternDestroy(pattern);
    return result;
}

// The installed family spelled like `face` (blanks and case ignored), or empty.
std::optional<std::string> InstalledFamily(std::string_view face) {
    std::optional<std::string> found;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int f = 0; fonts != nullptr && f < fonts->nfont && !found; ++f) {
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(fonts->fonts[f], FC_FAMILY, i, &family) == FcResultMatch;
             ++i) {
            if (SameFamily(AsText(family), face)) {
                found = reinterpret_cast<const char*>(family);
                break;
            }
        }
    }
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return found;
}

// True when the configuration maps `face` to other families. An unknown name only receives
// the configuration's last-resort families, so the substitutions of [face, generic] are
// compared with those of [generic] alone: anything more was added because of `face`.
bool IsKnownAlias(std::string_view face) {
    static constexpr std::string_view kGenerics[] = {"sans-serif", "serif", "monospace"};
    for (std::string_view generic : kGenerics) {
        if (SameFamily(face, generic)) {
            return true;
        }
    }
    // A generic family keeps the last-resort rule (which appends "sans-serif" to patterns
    // without one) from firing for either pattern.
    const std::vector<std::string> base = SubstitutedFamilies({"monospace"});
    for (const std::string& family : SubstitutedFamilies({face, "monospace"})) {
        if (SameFamily(family, face)) {
            continue;
        }
        bool inBase = false;
        for (const std::string& other : base) {
            inBase = inBase || SameFamily(family, other);
        }
        if (!inBase) {
            return true;
        }
    }
    return false;
}

// The family fontconfig picks for `face`.
std::optional<std::string> MatchedFamily(std::string_view face) {
    std::optional<std::string> found;
    const std::string owned(face);
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return found;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(owned.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
        found = reinterpret_cast<const char*>(family);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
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
    static std::string platform;
    argv[argc++] = name;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const bool hasDisplay =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (chosen == nullptr || *chosen == '\0') {
        if (!hasDisplay) {
            platform = "offscreen";
        } else if (std::getenv("DISPLAY") != nullptr) {
            platform = "xcb;offscreen";
        } else {
            platform = "wayland;offscreen";
        }
        argv[argc++] = platformOption;
        argv[argc++] = platform.data();
    }
    // The engine shows no messages: Qt's own notes (a missing runtime folder, an unreachable
    // display before the fallback) would otherwise land among the program's console lines.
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

std::optional<std::string> ResolveFontFace(std::string_view face) {
    if (face.empty() || face.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::lock_guard lock(FontMutex());
    static std::map<std::string, std::optional<std::string>, std::less<>> cache;
    if (auto known = cache.find(face); known != cache.end()) {
        return known->second;
    }
    std::optional<std::string> family = InstalledFamily(face);
    if (!family && IsKnownAlias(face)) {
        family = MatchedFamily(face);
    }
    cache.emplace(std::string(face), family);
    return family;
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

Bitmap CanvasToBitmap(const Canvas& canvas) {
    if (!canvas) {
        return nullptr;
    }
    const QImage& image = canvas->image;
    const int width = image.width();
    const int height = image.height();
    Bitmap bitmap(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                     FI_RGBA_BLUE_MASK));
    if (!bitmap) {
        return nullptr;
    }
    // FreeImage keeps the bottom row first.
    for (int y = 0; y < height; ++y) {
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), height - 1 - y), image.constScanLine(y),
                    static_cast<size_t>(width) * 4);
    }
    return bitmap;
}

}  // namespace tessaro
