// The svg and pdf writers: a vector picture drawn as vectors, any other picture embedded.
#pragma once

#include <string>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/image.h"
#include "engine/save/writer_rows.h"

namespace tessaro {

// Writes the run's picture as a one-page SVG or PDF document (after row.ext). When
// state.VectorPicture holds a picture that draws lines, shapes or text, that picture is drawn
// as vectors on a page the size of `image` at its resolution, turned and flipped as the
// settings ask; otherwise `image` itself is embedded once, losslessly. What the vector drawing
// approximated is left for TakeWriterNotes().
bool WriteVectorDocument(FIBITMAP* image, const std::string& path, const WriterRow& row,
                         const RunState& state, const ConverterSettings& settings);

}  // namespace tessaro
