/*
 * Plays the vector opcodes of a QuickDraw picture onto a canvas. Apply updates the shared
 * DrawState from state opcodes: patterns, pen, text, highlight, op colour, font names and
 * text-rotation comments, and for Origin it shifts the caller's axis maps. Draw reads a line, text
 * or shape opcode, builds a Coverage in canvas coordinates, picks an Ink from the state and the
 * verb or mode, and hands both to Composite through Put. State opcodes must be applied in picture
 * order before the drawing they affect, and each Draw ends a HiliteMode. Approximations are
 * recorded once each in the notes.
 */
#include "pict/vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pict/coverage.h"
#include "pict/limits.h"
#include "pict/pixels.h"
#include "pict/reader.h"
#include "pict/text.h"

namespace tessaro::pict {
namespace {

// State opcodes.
constexpr uint16_t kBkPat = 0x0002;
constexpr uint16_t kTxFont = 0x0003;
constexpr uint16_t kTxFace = 0x0004;
constexpr uint16_t kTxMode = 0x0005;
constexpr uint16_t kPnSize = 0x0007;
constexpr uint16_t kPnMode = 0x0008;
constexpr uint16_t kPnPat = 0x0009;
constexpr uint16_t kFillPat = 0x000A;
constexpr uint16_t kOvSize = 0x000B;
constexpr uint16_t kOrigin = 0x000C;
constexpr uint16_t kTxSize = 0x000D;
constexpr uint16_t kTxRatio = 0x0010;
constexpr uint16_t kBkPixPat = 0x0012;
constexpr uint16_t kPnPixPat = 0x0013;
constexpr uint16_t kHiliteMode = 0x001C;
constexpr uint16_t kHiliteColor = 0x001D;
constexpr uint16_t kDefHilite = 0x001E;
constexpr uint16_t kOpColor = 0x001F;
constexpr uint16_t kFontName = 0x002C;
// The short comment opcode is the one just below, 0x00A0. Apply handles both, but reads a length
// and data only for the long one.
constexpr uint16_t kLongComment = 0x00A1;

// Text comments.
constexpr int kTextBegin = 150;
constexpr int kTextEnd = 151;
// Comment kinds that carry text rotation: begin gives the angle, center the pivot offset, and end
// cancels both.
constexpr int kTextCenter = 154;

// Eight pattern rows, row 0 first, one byte each.
std::array<uint8_t, 8> ReadBits(Reader& in) {
    std::array<uint8_t, 8> bits{};
    for (uint8_t& b : bits) {
        b = in.U8();
    }
    return bits;
}

Pattern FromBits(const std::array<uint8_t, 8>& bits) {
    Pattern p;
    p.bits = bits;
    return p;
}

// 16.16 fixed point: 98304 is 1.5 and -65536 is -1.0.
double Fixed(int32_t value) { return value / 65536.0; }

// Transfers that change a pixel even where the source bit is clear: Copy and NotBic put the
// background there, NotCopy and NotOr the foreground, and NotXor inverts. Text in these modes must
// therefore cover its whole cell, not only its glyphs.
bool WholeBox(Transfer t) {
    return t == Transfer::Copy || t == Transfer::NotCopy || t == Transfer::NotOr ||
           t == Transfer::NotXor || t == Transfer::NotBic;
}

// The ring of pixels just outside the covered ones (QuickDraw's outline style), moved by
// (dx, dy) for the shadow style and joined with the ring itself.
CoverageMask OutlineOf(const CoverageMask& mask, int shadow) {
    CoverageMask out;
    // The result grows by one pixel on every side, plus `shadow` more to the right and below, so
    // out pixel (x, y) lies over mask pixel (x - 1, y - 1).
    out.left = mask.left - 1;
    out.top = mask.top - 1;
    out.width = mask.width + 2 + shadow;
    out.height = mask.height + 2 + shadow;
    out.covered.assign(static_cast<size_t>(out.width) * out.height, 0);
    auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < mask.width && y < mask.height &&
               mask.covered[static_cast<size_t>(y) * mask.width + x] != 0;
    };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int mx = x - 1;
            const int my = y - 1;
            // Covered pixels stay clear, so the glyph's inside shows the canvas.
            if (in(mx, my)) {
                continue;
            }
            bool near = false;
            // A pixel is on when it or any of its eight neighbours, each moved back by 0 to
            // `shadow` pixels on both axes, is covered. For one covered pixel and no shadow, the
            // result is the 3 x 3 ring around it.
            for (int s = 0; s <= shadow && !near; ++s) {
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        near = in(mx - s + dx, my - s + dy);
                    }
                }
            }
            out.covered[static_cast<size_t>(y) * out.width + x] = near ? 1 : 0;
        }
    }
    return out;
}

}  // namespace

