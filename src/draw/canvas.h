// The drawing the frame and the watermark need: transparent 32-bit canvases, anti-aliased
// polygon filling, raster and vector text, text measurement, drawing one canvas onto another
// with a constant opacity, picture loading, and raw rows for handing the pixels on. Uses Qt's
// GUI module and no image library of the engine; nothing of Qt shows here.
//
// Threads: the Qt application object is created once, on the main thread, before any text is
// measured or drawn (EnsureGuiApplication). After that every function here may be called from
// a worker thread: canvases are plain images painted without a window, fonts are made afresh
// on the calling thread for each call and never shared between threads, and the font
// configuration is queried under a lock. One canvas must not be used by two threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro {

// Makes sure a Qt GUI application object exists, creating one when there is none. Call it on
// the main thread, before any worker draws with the functions here: making it while another
// thread paints is not safe. Unless QT_QPA_PLATFORM names a platform it runs on the "offscreen"
// platform: a conversion shows no window, needs no display and draws text the same with or
// without one. The object lives until the process ends. Returns false when a non-GUI Qt
// application object already exists, since text then cannot be drawn.
bool EnsureGuiApplication();

struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct CanvasPoint {
    double x = 0;
    double y = 0;
};

// A 32-bit picture with straight (not premultiplied) alpha; x to the right, y downwards,
// origin at the top-left corner.
struct CanvasImage;
struct CanvasDeleter {
    void operator()(CanvasImage* canvas) const;
};
using Canvas = std::unique_ptr<CanvasImage, CanvasDeleter>;

// A fully transparent canvas; null when a side is not positive or the memory is not there.
Canvas CreateCanvas(int width, int height);
int CanvasWidth(const Canvas& canvas);
int CanvasHeight(const Canvas& canvas);
Rgba CanvasPixel(const Canvas& canvas, int x, int y);
// Sets every pixel, alpha included, to `colour`.
void FillCanvas(Canvas& canvas, Rgba colour);
// Fills the closed polygon through `points` with anti-aliased edges, blended over the canvas.
bool FillPolygon(Canvas& canvas, std::span<const CanvasPoint> points, Rgba colour);

struct FontSpec {
    std::string face;  // family name as the user gives it ("Arial")
    int points = 0;    // size in points, taken at 96 pixels per inch
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// Raster text is drawn without smoothing, each pixel either text or not; vector text is
// drawn smoothed from the glyph outlines.
enum class TextMode { Raster, Vector };

struct TextSize {
    int width = 0;
    int height = 0;
};

// Width (advance) and line height of one line of UTF-8 text in whole pixels; vector widths
// are rounded to the nearest pixel. Empty when the font cannot be opened.
std::optional<TextSize> MeasureText(const FontSpec& font, std::string_view text, TextMode mode);

// Draws one line of UTF-8 text with its top-left corner at (x, top). Raster text writes
// `colour`, alpha included, into every pixel the glyphs cover, without blending; vector text
// is blended over the canvas. False when the font cannot be opened.
bool DrawText(Canvas& canvas, const FontSpec& font, int x, int top, std::string_view text,
              Rgba colour, TextMode mode);

// Blends `source` over `target` with its top-left corner at (x, y), each source pixel's
// alpha scaled by opacity / 255 (opacity 0..255).
void DrawCanvas(Canvas& target, const Canvas& source, int x, int y, int opacity);

// A BMP, PNG or JPEG file read with Qt's image readers, as a canvas (alpha 255 where the
// file has none). Null when the file cannot be read or is of another kind.
Canvas LoadPictureCanvas(const std::string& path);

// Row y (0 = top) of the canvas: width x 4 bytes, each pixel blue, green, red, alpha with
// straight alpha. Valid until the canvas is changed or released; empty for a row outside it.
std::span<const uint8_t> CanvasRow(const Canvas& canvas, int y);

}  // namespace tessaro
