// The QuickDraw drawing state the rasteriser keeps while it plays a display list back: clip,
// colours, pen, patterns, text and the shapes the "same" opcodes repeat.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pict/geometry.h"
#include "pict/region.h"
#include "pict/transfer.h"

namespace tessaro::pict {

// QuickDraw's pattern mode patCopy and source mode srcOr, the pen's and the text's defaults.
inline constexpr int kPatCopy = 8;
inline constexpr int kSrcOrMode = 1;

// Style bits of TextState::face.
inline constexpr int kBold = 1;
inline constexpr int kItalic = 2;
inline constexpr int kUnderline = 4;
inline constexpr int kOutline = 8;
inline constexpr int kShadow = 16;
inline constexpr int kCondense = 32;
inline constexpr int kExtend = 64;

// The size of the system font, used for a text size of 0.
inline constexpr int kSystemFontSize = 12;

struct TextState {
    int fontId = 0;
    std::string fontName;  // from the fontName opcode for `fontId`; empty when none was given
    int size = 0;          // points; 0 is the system font's size
    int face = 0;          // style bits, kBold and the others above
    int mode = kSrcOrMode;
    Point location;  // picture coordinates of the last text's baseline start
    Point ratioNumer{1, 1};
    Point ratioDenom{1, 1};
    // Rotation asked for by the text comments: degrees clockwise, about the text location
    // moved by `centre` (picture units).
    double angle = 0;
    bool rotated = false;
    double centreH = 0;
    double centreV = 0;
};

// The last shapes, for the "same" opcodes (picture coordinates). Rectangles, rounded
// rectangles, ovals and arcs share one rectangle.
struct LastShapes {
    Rect rect;
    std::span<const uint8_t> poly;
    std::span<const uint8_t> region;
};

// The highlight colour until a picture sets one: the screen's setting, which the picture does
// not record; a light blue.
inline constexpr Rgba kDefaultHighlight{204, 204, 255, 255};

struct DrawState {
    std::optional<Region> clip;  // canvas coordinates; none means the whole canvas
    Rgba foreground = kBlack;
    Rgba background = kWhite;
    std::optional<Rgba> opColour;  // none until the picture sets one
    Rgba highlight = kDefaultHighlight;
    // Set by HiliteMode: the next invert (or Xor drawing) swaps the background colour with the
    // highlight colour instead, as QuickDraw highlights.
    bool hiliteNext = false;

    Point penLocation;    // picture coordinates
    Point penSize{1, 1};  // v = height, h = width
    int penMode = kPatCopy;
    Pattern penPattern = BitsPattern(0xFF);
    Pattern fillPattern = BitsPattern(0xFF);
    Pattern backPattern = BitsPattern(0x00);
    Point ovalSize;  // corner oval of rounded rectangles: v = height, h = width

    TextState text;
    LastShapes last;
};

}  // namespace tessaro::pict