// Holds references only: the canvas, state, axis maps and budget belong to the caller and must
// outlive the painter. Origin opcodes change the caller's axis maps.
VectorPainter::VectorPainter(Canvas& target, DrawState& state, AxisMap& vertical,
                             AxisMap& horizontal, Budget& budget)
    : target_(target),
      state_(state),
      vertical_(vertical),
      horizontal_(horizontal),
      budget_(budget) {}

// The unrounded counterpart of AxisMap::Map, for polygon vertices and text positions that stay
// fractional: with origin 10, num 2 and den 1, h 15 gives 10.0.
double VectorPainter::X(double h) const {
    return (h - horizontal_.origin) * static_cast<double>(horizontal_.num) / horizontal_.den;
}
double VectorPainter::Y(double v) const {
    return (v - vertical_.origin) * static_cast<double>(vertical_.num) / vertical_.den;
}
// Each edge is mapped on its own, so a rectangle's canvas width can differ by one from its scaled
// width through rounding.
Rect VectorPainter::ToCanvas(const Rect& r) const {
    return {vertical_.Map(r.top), horizontal_.Map(r.left), vertical_.Map(r.bottom),
            horizontal_.Map(r.right)};
}
// Zero for a pen of zero or negative width, which callers take as nothing to draw. Otherwise the
// width is scaled by truncating integer division, never below 1: width 1 at scale 1/2 gives 0,
// raised to 1; width 3 at 3/2 gives 4.
int VectorPainter::PenWidth() const {
    const int w = state_.penSize.h;
    return w <= 0 ? 0 : std::max<int>(1, static_cast<int>(w * horizontal_.num / horizontal_.den));
}
int VectorPainter::PenHeight() const {
    const int h = state_.penSize.v;
    return h <= 0 ? 0 : std::max<int>(1, static_cast<int>(h * vertical_.num / vertical_.den));
}
// Only the clip's bounding box narrows the coverage here; Composite applies the clip's exact
// spans.
Rect VectorPainter::Limit() const {
    Rect limit{0, 0, target_.height, target_.width};
    if (state_.clip) {
        limit = Intersect(limit, state_.clip->bounds);
    }
    return limit;
}

// Duplicates are found by substring search, so a note already contained in the text is not added
// again. Notes are joined with "; ".
void VectorPainter::Note(const std::string& what) {
    if (notes_.find(what) != std::string::npos) {
        return;
    }
    if (!notes_.empty()) {
        notes_ += "; ";
    }
    notes_ += what;
}

