// The functions of canvas.h for the command program: each loads the drawing module on first
// use (see canvas_module.h) and calls its function. Without the module nothing can be drawn:
// canvases are null, text cannot be measured, and the reason is said once on standard error.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "draw/canvas_module.h"

#ifndef TESSARO_CANVAS_MODULE_DIR
#define TESSARO_CANVAS_MODULE_DIR "."
#endif

namespace tessaro {
namespace {

constexpr const char* kModuleName = "tessaro-canvas.so";

// The folder of this program, from the link the kernel keeps; "" when it cannot be read.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) {
        return "";
    }
    const std::string program(path, static_cast<size_t>(size));
    return program.substr(0, program.rfind('/'));
}

// The module beside the program (the build tree) or in the program's library folder (an
// installed program), loaded once; null when neither loads.
const CanvasFunctions* LoadModule() {
    const std::string folder = ProgramFolder();
    std::string errors;
    for (const std::string& candidate :
         {folder + "/" + kModuleName,
          folder + "/" + TESSARO_CANVAS_MODULE_DIR + "/" + kModuleName}) {
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            errors = dlerror();
            continue;
        }
        using TableFunction = const CanvasFunctions* (*)();
        auto table = reinterpret_cast<TableFunction>(dlsym(module, "TessaroCanvasFunctions"));
        if (table != nullptr) {
            return table();
        }
        errors = candidate + ": no table of drawing functions";
    }
    std::fprintf(stderr, "Error: the drawing module cannot be loaded: %s\n", errors.c_str());
    return nullptr;
}

const CanvasFunctions* Module() {
    static const CanvasFunctions* const functions = LoadModule();
    return functions;
}

}  // namespace

bool EnsureGuiApplication() { return Module() != nullptr && Module()->ensureGuiApplication(); }

void CanvasDeleter::operator()(CanvasImage* canvas) const {
    if (canvas != nullptr && Module() != nullptr) {
        Module()->destroyCanvas(canvas);
    }
}

Canvas CreateCanvas(int width, int height) {
    return Module() != nullptr ? Module()->createCanvas(width, height) : nullptr;
}

int CanvasWidth(const Canvas& canvas) {
    return Module() != nullptr ? Module()->canvasWidth(canvas) : 0;
}

int CanvasHeight(const Canvas& canvas) {
    return Module() != nullptr ? Module()->canvasHeight(canvas) : 0;
}

Rgba CanvasPixel(const Canvas& canvas, int x, int y) {
    return Module() != nullptr ? Module()->canvasPixel(canvas, x, y) : Rgba{};
}

void FillCanvas(Canvas& canvas, Rgba colour) {
    if (Module() != nullptr) {
        Module()->fillCanvas(canvas, colour);
    }
}

bool FillPolygon(Canvas& canvas, std::span<const CanvasPoint> points, Rgba colour) {
    return Module() != nullptr && Module()->fillPolygon(canvas, points, colour);
}

std::optional<TextSize> MeasureText(const FontSpec& font, std::string_view text, TextMode mode) {
    return Module() != nullptr ? Module()->measureText(font, text, mode) : std::nullopt;
}

bool DrawText(Canvas& canvas, const FontSpec& font, int x, int top, std::string_view text,
              Rgba colour, TextMode mode) {
    return Module() != nullptr && Module()->drawText(canvas, font, x, top, text, colour, mode);
}

void DrawCanvas(Canvas& target, const Canvas& source, int x, int y, int opacity) {
    if (Module() != nullptr) {
        Module()->drawCanvas(target, source, x, y, opacity);
    }
}

Canvas LoadPictureCanvas(const std::string& path) {
    return Module() != nullptr ? Module()->loadPictureCanvas(path) : nullptr;
}

std::span<const uint8_t> CanvasRow(const Canvas& canvas, int y) {
    return Module() != nullptr ? Module()->canvasRow(canvas, y) : std::span<const uint8_t>{};
}

}  // namespace tessaro
