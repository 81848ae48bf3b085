// The drawing of canvas.h as a module of its own, for the command program: Qt's GUI module and
// what it brings (DBus, X11, OpenGL) are then loaded only by a run that draws a watermark, and a
// plain conversion starts without them. The module hands out one table of the functions of
// canvas.h; the command program's own definitions of those functions (canvas_loader.cpp) load
// it on first use and call through the table.
#pragma once

#include "draw/canvas.h"

namespace tessaro {

struct CanvasFunctions {
    bool (*ensureGuiApplication)();
    void (*destroyCanvas)(CanvasImage* canvas);
    Canvas (*createCanvas)(int width, int height);
    int (*canvasWidth)(const Canvas& canvas);
    int (*canvasHeight)(const Canvas& canvas);
    Rgba (*canvasPixel)(const Canvas& canvas, int x, int y);
    void (*fillCanvas)(Canvas& canvas, Rgba colour);
    bool (*fillPolygon)(Canvas& canvas, std::span<const CanvasPoint> points, Rgba colour);
    std::optional<TextSize> (*measureText)(const FontSpec& font, std::string_view text,
                                           TextMode mode);
    bool (*drawText)(Canvas& canvas, const FontSpec& font, int x, int top, std::string_view text,
                     Rgba colour, TextMode mode);
    void (*drawCanvas)(Canvas& target, const Canvas& source, int x, int y, int opacity);
    Canvas (*loadPictureCanvas)(const std::string& path);
    std::span<const uint8_t> (*canvasRow)(const Canvas& canvas, int y);
};

}  // namespace tessaro

// The module's one exported symbol: its table.
extern "C" const tessaro::CanvasFunctions* TessaroCanvasFunctions();