void VectorPainter::Apply(const StateChange& change) {
    Reader in(change.data);
    TextState& text = state_.text;
    switch (change.opcode) {
        case kBkPat:
            state_.backPattern = FromBits(ReadBits(in));
            break;
        // A name given earlier by a fontName opcode for this number is attached. Otherwise the
        // name is cleared and the number alone picks the face.
        case kTxFont:
            text.fontId = in.S16();
            text.fontName.clear();
            if (auto named = fontNames_.find(text.fontId); named != fontNames_.end()) {
                text.fontName = named->second;
            }
            break;
        case kTxFace:
            text.face = in.U8();
            break;
        case kTxMode:
            text.mode = in.S16();
            break;
        case kPnSize:
            state_.penSize = in.ReadPoint();
            break;
        case kPnMode:
            state_.penMode = in.S16();
            break;
        case kPnPat:
            state_.penPattern = FromBits(ReadBits(in));
            break;
        case kFillPat:
            state_.fillPattern = FromBits(ReadBits(in));
            break;
        case kOvSize:
            state_.ovalSize = in.ReadPoint();
            break;
        // The operands are dh, then dv. Adding them to the origins makes a later point (dv, dh)
        // land where (0, 0) did. BaseInk reads the origin too, so patterns move with it.
        case kOrigin: {
            const int dh = in.S16();
            const int dv = in.S16();
            horizontal_.origin += dh;
            vertical_.origin += dv;
            break;
        }
        case kTxSize:
            text.size = in.S16();
            break;
        case kTxRatio:
            text.ratioNumer = in.ReadPoint();
            text.ratioDenom = in.ReadPoint();
            break;
        // Only a flag; Draw clears it after the next drawing operation, whatever that is.
        case kHiliteMode:
            state_.hiliteNext = true;
            break;
        // Red, green and blue as 16-bit components, each brought to 8 bits.
        case kHiliteColor: {
            const uint16_t r = in.U16();
            const uint16_t g = in.U16();
            const uint16_t b = in.U16();
            state_.highlight = Rgba{Component8(r), Component8(g), Component8(b), 255};
            break;
        }
        case kDefHilite:
            state_.highlight = kDefaultHighlight;
            break;
        case kOpColor: {
            const uint16_t r = in.U16();
            const uint16_t g = in.U16();
            const uint16_t b = in.U16();
            state_.opColour = Rgba{Component8(r), Component8(g), Component8(b), 255};
            break;
        }
        // The data are a length word, the font number, then a length-prefixed name. The name is
        // stored only when all of it could be read, and applied at once if that font is current,
        // so fontName may come before or after TxFont.
        case kFontName: {
            in.U16();  // length of the data
            const int id = in.S16();
            const int length = in.U8();
            const std::span<const uint8_t> name = in.Bytes(static_cast<size_t>(length));
            if (in.Ok()) {
                fontNames_[id] = std::string(name.begin(), name.end());
                if (id == text.fontId) {
                    text.fontName = fontNames_[id];
                }
            }
            break;
        }
        default:
            // Long comments carry a kind, a data length and data; short ones carry only a kind, so
            // only TextEnd acts on a short one. Other kinds are ignored.
            if (change.opcode == kLongComment || change.opcode == kLongComment - 1) {
                const int kind = in.U16();
                const bool hasData = change.opcode == kLongComment;
                const int length = hasData ? in.U16() : 0;
                // TextBegin needs at least 4 bytes: two skipped, then an integer angle in degrees.
                // From 10 bytes on, a Fixed angle after two more skipped bytes replaces it;
                // 0x00168000 gives 22.5 degrees.
                if (kind == kTextBegin && hasData && length >= 4) {
                    in.Skip(2);  // justification, flip
                    double angle = in.S16();
                    if (length >= 10) {
                        in.Skip(2);
                        const int32_t fixedAngle = in.S32();
                        if (in.Ok()) {
                            angle = Fixed(fixedAngle);
                        }
                    }
                    // A zero angle means unrotated, and a new TextBegin forgets any previous
                    // pivot.
                    text.angle = angle;
                    text.rotated = angle != 0;
                    text.centreH = text.centreV = 0;
                    pivotSet_ = false;
                    pivotPending_ = false;
                } else if (kind == kTextCenter && hasData && length >= 8) {
                    // Vertical, then horizontal offset, in picture units. PlaceText fixes the
                    // pivot itself at the next text drawn.
                    text.centreV = Fixed(in.S32());
                    text.centreH = Fixed(in.S32());
                    pivotPending_ = true;
                    pivotSet_ = false;
                } else if (kind == kTextEnd) {
                    text.rotated = false;
                    text.angle = 0;
                    pivotSet_ = false;
                    pivotPending_ = false;
                }
            }
            break;
    }
}

// Starts from the opcode's one-bit pattern. That pattern stays in use when the pixel data are
// unusable, or when the type is neither 1 nor 2.
void VectorPainter::Apply(const SetPixPat& set) {
    Pattern pattern = FromBits(set.bits);
    if (set.type == 2) {
        pattern.kind = Pattern::Kind::Colour;
        pattern.colour = set.colour;
    } else if (set.type == 1) {
        const PixelSource& source = set.pixels;
        const int width = source.bounds.Width();
        const int height = source.bounds.Height();
        std::vector<Rgba> pixels(static_cast<size_t>(width) * height);
        std::vector<uint8_t> clear(static_cast<size_t>(width));
        std::vector<uint8_t> scratch;
        // A pixel pattern needs a positive size, since the tiling modulo in Composite divides by
        // it. Any failed row abandons the whole image.
        bool ok = width > 0 && height > 0;
        for (int y = 0; ok && y < height; ++y) {
            ok = DecodeSourceRow(
                source, y, true, state_.foreground, state_.background, scratch,
                std::span<Rgba>(pixels.data() + static_cast<size_t>(y) * width, width), clear);
        }
        if (ok) {
            pattern.kind = Pattern::Kind::Pixels;
            pattern.width = width;
            pattern.height = height;
            pattern.pixels = std::move(pixels);
        } else {
            Note("a damaged pixel pattern drawn as its one-bit pattern");
        }
    }
    // Opcodes other than BkPixPat and PnPixPat set the fill pattern.
    if (set.opcode == kBkPixPat) {
        state_.backPattern = std::move(pattern);
    } else if (set.opcode == kPnPixPat) {
        state_.penPattern = std::move(pattern);
    } else {
        state_.fillPattern = std::move(pattern);
    }
}

