// The QuickDraw state machine over a display list's vector items: the pen (location, size,
// mode, pattern), the fill and background patterns, the text state, the "same" shapes and
// the origin; and the drawing of lines, rectangles, rounded rectangles, ovals, arcs, polygons,
// regions and text with the verbs frame, paint, erase, invert and fill.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pict/budget.h"
#include "pict/picture.h"
#include "pict/raster.h"
#include "pict/state.h"
#include "pict/transfer.h"

namespace tessaro::pict {

// What a drawing opcode does, its operands read: a line from one point to another, a line of
// text from its baseline start, or (any other opcode) a shape. The line and text opcodes
// measure from the pen and the last text's place, which the caller passes in. Every painter
// of the display list reads them here.
struct LineOrText {
    enum class Kind { Line, Text, Shape };
    Kind kind = Kind::Shape;
    Point from;  // a line's ends, or a text's baseline start in `from`
    Point to;
    std::span<const uint8_t> text;
};
LineOrText ReadLineOrText(const VectorOp& op, Point pen, Point textLocation);

// What a shape opcode (0x30 to 0x8F) does to which shape: its operands, or for its "same"
// form the last shape of its kind, which the shapes of the other forms replace in `last`.
// What a shape opcode does with its shape.
enum ShapeVerb { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

struct ShapeOperands {
    int family = 0;      // 3 rect, 4 rounded rect, 5 oval, 6 arc, 7 polygon, 8 region
    int verb = 0;        // 0 frame, 1 paint, 2 erase, 3 invert, 4 fill
    Rect rect;           // families 3 to 6
    int startAngle = 0;  // family 6, in degrees
    int arcAngle = 0;
    std::span<const uint8_t> record;  // families 7 and 8: the polygon or region
};
ShapeOperands ReadShape(const VectorOp& op, LastShapes& last);

// The points of a polygon record; nullopt when it is malformed.
std::optional<std::vector<Point>> PolygonPoints(std::span<const uint8_t> record);

class VectorPainter {
  public:
    // Draws into `target` with `state`; picture coordinates go to canvas pixels through the
    // two axis maps, which an Origin opcode moves.
    VectorPainter(Canvas& target, DrawState& state, AxisMap& vertical, AxisMap& horizontal,
                  Budget& budget);

    // Applies a state opcode or a text comment.
    void Apply(const StateChange& change);
    // Takes a pixel pattern as the pen, fill or background pattern.
    void Apply(const SetPixPat& pattern);
    // Draws one opcode. Failed when the budget is spent or a shape's data is malformed;
    // NotFullyDrawn when no font is installed for a text.
    DrawOutcome Draw(const VectorOp& op, std::string& reason);

    // Where text whose baseline starts at canvas point (x, y) is drawn, and turned by how many
    // degrees clockwise, after the text rotation comments: the pivot a TextCenter comment
    // set is fixed at the first text after it. Text drawing calls it once per line of text.
    struct TextPlacement {
        double x = 0;
        double y = 0;
        double angle = 0;
    };
    TextPlacement PlaceText(double x, double y);

    // What was drawn otherwise than asked (an unknown transfer mode drawn as copy), for the
    // debug trace; empty when nothing was.
    const std::string& Notes() const { return notes_; }

  private:
    DrawOutcome DrawOne(const VectorOp& op, std::string& reason);
    DrawOutcome DrawLine(Point from, Point to, std::string& reason);
    DrawOutcome DrawShape(const VectorOp& op, std::string& reason);
    DrawOutcome DrawText(Point location, std::span<const uint8_t> text, std::string& reason);
    DrawOutcome Put(const Coverage& coverage, Ink ink, std::string& reason);
    // The ink of a verb: frame and paint use the pen, erase the background pattern, fill the
    // fill pattern, invert none.
    Ink InkFor(int verb);
    Ink BaseInk(const Pattern& pattern, int mode);
    void Note(const std::string& what);

    double X(double h) const;
    double Y(double v) const;
    Rect ToCanvas(const Rect& r) const;
    int PenWidth() const;
    int PenHeight() const;
    Rect Limit() const;

    Canvas& target_;
    DrawState& state_;
    AxisMap& vertical_;
    AxisMap& horizontal_;
    Budget& budget_;
    std::map<int, std::string> fontNames_;
    bool pivotPending_ = false;
    bool pivotSet_ = false;
    double pivotX_ = 0;
    double pivotY_ = 0;
    std::string notes_;
};

}  // namespace tessaro::pict
