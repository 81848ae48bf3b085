// Plays a parsed picture's display list back onto a cairo context as vectors: QuickDraw's
// shapes as paths with its pen geometry, its patterns as tiling patterns, its clip regions as
// clip paths, its pixel records as embedded images at their own resolution and its text as
// text in the same faces the rasteriser uses.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "pict/picture.h"

namespace tessaro::vector {

// A line of text as it was drawn: its UTF-8 words, its face, and where they lie. For documents
// that keep the words as text beside the glyphs cairo draws (SVG, whose glyphs cairo writes as
// outlines).
struct TextRun {
    // From the text's own space (one unit is one em, the origin its baseline's start) to the
    // device space of the surface.
    cairo_matrix_t place;
    std::string family;
    bool bold = false;
    bool italic = false;
    std::string words;
};

// Draws `picture` onto `cr` in canvas units: one unit is one pixel of the picture's canvas at
// its own resolution, (0, 0) its top left corner. The caller sets the page's transformation.
// False with `reason` set when a shape's data is malformed, pixel data is damaged or a time or
// pixel budget runs out; the document is then to be thrown away. `notes` collects what has no
// exact vector form and was approximated ("transfer mode xor drawn as difference"), "; "
// between notes.
// `texts` (when given) receives each line of text drawn.
bool PaintPicture(cairo_t* cr, const pict::Picture& picture, std::string& notes,
                  std::string& reason, std::vector<TextRun>* texts = nullptr);

// Whether the display list draws lines, shapes or text (rather than only pixel records).
bool HasVectorDrawing(const pict::Picture& picture);

}  // namespace tessaro::vector