Ink VectorPainter::BaseInk(const Pattern& pattern, int mode) {
    Ink ink;
    bool known = true;
    ink.transfer = TransferFor(mode, known);
    // Unknown modes are drawn as copy and noted; mode 23 is noted as drawn as nothing.
    if (!known) {
        Note("transfer mode " + std::to_string(mode) + " drawn as copy");
    } else if (ink.transfer == Transfer::Nothing) {
        Note("undocumented transfer mode " + std::to_string(mode) + " drawn as nothing");
    }
    ink.pattern = pattern;
    ink.foreground = state_.foreground;
    ink.background = state_.background;
    // Without an op colour from the picture, AddPin pins at white and SubPin at black, so they
    // clamp like plain saturating add and subtract. Other modes keep Ink's grey default, which
    // blends half and half.
    if (state_.opColour) {
        ink.opColour = *state_.opColour;
    } else if (ink.transfer == Transfer::AddPin) {
        ink.opColour = kWhite;
    } else if (ink.transfer == Transfer::SubPin) {
        ink.opColour = kBlack;
    }
    // The canvas position of picture point (0, 0), where pattern cells start.
    ink.originX = horizontal_.Map(0);
    ink.originY = vertical_.Map(0);
    return ink;
}

Ink VectorPainter::InkFor(int verb) {
    switch (verb) {
        // Erase and fill use their own patterns in patCopy and ignore the pen mode.
        case kErase:
            return BaseInk(state_.backPattern, kPatCopy);
        case kFill:
            return BaseInk(state_.fillPattern, kPatCopy);
        // Invert ignores the pattern. After HiliteMode it swaps the background and highlight
        // colours instead.
        case kInvert: {
            Ink ink = BaseInk(state_.penPattern, kPatCopy);
            ink.transfer = state_.hiliteNext ? Transfer::SwapHighlight : Transfer::Invert;
            ink.highlight = state_.highlight;
            return ink;
        }
        // Frame and the other verbs use the pen pattern and pen mode. After HiliteMode, Xor
        // becomes the highlight swap.
        default: {
            Ink ink = BaseInk(state_.penPattern, state_.penMode);
            if (state_.hiliteNext && ink.transfer == Transfer::Xor) {
                ink.transfer = Transfer::SwapHighlight;
                ink.highlight = state_.highlight;
            }
            return ink;
        }
    }
}

DrawOutcome VectorPainter::Put(const Coverage& coverage, Ink ink, std::string& reason) {
    // Empty coverage draws nothing and costs no budget.
    if (coverage.Empty()) {
        return DrawOutcome::Drawn;
    }
    const Region* clip = state_.clip ? &*state_.clip : nullptr;
    // On failure, pixels already written stay on the canvas.
    if (!Composite(target_, coverage, clip, ink, budget_)) {
        reason = "pixel budget spent";
        return DrawOutcome::Failed;
    }
    return DrawOutcome::Drawn;
}

DrawOutcome VectorPainter::Draw(const VectorOp& op, std::string& reason) {
    const DrawOutcome outcome = DrawOne(op, reason);
    state_.hiliteNext = false;  // HiliteMode holds for one drawing operation
    return outcome;
}

