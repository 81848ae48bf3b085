/*
 * Fills the table of drawing functions that the command program finds by name with dlsym and calls
 * through, so that canvas.h's functions are defined once, inside this module.
 */
#include "draw/canvas_module.h"

namespace {

// Entries are matched by position, so their order must follow the fields of CanvasFunctions; the
// lambda stands in for CanvasDeleter's operator, which is not a plain function.
const tessaro::CanvasFunctions kFunctions = {
    &tessaro::EnsureGuiApplication,
    [](tessaro::CanvasImage* canvas) { tessaro::CanvasDeleter{}(canvas); },
    &tessaro::CreateCanvas,
    &tessaro::CanvasWidth,
    &tessaro::CanvasHeight,
    &tessaro::CanvasPixel,
    &tessaro::FillCanvas,
    &tessaro::FillPolygon,
    &tessaro::MeasureText,
    &tessaro::DrawText,
    &tessaro::DrawCanvas,
    &tessaro::LoadPictureCanvas,
    &tessaro::CanvasRow,
};

}  // namespace

// extern "C" keeps the name unmangled for dlsym, and default visibility exports it.
extern "C" __attribute__((visibility("default"))) const tessaro::CanvasFunctions*
TessaroCanvasFunctions() {
    return &kFunctions;
}
