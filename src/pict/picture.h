// A parsed picture: its geometry and its display list. Items refer to the picture's bytes,
// which must outlive the Picture. The list keeps every opcode that draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pict/geometry.h"
#include "pict/region.h"

namespace tessaro::pict {

using ColourTable = std::array<Rgba, 256>;

// How the rows of a pixel record are stored.
enum class RowStorage : uint8_t {
    Raw,           // rowBytes bytes per row, unpacked
    RawRgb,        // packType 2: three bytes (R, G, B) per pixel
    PackedBytes,   // PackBits per row, a byte count in front (a word when rowBytes > 250)
    PackedWords,   // packType 3: PackBits over 16-bit pixels
    PackedPlanes,  // packType 4: PackBits over the component planes of the row
};

// Where a pixel record's rows are and how to turn them into colours.
struct PixelSource {
    bool pixMap = false;  // false: a 1-bit bitmap drawn in the foreground and background colours
    bool direct = false;  // direct colour (16 or 32 bits) rather than indexed
    int rowBytes = 0;
    Rect bounds;        // the rows cover bounds; pixel (h, v) is at column h - bounds.left
    int pixelSize = 1;  // 1, 2, 4, 8 indexed; 16 or 32 direct
    int cmpCount = 1;   // 1, 3 or 4
    RowStorage storage = RowStorage::Raw;
    ColourTable colours{};                       // indexed pixel maps
    std::vector<std::span<const uint8_t>> rows;  // one (packed or raw) byte range per row
};

// Modes of pixel copies the rasteriser draws; any other makes the picture not fully drawn.
inline constexpr int kSrcCopy = 0;
inline constexpr int kSrcOr = 1;
inline constexpr int kTransparent = 36;
inline constexpr int kDitherCopy = 64;

// How much of each source pixel a copy lays over the canvas: 255 all of it, 0 none; one byte
// per pixel of the source's bounds, top row first.
struct Matte {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> weights;
};

// BitsRect, BitsRgn, PackBitsRect, PackBitsRgn, DirectBitsRect, DirectBitsRgn.
struct PixelCopy {
    uint16_t opcode = 0;
    PixelSource source;
    Rect srcRect;  // in the source's bounds coordinates
    Rect dstRect;  // in picture coordinates
    int mode = kSrcCopy;
    std::optional<Region> mask;  // picture coordinates
    std::optional<Matte> matte;  // from the UncompressedQuickTime record that carries the copy
};

// QuickTime-compressed pixels (CompressedQuickTime), drawn from srcRect of the decoded picture
// onto dstRect, the source rectangle moved and scaled by the record's matrix.
struct QuickTimeImage {
    uint32_t codec = 0;  // four-character code, first character in the high byte
    int width = 0;
    int height = 0;
    int depth = 0;
    std::optional<ColourTable> colours;  // a colour table inside the description
    std::span<const uint8_t> payload;
    Rect srcRect;
    Rect dstRect;
    int mode = kSrcCopy;
    std::optional<Region> mask;
};

// Sets the clip region (picture coordinates).
struct SetClip {
    Region clip;
};

// Sets the foreground or the background colour.
struct SetColour {
    bool foreground = true;
    Rgba colour;
};

// An opcode that changes only state the drawing of vectors and text uses (pen, patterns,
// text attributes, origin, the text rotation comments 150-154), kept with its data.
struct StateChange {
    uint16_t opcode = 0;
    std::span<const uint8_t> data;
};

// A line, shape, region or text opcode with its data (picture coordinates), drawn by the
// QuickDraw state machine of vector.h.
struct VectorOp {
    uint16_t opcode = 0;
    std::span<const uint8_t> data;
};

// A pixel pattern (BkPixPat, PnPixPat, FillPixPat): type 0 draws `bits` as an old pattern,
// type 1 the pixels of `pixels`, type 2 the plain colour `colour`.
struct SetPixPat {
    uint16_t opcode = 0;
    int type = 0;
    std::array<uint8_t, 8> bits{};
    Rgba colour;
    PixelSource pixels;
};

// An opcode that draws something this decoder does not draw (a copy mode outside the list, a
// codec outside the list, a "same" shape before any shape of its kind), with its data and why.
struct Undrawn {
    uint16_t opcode = 0;
    std::span<const uint8_t> data;
    std::string why;
};

using DisplayItem = std::variant<SetClip, SetColour, StateChange, VectorOp, SetPixPat, PixelCopy,
                                 QuickTimeImage, Undrawn>;

struct Picture {
    int version = 2;         // 1 or 2
    bool extended = false;   // version 2 with an extended header
    bool fileHeader = true;  // preceded by the 512-byte file header
    Rect frame;              // picFrame, at 72 dpi
    // The rectangle of drawing coordinates the canvas shows: the frame, or for an extended
    // header its source rectangle, in which every opcode of such a picture is given (at the
    // picture's own resolution).
    Rect space;
    int canvasWidth = 0;
    int canvasHeight = 0;
    double xDpi = 72.0;
    double yDpi = 72.0;
    std::vector<DisplayItem> items;
    // What the parser left out on purpose or read otherwise than it stands (a stand-in for
    // QuickTime pixels, rows packed against the rule), for the debug trace; "; " between notes.
    std::string notes;
};

}  // namespace tessaro::pict