// Decodes line and text operands; any other opcode is a shape, whose operands ReadShape reads.
// Points are (v, h). Short lines add signed bytes dh, then dv: from (10, 20), the bytes 0xFE, 0x05
// reach (15, 18).
LineOrText ReadLineOrText(const VectorOp& op, Point pen, Point textLocation) {
    Reader in(op.data);
    LineOrText item;
    item.kind = LineOrText::Kind::Line;
    switch (op.opcode) {
        case 0x0020:
            item.from = in.ReadPoint();
            item.to = in.ReadPoint();
            return item;
        case 0x0021:
            item.from = pen;
            item.to = in.ReadPoint();
            return item;
        case 0x0022:
        case 0x0023: {
            item.from = op.opcode == 0x0022 ? in.ReadPoint() : pen;
            const int dh = static_cast<int8_t>(in.U8());
            const int dv = static_cast<int8_t>(in.U8());
            item.to = Point{item.from.v + dv, item.from.h + dh};
            return item;
        }
        // LongText gives an absolute point. The other text forms add unsigned byte offsets to the
        // last text location, dh before dv. Each form ends in a count byte and that many
        // characters.
        case 0x0028:
        case 0x0029:
        case 0x002A:
        case 0x002B: {
            item.kind = LineOrText::Kind::Text;
            item.from = textLocation;
            if (op.opcode == 0x0028) {
                item.from = in.ReadPoint();
            }
            if (op.opcode == 0x0029 || op.opcode == 0x002B) {
                item.from.h += in.U8();
            }
            if (op.opcode == 0x002A || op.opcode == 0x002B) {
                item.from.v += in.U8();
            }
            const int count = in.U8();
            item.text = in.Bytes(static_cast<size_t>(count));
            return item;
        }
        default:
            item.kind = LineOrText::Kind::Shape;
            return item;
    }
}

DrawOutcome VectorPainter::DrawOne(const VectorOp& op, std::string& reason) {
    // The pen and text locations are passed in so the relative forms continue from them.
    const LineOrText item = ReadLineOrText(op, state_.penLocation, state_.text.location);
    switch (item.kind) {
        case LineOrText::Kind::Line:
            return DrawLine(item.from, item.to, reason);
        case LineOrText::Kind::Text:
            return DrawText(item.from, item.text, reason);
        case LineOrText::Kind::Shape:
            break;
    }
    return DrawShape(op, reason);
}

DrawOutcome VectorPainter::DrawLine(Point from, Point to, std::string& reason) {
    // The pen moves even when nothing is drawn, so a following LineFrom starts here.
    state_.penLocation = to;
    const int w = PenWidth();
    const int h = PenHeight();
    if (w == 0 || h == 0) {
        return DrawOutcome::Drawn;
    }
    const Point a{vertical_.Map(from.v), horizontal_.Map(from.h)};
    const Point b{vertical_.Map(to.v), horizontal_.Map(to.h)};
    Coverage coverage;
    // An axis-aligned line covers the span between its ends plus the pen size, with the pen
    // hanging below and to the right: from (0, 0) to (0, 10) with a 1 x 1 pen covers row 0,
    // columns 0 to 10.
    if (a.v == b.v || a.h == b.h) {
        // Straight along an axis: the rectangle the pen sweeps.
        coverage = RectCoverage(Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v) + h,
                                     std::max(a.h, b.h) + w},
                                Limit());
    } else {
        // Any other line is the area the pen rectangle sweeps, filled non-zero so overlapping
        // parts do not cancel.
        const MaskShape sweep = PenSweep(a, b, w, h);
        coverage = ShapesCoverage(std::span(&sweep, 1), MaskFill::NonZero, Limit());
    }
    return Put(coverage, InkFor(kFrame), reason);
}

// The opcode packs the shape: the family in bits 4 and up, the verb in bits 0-2, and bit 3 meaning
// "same as last". So 0x0039 is family 3, verb 1, repeating the last rectangle.
ShapeOperands ReadShape(const VectorOp& op, LastShapes& last) {
    ShapeOperands shape;
    shape.family = op.opcode >> 4;
    shape.verb = op.opcode & 7;
    const bool same = (op.opcode & 8) != 0;
    Reader in(op.data);
    // Rectangles, rounded rectangles, ovals and arcs share the last rectangle. An arc's angles
    // follow its rectangle, or open the data of a same opcode.
    if (shape.family >= 3 && shape.family <= 6) {
        if (!same) {
            last.rect = in.ReadRect();
        }
        shape.rect = last.rect;
        if (shape.family == 6) {
            shape.startAngle = in.S16();
            shape.arcAngle = in.S16();
        }
    } else if (shape.family == 7) {
        if (!same) {
            // Only a view of the opcode's bytes is kept, not a copy, so those bytes must outlive
            // any later same opcode that repeats them.
            last.poly = op.data;
        }
        shape.record = last.poly;
    } else if (shape.family == 8) {
        if (!same) {
            last.region = op.data;
        }
        shape.record = last.region;
    }
    return shape;
}

// The record is a size word that counts itself and the bounding rectangle, then 4-byte points. It
// is rejected when the header cannot be read, when the size is below the header's size or beyond
// the bytes at hand, or when it leaves a partial point.
std::optional<std::vector<Point>> PolygonPoints(std::span<const uint8_t> record) {
    Reader poly(record);
    const int size = poly.U16();
    poly.ReadRect();
    if (!poly.Ok() || size < kMinShapeBytes || static_cast<size_t>(size) > record.size() ||
        (size - kMinShapeBytes) % 4 != 0) {
        return std::nullopt;
    }
    std::vector<Point> points(static_cast<size_t>((size - kMinShapeBytes) / 4));
    for (Point& p : points) {
        p = poly.ReadPoint();
    }
    return points;
}

DrawOutcome VectorPainter::DrawShape(const VectorOp& op, std::string& reason) {
    // Read even when nothing is drawn: the shape still becomes the one "same" opcodes repeat.
    const ShapeOperands shape = ReadShape(op, state_.last);
    const int family = shape.family;
    const int verb = shape.verb;
    const int w = PenWidth();
    const int h = PenHeight();
    // A frame with an empty pen draws nothing, though the shape has already been recorded for same
    // opcodes.
    if (verb == kFrame && (w == 0 || h == 0)) {
        return DrawOutcome::Drawn;
    }
    const Rect limit = Limit();
    const Ink ink = InkFor(verb);
    // The inner edge of a frame lies the pen's height in from top and bottom and its width in from
    // the sides: a (0, 0, 10, 10) rectangle with a 1 x 1 pen leaves (1, 1, 9, 9).
    auto frameInset = [&](const Rect& r) {
        return Rect{r.top + h, r.left + w, r.bottom - h, r.right - w};
    };
    auto box = [](const Rect& r, MaskShape::Kind kind) {
        MaskShape shape;
        shape.kind = kind;
        shape.x = r.left;
        shape.y = r.top;
        shape.width = r.Width();
        shape.height = r.Height();
        return shape;
    };

    switch (family) {
        case 3: {
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty()) {
                return DrawOutcome::Drawn;
            }
            // Framing covers the outer rectangle less the inset one; other verbs cover the whole
            // rectangle.
            const Coverage c = verb == kFrame ? RectFrameCoverage(r, frameInset(r), limit)
                                              : RectCoverage(r, limit);
            return Put(c, ink, reason);
        }
        case 4:
        case 5: {
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty()) {
                return DrawOutcome::Drawn;
            }
            const MaskShape::Kind kind =
                family == 4 ? MaskShape::Kind::RoundedRect : MaskShape::Kind::Ellipse;
            const double cornerW =
                state_.ovalSize.h * static_cast<double>(horizontal_.num) / horizontal_.den;
            const double cornerH =
                state_.ovalSize.v * static_cast<double>(vertical_.num) / vertical_.den;
            std::vector<MaskShape> shapes{box(r, kind)};
            shapes[0].cornerWidth = cornerW;
            shapes[0].cornerHeight = cornerH;
            const Rect inner = frameInset(r);
            // Even-odd filling of the outer and inset shapes leaves a ring. The inner corners
            // shrink by twice the pen so the ring keeps its thickness. When the inset is empty,
            // the frame covers the whole shape.
            if (verb == kFrame && !inner.Empty()) {
                shapes.push_back(box(inner, kind));
                shapes[1].cornerWidth = std::max(0.0, cornerW - 2 * w);
                shapes[1].cornerHeight = std::max(0.0, cornerH - 2 * h);
            }
            return Put(ShapesCoverage(shapes, MaskFill::EvenOdd, limit), ink, reason);
        }
        case 6: {
            const int start = shape.startAngle;
            const int angle = shape.arcAngle;
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty() || angle == 0) {
                return DrawOutcome::Drawn;
            }
            // QuickDraw's angles run clockwise from twelve o'clock and are scaled with the
            // rectangle (45 degrees meets its corner); the mask's run counter-clockwise from
            // three o'clock as parameters of the ellipse, which is the same scaling.
            const double sweep = std::clamp(angle, -360, 360);
            // The arc is clamped to one full turn either way. For start 0 and arc 90 (twelve to
            // three o'clock), the mask gets start 90 and span -90.
            std::vector<MaskShape> shapes{box(r, MaskShape::Kind::Pie)};
            shapes[0].startAngle = 90.0 - start;
            shapes[0].spanAngle = -sweep;
            const Rect inner = frameInset(r);
            // The frame is the outer wedge less the inset wedge under even-odd filling.
            if (verb == kFrame && !inner.Empty()) {
                shapes.push_back(box(inner, MaskShape::Kind::Pie));
                shapes[1].startAngle = 90.0 - start;
                shapes[1].spanAngle = -sweep;
            }
            return Put(ShapesCoverage(shapes, MaskFill::EvenOdd, limit), ink, reason);
        }
        case 7: {
            const std::optional<std::vector<Point>> read = PolygonPoints(shape.record);
            if (!read) {
                reason = "malformed polygon";
                return DrawOutcome::Failed;
            }
            const std::vector<Point>& points = *read;
            if (points.empty()) {
                return DrawOutcome::Drawn;
            }
            std::vector<MaskShape> shapes;
            if (verb == kFrame) {
                // A polygon is framed by playing back its lines with the pen.
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    // Each vertex is rounded to the canvas and joined to the next by a pen sweep.
                    // No closing segment is added, so a closed outline must repeat its first
                    // point.
                    const Point a{vertical_.Map(points[i].v), horizontal_.Map(points[i].h)};
                    const Point b{vertical_.Map(points[i + 1].v), horizontal_.Map(points[i + 1].h)};
                    shapes.push_back(PenSweep(a, b, w, h));
                }
                // A single point frames as one pen-sized dot.
                if (points.size() == 1) {
                    const Point a{vertical_.Map(points[0].v), horizontal_.Map(points[0].h)};
                    shapes.push_back(PenSweep(a, a, w, h));
                }
                // The pen ends at the last vertex, in picture coordinates, as after a run of
                // lines.
                state_.penLocation = points.back();
                return Put(ShapesCoverage(shapes, MaskFill::NonZero, limit), ink, reason);
            }
            MaskShape shape;
            shape.kind = MaskShape::Kind::Polygon;
            // Filled polygons keep fractional canvas coordinates. Fewer than three vertices
            // enclose nothing and draw nothing.
            for (const Point& p : points) {
                shape.points.push_back({X(p.h), Y(p.v)});
            }
            if (shape.points.size() < 3) {
                return DrawOutcome::Drawn;
            }
            return Put(ShapesCoverage(std::span(&shape, 1), MaskFill::EvenOdd, limit), ink, reason);
        }
        case 8: {
            std::string why;
            // A malformed region fails the operation with the decoder's reason. A valid one is
            // mapped with the same per-axis rounding as rectangles.
            const std::optional<Region> region = DecodeRegion(shape.record, why);
            if (!region) {
                reason = "region: " + why;
                return DrawOutcome::Failed;
            }
            const Region mapped = MapRegion(*region, vertical_, horizontal_);
            const Coverage c = verb == kFrame ? RegionFrameCoverage(mapped, w, h, limit)
                                              : RegionCoverage(mapped, limit);
            return Put(c, ink, reason);
        }
        // Other families draw nothing.
        default:
            return DrawOutcome::Drawn;
    }
}

// Gives the position and angle of a text's baseline start in canvas coordinates; unrotated text
// keeps its position with angle 0. After a TextCenter, the first text fixes the pivot at its own
// position plus the scaled centre offset. That pivot serves every later text until the next
// TextBegin, TextCenter or TextEnd. Without one, the text turns about its own start.
VectorPainter::TextPlacement VectorPainter::PlaceText(double x, double y) {
    const TextState& text = state_.text;
    TextPlacement placement{x, y, 0};
    if (!text.rotated) {
        return placement;
    }
    placement.angle = text.angle;
    if (pivotPending_) {
        pivotX_ = x + text.centreH * static_cast<double>(horizontal_.num) / horizontal_.den;
        pivotY_ = y + text.centreV * static_cast<double>(vertical_.num) / vertical_.den;
        pivotPending_ = false;
        pivotSet_ = true;
    }
    if (pivotSet_) {
        // The baseline's start turned about the pivot.
        const double radians = placement.angle * M_PI / 180.0;
        const double dx = x - pivotX_;
        const double dy = y - pivotY_;
        placement.x = pivotX_ + dx * std::cos(radians) - dy * std::sin(radians);
        placement.y = pivotY_ + dx * std::sin(radians) + dy * std::cos(radians);
    }
    return placement;
}

DrawOutcome VectorPainter::DrawText(Point location, std::span<const uint8_t> bytes,
                                    std::string& reason) {
    TextState& text = state_.text;
    // The location is stored before any early return, so relative text opcodes continue from it
    // even when this line draws nothing.
    text.location = location;
    const std::string line =
        TextToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (line.empty()) {
        return DrawOutcome::Drawn;
    }
    const std::optional<std::string> family = FamilyForMacFont(text.fontId, text.fontName);
    // With no face installed, the text is skipped and reported as not fully drawn rather than as a
    // failure.
    if (!family) {
        reason = "no font installed for text";
        return DrawOutcome::NotFullyDrawn;
    }
    const double scaleV = static_cast<double>(vertical_.num) / vertical_.den;
    const double scaleH = static_cast<double>(horizontal_.num) / horizontal_.den;
    TextFace face;
    face.family = *family;
    const int points = text.size > 0 ? text.size : kSystemFontSize;
    // The size follows the vertical scale, capped at kMaxTextPixels. The horizontal scale becomes
    // a stretch relative to it, so a picture scaled 2 across and 1 down gives scaleX 2.
    face.pixelSize = std::min<double>(points * scaleV, kMaxTextPixels);
    face.bold = (text.face & kBold) != 0;
    face.italic = (text.face & kItalic) != 0;
    face.underline = (text.face & kUnderline) != 0;
    face.scaleX = scaleH / scaleV;
    // TxRatio parts apply only when numerator and denominator are both positive.
    if (text.ratioDenom.h > 0 && text.ratioNumer.h > 0) {
        face.scaleX *= static_cast<double>(text.ratioNumer.h) / text.ratioDenom.h;
    }
    if (text.ratioDenom.v > 0 && text.ratioNumer.v > 0) {
        face.scaleY = static_cast<double>(text.ratioNumer.v) / text.ratioDenom.v;
    }
    // Condense and extend narrow or widen the glyphs by a tenth.
    if (text.face & kCondense) {
        face.scaleX *= 0.9;
    }
    if (text.face & kExtend) {
        face.scaleX *= 1.1;
    }
    const TextPlacement placement = PlaceText(X(location.h), Y(location.v));
    const double x = placement.x;
    const double y = placement.y;
    const double angle = placement.angle;
    const Rect limit = Limit();
    // The mask is limited to the clip's bounding box, in canvas pixels.
    std::optional<CoverageMask> mask =
        TextMask(face, line, x, y, angle, limit.left, limit.top, limit.Width(), limit.Height());
    if (!mask) {
        reason = "text font cannot be opened";
        return DrawOutcome::NotFullyDrawn;
    }
    // Outline and shadow replace the glyph mask with its ring, so the glyph's inside is not drawn.
    if ((text.face & (kOutline | kShadow)) != 0 && !mask->Empty()) {
        mask = OutlineOf(*mask, (text.face & kShadow) ? 1 : 0);
    }
    // The text mode chooses the transfer, and the glyph bits take the place of the pattern.
    Ink ink = BaseInk(Pattern{}, text.mode);
    ink.sourceBits = mask->covered.data();
    ink.sourceLeft = mask->left;
    ink.sourceTop = mask->top;
    ink.sourceWidth = mask->width;
    ink.sourceHeight = mask->height;
    Coverage coverage = MaskCoverage(*mask);
    // Only unrotated text gets a cell. It runs from the ascent above the baseline to the descent
    // below it, across the advance. Cell pixels outside the glyphs read as clear bits. If the text
    // cannot be measured, only the glyphs are drawn.
    if (WholeBox(ink.transfer) && angle == 0) {
        // The copy modes change the whole cell of the text, background included.
        const std::optional<TextMetrics> metrics = MeasureTextFace(face, line);
        if (metrics) {
            const Rect cell{static_cast<int>(std::floor(y - metrics->ascent)),
                            static_cast<int>(std::floor(x)),
                            static_cast<int>(std::ceil(y + metrics->descent)),
                            static_cast<int>(std::ceil(x + metrics->advance))};
            AddCoverage(coverage, RectCoverage(cell, limit));
        }
    }
    return Put(coverage, ink, reason);
}

}  // namespace tessaro::pict
