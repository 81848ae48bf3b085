/*
 * Renders a parsed QuickDraw picture onto a cairo context as vector drawing rather than pixels. A
 * Painter walks the display items in order. Clip, colour, pattern and state items update a shared
 * DrawState, which a VectorPainter keeps with the rasteriser's rules. Drawing operations build
 * cairo paths that FillWith fills with the ink SetInk derives from a pattern and transfer mode.
 * Pixel records and QuickTime images become image surfaces painted through their masks.
 * Approximations are gathered as notes, and the first failure or spent budget stops painting with
 * a reason.
 */
#include "vector/cairo_painter.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "pict/coverage.h"
#include "pict/limits.h"
#include "pict/pixels.h"
#include "pict/quicktime.h"
#include "pict/reader.h"
#include "pict/region.h"
#include "pict/state.h"
#include "pict/text.h"
#include "pict/transfer.h"
#include "pict/vector.h"

namespace tessaro::vector {
namespace {

using pict::Pattern;
using pict::Point;
using pict::Rect;
using pict::Region;
using pict::Rgba;
using pict::Transfer;

constexpr uint32_t kJpegCodec = 0x6A706567;  // 'jpeg'

// Cairo surfaces and patterns are owned by unique_ptr, so every early return in the drawing code
// releases them.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoPattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Cairo's ARGB32 stores colour premultiplied by alpha, rounded to nearest. For example, red 200 at
// alpha 128 gives (200*128+127)/255 = 100.
uint32_t Premultiplied(Rgba c) {
    const auto mul = [&](uint8_t v) { return static_cast<uint32_t>((v * c.a + 127) / 255); };
    return (static_cast<uint32_t>(c.a) << 24) | (mul(c.r) << 16) | (mul(c.g) << 8) | mul(c.b);
}

void SetColour(cairo_t* cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// An image surface of `width` x `height` pixels filled by `pixel(x, y)`.
template <typename PixelFunction>
Surface MakeSurface(int width, int height, PixelFunction pixel) {
    // Returns null when cairo cannot create the surface, and every caller checks for that.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // The surface is flushed before its data is written directly and marked dirty afterwards, as
    // cairo requires for direct pixel access.
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, and the stride can exceed width*4, so each row is addressed
        // from the stride.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            row[x] = Premultiplied(pixel(x, y));
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The path of a region's rectangles (canvas units).
void AddRegionPath(cairo_t* cr, const Region& region) {
    // An empty region adds no path, so clipping to it clips everything away.
    if (region.bounds.Empty()) {
        return;
    }
    // A rectangular region is just its bounds. Otherwise each band contributes one rectangle per
    // span, spanning the band's height.
    if (region.rectangular) {
        const Rect& r = region.bounds;
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        return;
    }
    for (const pict::Band& band : region.bands) {
        for (const pict::Span& span : band.spans) {
            cairo_rectangle(cr, span.left, band.top, span.right - span.left,
                            band.bottom - band.top);
        }
    }
}

// The path of a coverage: one rectangle per span, rows with the same spans joined.
void AddCoveragePath(cairo_t* cr, const pict::Coverage& coverage) {
    // Consecutive rows with equal span lists merge into one taller rectangle per span. For
    // example, three identical rows from row 0 give rectangles of height 3, and scanning resumes
    // at row 3.
    const size_t rows = coverage.rows.size();
    size_t y = 0;
    while (y < rows) {
        size_t end = y + 1;
        while (end < rows && coverage.rows[end] == coverage.rows[y]) {
            ++end;
        }
        for (const pict::Span& span : coverage.rows[y]) {
            cairo_rectangle(cr, span.left, coverage.top + static_cast<double>(y),
                            span.right - span.left, static_cast<double>(end - y));
        }
        y = end;
    }
}

// An ellipse's arc from `start` through `sweep` radians (cairo's angles: clockwise from three
// o'clock, as parameters of the ellipse) inside the box.
void AddEllipseArc(cairo_t* cr, double x, double y, double w, double h, double start,
                   double sweep) {
    // The matrix is restored after the arc. The arc's points follow the scaled ellipse, but later
    // path building uses the caller's matrix again.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    // A negative sweep goes through cairo_arc_negative, because cairo_arc would add whole turns to
    // an end angle below the start.
    if (sweep >= 0) {
        cairo_arc(cr, 0, 0, 1, start, start + sweep);
    } else {
        cairo_arc_negative(cr, 0, 0, 1, start, start + sweep);
    }
    cairo_set_matrix(cr, &saved);
}

void AddEllipse(cairo_t* cr, const Rect& r) {
    // A new sub-path keeps the ellipse from being joined by a line to an earlier point. This lets
    // an inner ellipse follow the outer one as a hole.
    cairo_new_sub_path(cr);
    AddEllipseArc(cr, r.left, r.top, r.Width(), r.Height(), 0, 2 * M_PI);
    cairo_close_path(cr);
}

// A rectangle whose corners are quarters of an oval of cornerW x cornerH.
void AddRoundedRect(cairo_t* cr, const Rect& r, double cornerW, double cornerH) {
    // Corners are clamped to the rectangle: a 40x40 oval on a 20x30 rectangle gives 20x30 corners.
    // A zero or negative corner size gives a plain rectangle.
    const double w = std::min<double>(cornerW, r.Width());
    const double h = std::min<double>(cornerH, r.Height());
    if (w <= 0 || h <= 0) {
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        return;
    }
    cairo_new_sub_path(cr);
    // The four quarter arcs run clockwise from the top right. Cairo joins each arc to the previous
    // arc's end with a straight edge, and those edges form the sides.
    AddEllipseArc(cr, r.right - w, r.top, w, h, -M_PI / 2, M_PI / 2);
    AddEllipseArc(cr, r.right - w, r.bottom - h, w, h, 0, M_PI / 2);
    AddEllipseArc(cr, r.left, r.bottom - h, w, h, M_PI / 2, M_PI / 2);
    AddEllipseArc(cr, r.left, r.top, w, h, M_PI, M_PI / 2);
    cairo_close_path(cr);
}

// QuickDraw's wedge: angles clockwise from twelve o'clock, scaled with the rectangle.
void AddPie(cairo_t* cr, const Rect& r, int start, int sweep) {
    // The wedge starts at the centre. QuickDraw's 0 becomes cairo's -90 degrees, which is twelve
    // o'clock, and with y pointing down positive sweeps turn clockwise. For example, start 90 with
    // sweep 90 runs from three o'clock to six o'clock.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
    AddEllipseArc(cr, r.left, r.top, r.Width(), r.Height(), (start - 90) * M_PI / 180.0,
                  sweep * M_PI / 180.0);
    cairo_close_path(cr);
}

void AddPolygon(cairo_t* cr, const MaskShape& shape) {
    if (shape.points.empty()) {
        return;
    }
    cairo_new_sub_path(cr);
    cairo_move_to(cr, shape.points[0].x, shape.points[0].y);
    for (size_t i = 1; i < shape.points.size(); ++i) {
        cairo_line_to(cr, shape.points[i].x, shape.points[i].y);
    }
    cairo_close_path(cr);
}

// Fonts for text, looked up through the font configuration once per face and kept for the
// picture.
class FontCache {
  public:
    FontCache() = default;
    // Copying is deleted because the cache owns its faces and the destructor releases each one.
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache() {
        for (auto& [key, face] : faces_) {
            cairo_font_face_destroy(face);
        }
    }

    // The face of `family` in the style asked; nullptr when the font configuration finds none.
    cairo_font_face_t* Face(const std::string& family, bool bold, bool italic) {
        // Failed lookups are stored as nullptr too, so a family that finds no face is looked up
        // only once per picture.
        const auto key = std::make_tuple(family, bold, italic);
        if (auto found = faces_.find(key); found != faces_.end()) {
            return found->second;
        }
        cairo_font_face_t* face = nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Configuration and default substitution complete the pattern before matching, as
        // fontconfig expects.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match != nullptr) {
            // The face keeps its own reference to the matched pattern, so the match can be
            // destroyed straight after.
            face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
            // A face in an error state is destroyed and cached as no font.
            if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
                cairo_font_face_destroy(face);
                face = nullptr;
            }
        }
        faces_[key] = face;
        return face;
    }

  private:
    std::map<std::tuple<std::string, bool, bool>, cairo_font_face_t*> faces_;
};

class Painter {
  public:
    // The painter borrows cr_, the picture, notes and reason from the caller. The time budget
    // starts counting when the painter is constructed.
    Painter(cairo_t* cr, const pict::Picture& picture, std::string& notes, std::string& reason,
            std::vector<TextRun>* texts)
        : cr_(cr),
          texts_(texts),
          picture_(picture),
          notes_(notes),
          reason_(reason),
          budget_{std::chrono::steady_clock::now() + pict::kDefaultTimeBudget,
                  pict::kMaxPixelsTouched},
          vertical_{picture.space.top, 1, 1},
          horizontal_{picture.space.left, 1, 1},
          state_painter_(dummy_, state_, vertical_, horizontal_, budget_) {
        // The canvas given to the state painter receives only the picture's size.
        dummy_.width = picture.canvasWidth;
        dummy_.height = picture.canvasHeight;
    }

    bool Run();

  private:
    // Stores why painting stops and returns false, so a drawing method can return Fail(...)
    // directly.
    bool Fail(std::string why) {
        reason_ = std::move(why);
        return false;
    }
    // A note already present, even inside a longer note, is skipped, so approximations met on many
    // operations are reported once, joined by "; ".
    void Note(const std::string& what) {
        if (notes_.find(what) != std::string::npos) {
            return;
        }
        notes_ += (notes_.empty() ? "" : "; ") + what;
    }
    // Rect fields are top, left, bottom, right, so vertical values go through the vertical map and
    // horizontal ones through the horizontal map.
    Rect ToCanvas(const Rect& r) const {
        return {vertical_.Map(r.top), horizontal_.Map(r.left), vertical_.Map(r.bottom),
                horizontal_.Map(r.right)};
    }
    Point Map(Point p) const { return {vertical_.Map(p.v), horizontal_.Map(p.h)}; }
    // Negative pen sizes count as zero, and lines and frames with a zero pen dimension draw
    // nothing.
    int PenWidth() const { return std::max(0, static_cast<int>(state_.penSize.h)); }
    int PenHeight() const { return std::max(0, static_cast<int>(state_.penSize.v)); }

    void ApplyClip(const std::optional<Region>& clip);
    bool Draw(const pict::VectorOp& op);
    bool DrawLine(Point from, Point to);
    bool DrawShape(const pict::VectorOp& op);
    bool DrawText(Point location, std::span<const uint8_t> bytes);
    bool DrawPixelCopy(const pict::PixelCopy& copy);
    bool DrawQuickTime(const pict::QuickTimeImage& image);
    void PaintImage(cairo_surface_t* surface, const Rect& bounds, const Rect& srcRect,
                    const Rect& dstRect, const std::optional<Region>& mask);

    // Sets the source and operator for drawing with `pattern` in QuickDraw mode `mode`; false
    // when the mode leaves nothing on the page.
    bool SetInk(const Pattern& pattern, int mode, bool invertVerb = false);
    // The ink of a verb: frame and paint use the pen, erase the background pattern, fill the
    // fill pattern, invert inverts.
    bool SetInkFor(int verb);
    // Fills the current path with the ink of `verb` under the fill rule.
    bool FillWith(int verb, cairo_fill_rule_t rule);

    // Borrowed from the caller; the painter never destroys it.
    cairo_t* cr_;
    std::vector<TextRun>* texts_;
    const pict::Picture& picture_;
    std::string& notes_;
    std::string& reason_;
    pict::Budget budget_;
    pict::AxisMap vertical_;
    pict::AxisMap horizontal_;
    pict::DrawState state_;
    // Members initialise in declaration order. dummy_, state_, the axis maps and budget_ come
    // before state_painter_, which takes references to them, so moving them below it would hand it
    // unconstructed objects.
    pict::Canvas dummy_;
    // Keeps the pen, patterns, text state and origin exactly as the rasteriser does.
    pict::VectorPainter state_painter_;
    FontCache fonts_;
    double blendAlpha_ = 1.0;  // the opacity of the ink SetInk set last
};

// Items are handled strictly in order. Any false result or spent time budget restores the loop's
// save level and returns false with reason_ set.
bool Painter::Run() {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    // The canvas starts white, as the rasteriser's does.
    cairo_save(cr_);
    cairo_rectangle(cr_, 0, 0, picture_.canvasWidth, picture_.canvasHeight);
    SetColour(cr_, pict::kWhite);
    cairo_fill(cr_);
    cairo_restore(cr_);
    // This save level holds the current clip. ApplyClip restores and re-saves it, and every exit
    // from the loop restores it once.
    cairo_save(cr_);
    for (const pict::DisplayItem& item : picture_.items) {
        bool ok = true;
        if (const auto* clip = std::get_if<pict::SetClip>(&item)) {
            // The clip is stored on the state in canvas coordinates as well as applied to cairo.
            // An item without a clip region removes clipping.
            state_.clip = pict::MapRegion(clip->clip, vertical_, horizontal_);
            ApplyClip(state_.clip);
        } else if (const auto* colour = std::get_if<pict::SetColour>(&item)) {
            (colour->foreground ? state_.foreground : state_.background) = colour->colour;
        } else if (const auto* change = std::get_if<pict::StateChange>(&item)) {
            state_painter_.Apply(*change);
        } else if (const auto* pattern = std::get_if<pict::SetPixPat>(&item)) {
            state_painter_.Apply(*pattern);
        } else if (const auto* op = std::get_if<pict::VectorOp>(&item)) {
            ok = Draw(*op);
            state_.hiliteNext = false;  // HiliteMode holds for one drawing operation
        } else if (const auto* copy = std::get_if<pict::PixelCopy>(&item)) {
            ok = DrawPixelCopy(*copy);
        } else if (const auto* image = std::get_if<pict::QuickTimeImage>(&item)) {
            ok = DrawQuickTime(*image);
        } else if (const auto* undrawn = std::get_if<pict::Undrawn>(&item)) {
            // An item the reader could not interpret stops painting with the reader's own reason.
            ok = Fail(undrawn->why);
        }
        if (!ok) {
            cairo_restore(cr_);
            return false;
        }
        // The time budget is checked only between items, so one slow item may overrun it, but no
        // later item is drawn.
        if (!budget_.TimeLeft()) {
            cairo_restore(cr_);
            return Fail("time budget spent");
        }
    }
    cairo_restore(cr_);
    // Notes gathered by the state painter are merged in once, after all items.
    const std::string& painterNotes = state_painter_.Notes();
    if (!painterNotes.empty()) {
        Note(painterNotes);
    }
    return true;
}

void Painter::ApplyClip(const std::optional<Region>& clip) {
    // The page's own transformation was set before the save in Run; the clip is replaced,
    // never narrowed, as SetClip replaces QuickDraw's.
    cairo_restore(cr_);
    // Restoring to Run's save level drops the previous clip and any stray operator or source. The
    // new save then holds only the fresh clip.
    cairo_save(cr_);
    if (clip) {
        cairo_new_path(cr_);
        AddRegionPath(cr_, *clip);
        // Winding fill makes a region's rectangles clip as their union.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr_);
    }
}

bool Painter::SetInk(const Pattern& pattern, int mode, bool invertVerb) {
    bool known = true;
    // The invert verb forces inversion whatever the mode. An unknown mode is drawn as copy, with a
    // note.
    Transfer transfer = invertVerb ? Transfer::Invert : pict::TransferFor(mode, known);
    if (!known) {
        Note("transfer mode " + std::to_string(mode) + " drawn as copy");
    }
    // While highlighting is pending for the next operation, xor and invert become highlight
    // swapping.
    if (state_.hiliteNext && (transfer == Transfer::Xor || transfer == Transfer::Invert)) {
        transfer = Transfer::SwapHighlight;
    }
    const Rgba fg = state_.foreground;
    const Rgba bg = state_.background;
    constexpr Rgba kNone{0, 0, 0, 0};
    // The colours of the pattern's set and clear bits.
    Rgba set = fg;
    Rgba clear = bg;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    double alpha = 1.0;
    // Each mode picks the colours of the set and clear pattern bits and a cairo operator; kNone
    // means the page is left untouched. For example, Bic paints set bits in the background colour
    // and leaves clear bits alone.
    switch (transfer) {
        case Transfer::Copy:
            break;
        case Transfer::Or:
            clear = kNone;
            break;
        case Transfer::Bic:
            set = bg;
            clear = kNone;
            break;
        case Transfer::NotCopy:
            std::swap(set, clear);
            break;
        case Transfer::NotOr:
            set = kNone;
            clear = fg;
            break;
        case Transfer::NotBic:
            set = kNone;
            clear = bg;
            break;
        case Transfer::Xor:
        case Transfer::NotXor:
        case Transfer::Invert:
            // Inverting what lies below: the difference with white.
            set = pict::kWhite;
            clear = kNone;
            if (transfer == Transfer::NotXor) {
                std::swap(set, clear);
            }
            // Difference with white turns each channel c into 255-c. NotXor swaps the colours, so
            // its clear bits are the ones that invert.
            op = CAIRO_OPERATOR_DIFFERENCE;
            Note("xor and invert drawn as difference");
            break;
        case Transfer::Blend: {
            // The weight colour's mean becomes one opacity. With no opColour, the mid-grey default
            // gives 384/765, about 0.502.
            const Rgba weight = state_.opColour.value_or(Rgba{128, 128, 128, 255});
            alpha = (weight.r + weight.g + weight.b) / (3.0 * 255.0);
            Note("blend drawn at the weight's mean opacity");
            break;
        }
        case Transfer::AddPin:
        case Transfer::AddOver:
            op = CAIRO_OPERATOR_ADD;
            Note("addPin and addOver drawn as add");
            break;
        case Transfer::SubPin:
        case Transfer::SubOver:
            op = CAIRO_OPERATOR_DIFFERENCE;
            Note("subPin and subOver drawn as difference");
            break;
        case Transfer::AddMax:
            op = CAIRO_OPERATOR_LIGHTEN;
            break;
        case Transfer::AdMin:
            op = CAIRO_OPERATOR_DARKEN;
            break;
        // Transparent leaves clear bits alone. A solid colour ink equal to the background would
        // change nothing, so nothing is drawn.
        case Transfer::Transparent:
            clear = kNone;
            if (pattern.kind == Pattern::Kind::Colour && pattern.colour == bg) {
                return false;
            }
            break;
        case Transfer::SwapHighlight:
            // The background colour becomes the highlight colour: multiplied, white turns
            // into it and dark colours stay nearly as they are.
            cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
            SetColour(cr_, state_.highlight);
            Note("highlighting drawn as multiply");
            // Returning here skips the source setup below, so the pattern is ignored and full
            // opacity is recorded for FillWith.
            blendAlpha_ = 1.0;
            return true;
        // These modes draw nothing. False tells FillWith to skip the fill.
        case Transfer::Hilite:
        case Transfer::Nothing:
            return false;
    }
    cairo_set_operator(cr_, op);
    CairoPattern source;
    cairo_matrix_t matrix;
    // Patterns tile from the picture's origin, as QuickDraw aligns them.
    cairo_matrix_init_translate(&matrix, -horizontal_.Map(0), -vertical_.Map(0));
    // Under the difference operator, colour and pixel patterns take the bit-pattern branch, so the
    // set and clear colours chosen above are what gets inverted.
    const bool inverting = op == CAIRO_OPERATOR_DIFFERENCE;
    if (pattern.kind == Pattern::Kind::Colour && !inverting) {
        SetColour(cr_, pattern.colour);
    } else if (pattern.kind == Pattern::Kind::Pixels && !inverting && pattern.width > 0 &&
               pattern.height > 0) {
        Surface tile = MakeSurface(pattern.width, pattern.height, [&](int x, int y) {
            return pattern.pixels[static_cast<size_t>(y) * pattern.width + x];
        });
        if (!tile) {
            return false;
        }
        source.reset(cairo_pattern_create_for_surface(tile.get()));
    } else {
        // A pattern that is all ones or all zeros becomes a solid colour instead of a tile, and an
        // empty bit list counts as all set. A solid colour that is kNone leaves nothing to draw.
        const bool allSet = std::all_of(pattern.bits.begin(), pattern.bits.end(),
                                        [](uint8_t b) { return b == 0xFF; });
        const bool allClear = std::all_of(pattern.bits.begin(), pattern.bits.end(),
                                          [](uint8_t b) { return b == 0x00; });
        if (allSet || allClear) {
            const Rgba colour = allSet ? set : clear;
            if (colour.a == 0) {
                return false;
            }
            SetColour(cr_, colour);
        } else {
            // Bit 7 of each row byte is the leftmost pixel. For example, row byte 0xA0 sets x 0
            // and x 2 and clears the rest of that row.
            Surface tile = MakeSurface(8, 8, [&](int x, int y) {
                return (pattern.bits[static_cast<size_t>(y)] & (0x80 >> x)) != 0 ? set : clear;
            });
            if (!tile) {
                return false;
            }
            source.reset(cairo_pattern_create_for_surface(tile.get()));
        }
    }
    // Tiles repeat with nearest filtering, so pattern pixels stay sharp edged when the page is
    // scaled.
    if (source) {
        cairo_pattern_set_extend(source.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(source.get(), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(source.get(), &matrix);
        cairo_set_source(cr_, source.get());
    }
    // Cairo has no source opacity: a translucent ink is painted through its shape with it.
    blendAlpha_ = alpha;
    return true;
}

// Erase, fill and invert ignore the pen mode and use copy with their own pattern. Frame, paint and
// any other verb use the pen pattern in the pen mode.
bool Painter::SetInkFor(int verb) {
    switch (verb) {
        case pict::kErase:
            return SetInk(state_.backPattern, pict::kPatCopy);
        case pict::kFill:
            return SetInk(state_.fillPattern, pict::kPatCopy);
        case pict::kInvert:
            return SetInk(state_.penPattern, pict::kPatCopy, true);
        default:
            return SetInk(state_.penPattern, state_.penMode);
    }
}

// The save and restore keep the ink's operator and source from leaking into later items. A
// translucent ink clips to the path and paints at blendAlpha_. The result is always true, so a
// mode that draws nothing never stops the picture.
bool Painter::FillWith(int verb, cairo_fill_rule_t rule) {
    cairo_save(cr_);
    cairo_set_fill_rule(cr_, rule);
    if (SetInkFor(verb)) {
        if (blendAlpha_ < 1.0) {
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, blendAlpha_);
        } else {
            cairo_fill(cr_);
        }
    }
    // The path is cleared even when the ink declined, so the next shape does not inherit this one.
    cairo_new_path(cr_);
    cairo_restore(cr_);
    return true;
}

// The operation is first read as a line or text opcode, taking missing positions from the pen and
// text locations. Anything else is a shape.
bool Painter::Draw(const pict::VectorOp& op) {
    const pict::LineOrText item =
        pict::ReadLineOrText(op, state_.penLocation, state_.text.location);
    switch (item.kind) {
        case pict::LineOrText::Kind::Line:
            return DrawLine(item.from, item.to);
        case pict::LineOrText::Kind::Text:
            return DrawText(item.from, item.text);
        case pict::LineOrText::Kind::Shape:
            break;
    }
    return DrawShape(op);
}

// The pen moves to the end point even when an empty pen draws nothing.
bool Painter::DrawLine(Point from, Point to) {
    state_.penLocation = to;
    const int w = PenWidth();
    const int h = PenHeight();
    if (w == 0 || h == 0) {
        return true;
    }
    const Point a = Map(from);
    const Point b = Map(to);
    cairo_new_path(cr_);
    // The rectangle runs from the nearer end to the far end plus the pen size. For example, from h
    // 5, v 10 to h 20, v 10 with a pen 2 wide and 3 tall, it is 17 wide and 3 tall at left 5, top
    // 10.
    if (a.v == b.v || a.h == b.h) {
        // Straight along an axis: the rectangle the pen sweeps.
        const int left = std::min(a.h, b.h);
        const int top = std::min(a.v, b.v);
        cairo_rectangle(cr_, left, top, std::max(a.h, b.h) + w - left,
                        std::max(a.v, b.v) + h - top);
    } else {
        // A diagonal line is the polygon PenSweep gives for the pen moving from a to b.
        AddPolygon(cr_, pict::PenSweep(a, b, w, h));
    }
    return FillWith(pict::kFrame, CAIRO_FILL_RULE_WINDING);
}

bool Painter::DrawShape(const pict::VectorOp& op) {
    // Read even when nothing is drawn: the shape still becomes the one "same" opcodes repeat.
    const pict::ShapeOperands shape = pict::ReadShape(op, state_.last);
    const int family = shape.family;
    const int verb = shape.verb;
    const int w = PenWidth();
    const int h = PenHeight();
    // A frame with an empty pen draws nothing, while the other verbs still fill the shape.
    if (verb == pict::kFrame && (w == 0 || h == 0)) {
        return true;
    }
    // The inner shape of a frame is inset by the pen size on each side. For example, a 20x10
    // rectangle with a pen 2 wide and 1 tall gives a 16x8 inner rectangle, and even-odd fill
    // leaves only the ring.
    auto frameInset = [&](const Rect& r) {
        return Rect{r.top + h, r.left + w, r.bottom - h, r.right - w};
    };
    cairo_new_path(cr_);
    switch (family) {
        // Rectangle case: a frame adds the inner rectangle as a hole. When the pen is too thick
        // for any inner rectangle, the frame is drawn solid.
        case 3: {
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty()) {
                return true;
            }
            cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
            const Rect inner = frameInset(r);
            if (verb == pict::kFrame && !inner.Empty()) {
                cairo_rectangle(cr_, inner.left, inner.top, inner.Width(), inner.Height());
            }
            return FillWith(verb, CAIRO_FILL_RULE_EVEN_ODD);
        }
        // Rounded rectangles and ovals share the same ring logic, differing only in the path they
        // add.
        case 4:
        case 5: {
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty()) {
                return true;
            }
            const Rect inner = frameInset(r);
            const bool ring = verb == pict::kFrame && !inner.Empty();
            if (family == 5) {
                AddEllipse(cr_, r);
                if (ring) {
                    AddEllipse(cr_, inner);
                }
            } else {
                const double cornerW = state_.ovalSize.h;
                const double cornerH = state_.ovalSize.v;
                AddRoundedRect(cr_, r, cornerW, cornerH);
                if (ring) {
                    // The inner corner shrinks by twice the pen size, never below zero. For
                    // example, a corner 16 wide with a pen 3 wide gives an inner corner 10 wide.
                    AddRoundedRect(cr_, inner, std::max(0.0, cornerW - 2 * w),
                                   std::max(0.0, cornerH - 2 * h));
                }
            }
            return FillWith(verb, CAIRO_FILL_RULE_EVEN_ODD);
        }
        case 6: {
            const int start = shape.startAngle;
            const int angle = shape.arcAngle;
            const Rect r = ToCanvas(shape.rect);
            if (r.Empty() || angle == 0) {
                return true;
            }
            // Sweeps beyond one full turn are clamped to one turn, and a zero sweep draws nothing.
            // The start angle is passed as given.
            const int sweep = std::clamp(angle, -360, 360);
            AddPie(cr_, r, start, sweep);
            const Rect inner = frameInset(r);
            if (verb == pict::kFrame && !inner.Empty()) {
                AddPie(cr_, inner, start, sweep);
            }
            return FillWith(verb, CAIRO_FILL_RULE_EVEN_ODD);
        }
        case 7: {
            // A polygon record that does not parse stops the picture, while one with no points
            // draws nothing.
            const std::optional<std::vector<Point>> read = pict::PolygonPoints(shape.record);
            if (!read) {
                return Fail("malformed polygon");
            }
            const std::vector<Point>& points = *read;
            if (points.empty()) {
                return true;
            }
            if (verb == pict::kFrame) {
                // A polygon is framed by playing back its lines with the pen.
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    AddPolygon(cr_, pict::PenSweep(Map(points[i]), Map(points[i + 1]), w, h));
                }
                // A single point still leaves one pen-sized mark.
                if (points.size() == 1) {
                    AddPolygon(cr_, pict::PenSweep(Map(points[0]), Map(points[0]), w, h));
                }
                // The pen ends at the last point in picture coordinates, as after a played-back
                // line.
                state_.penLocation = points.back();
                // Winding fill unites the overlapping pen sweeps, where even-odd would cut holes
                // where they cross.
                return FillWith(verb, CAIRO_FILL_RULE_WINDING);
            }
            // A filled polygon needs at least three points to enclose an area; fewer draw nothing.
            if (points.size() < 3) {
                return true;
            }
            cairo_move_to(cr_, horizontal_.Map(points[0].h), vertical_.Map(points[0].v));
            for (size_t i = 1; i < points.size(); ++i) {
                cairo_line_to(cr_, horizontal_.Map(points[i].h), vertical_.Map(points[i].v));
            }
            cairo_close_path(cr_);
            return FillWith(verb, CAIRO_FILL_RULE_EVEN_ODD);
        }
        // Region case: a damaged region stops painting with the decoder's reason. Frames use the
        // frame coverage computed within the canvas, and other verbs use the region's own
        // rectangles.
        case 8: {
            std::string why;
            const std::optional<Region> region = pict::DecodeRegion(shape.record, why);
            if (!region) {
                return Fail("region: " + why);
            }
            const Region mapped = pict::MapRegion(*region, vertical_, horizontal_);
            if (verb == pict::kFrame) {
                // Rect order is top, left, bottom, right, so this covers the whole canvas.
                const Rect canvas{0, 0, picture_.canvasHeight, picture_.canvasWidth};
                AddCoveragePath(cr_, pict::RegionFrameCoverage(mapped, w, h, canvas));
            } else {
                AddRegionPath(cr_, mapped);
            }
            return FillWith(verb, CAIRO_FILL_RULE_WINDING);
        }
        default:
            return true;
    }
}

// The text location is stored before any check, so it advances even when the converted line is
// empty and nothing is drawn.
bool Painter::DrawText(Point location, std::span<const uint8_t> bytes) {
    pict::TextState& text = state_.text;
    text.location = location;
    const std::string line = pict::TextToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (line.empty()) {
        return true;
    }
    // Text with no family mapping, or a family for which no face is found, stops painting.
    const std::optional<std::string> family = pict::FamilyForMacFont(text.fontId, text.fontName);
    cairo_font_face_t* face = family ? fonts_.Face(*family, (text.face & pict::kBold) != 0,
                                                   (text.face & pict::kItalic) != 0)
                                     : nullptr;
    if (face == nullptr) {
        return Fail("no font installed for text");
    }
    // A size of 0 or less falls back to the system font size.
    const double points = text.size > 0 ? text.size : pict::kSystemFontSize;
    double scaleX = 1;
    double scaleY = 1;
    // A ratio scales its axis only when both of its numbers are positive. For example, numerator 2
    // over denominator 1 horizontally doubles the width. Condense and extend then multiply the
    // width by 0.9 and 1.1.
    if (text.ratioDenom.h > 0 && text.ratioNumer.h > 0) {
        scaleX *= static_cast<double>(text.ratioNumer.h) / text.ratioDenom.h;
    }
    if (text.ratioDenom.v > 0 && text.ratioNumer.v > 0) {
        scaleY = static_cast<double>(text.ratioNumer.v) / text.ratioDenom.v;
    }
    if (text.face & pict::kCondense) {
        scaleX *= 0.9;
    }
    if (text.face & pict::kExtend) {
        scaleX *= 1.1;
    }
    // The shared state painter supplies the text's start position and rotation angle in canvas
    // units.
    const pict::VectorPainter::TextPlacement placement =
        state_painter_.PlaceText(horizontal_.Map(location.h), vertical_.Map(location.v));

    // After the translate and rotate the baseline starts at 0,0, so all drawing below is relative
    // to the origin.
    cairo_save(cr_);
    cairo_translate(cr_, placement.x, placement.y);
    cairo_rotate(cr_, placement.angle * M_PI / 180.0);
    cairo_set_font_face(cr_, face);
    cairo_matrix_t fontMatrix;
    cairo_matrix_init_scale(&fontMatrix, points * scaleX, points * scaleY);
    cairo_set_font_matrix(cr_, &fontMatrix);
    // Each run's matrix is the font matrix times the user matrix, carrying size, ratios, rotation
    // and position. The run is recorded before drawing, whatever the text's mode.
    if (texts_ != nullptr) {
        cairo_matrix_t user;
        cairo_get_matrix(cr_, &user);
        TextRun run{
            {}, *family, (text.face & pict::kBold) != 0, (text.face & pict::kItalic) != 0, line};
        cairo_matrix_multiply(&run.place, &fontMatrix, &user);
        texts_->push_back(std::move(run));
    }
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, line.c_str(), &extents);
    cairo_font_extents_t metrics;
    cairo_font_extents(cr_, &metrics);

    bool known = true;
    const Transfer transfer = pict::TransferFor(text.mode, known);
    // Copy fills the text cell with the background colour and NotCopy with the foreground. The
    // glyphs are then drawn in source-or mode. Rotated text skips the cell fill.
    const bool wholeCell = transfer == Transfer::Copy || transfer == Transfer::NotCopy;
    if (wholeCell && placement.angle == 0) {
        // The copy modes change the whole cell of the text, background included.
        cairo_save(cr_);
        SetColour(cr_, transfer == Transfer::Copy ? state_.background : state_.foreground);
        cairo_rectangle(cr_, 0, -metrics.ascent, extents.x_advance,
                        metrics.ascent + metrics.descent);
        cairo_fill(cr_);
        cairo_restore(cr_);
    }
    const bool styled = (text.face & (pict::kOutline | pict::kShadow)) != 0;
    // Glyphs always use a solid all-set pattern, so the text mode alone decides their ink.
    if (SetInk(pict::BitsPattern(0xFF), wholeCell ? pict::kSrcOrMode : text.mode)) {
        if (styled) {
            // Hollow letters: the text itself (so that it stays text) in the background
            // colour, its outline stroked in the ink, the shadow one pixel further.
            cairo_pattern_t* ink = cairo_get_source(cr_);
            cairo_pattern_reference(ink);
            cairo_save(cr_);
            SetColour(cr_, state_.background);
            cairo_move_to(cr_, 0, 0);
            cairo_show_text(cr_, line.c_str());
            cairo_restore(cr_);
            cairo_set_source(cr_, ink);
            cairo_pattern_destroy(ink);
            cairo_set_line_width(cr_, 1.0);
            cairo_move_to(cr_, 0, 0);
            cairo_text_path(cr_, line.c_str());
            cairo_stroke(cr_);
            if (text.face & pict::kShadow) {
                cairo_move_to(cr_, 1, 1);
                cairo_text_path(cr_, line.c_str());
                cairo_stroke(cr_);
            }
        } else {
            cairo_move_to(cr_, 0, 0);
            cairo_show_text(cr_, line.c_str());
        }
        // The underline is a bar one unit below the baseline, as wide as the advance and at least
        // 1 unit thick; 28-point text gives a thickness of 2.
        if (text.face & pict::kUnderline) {
            const double thickness = std::max(1.0, points / 14.0);
            cairo_rectangle(cr_, 0, 1, extents.x_advance, thickness);
            cairo_fill(cr_);
        }
    }
    cairo_restore(cr_);
    return true;
}

// Draws the image `surface`, which covers `bounds`, from srcRect onto dstRect (picture
// coordinates), through `mask`.
void Painter::PaintImage(cairo_surface_t* surface, const Rect& bounds, const Rect& srcRect,
                         const Rect& dstRect, const std::optional<Region>& mask) {
    // An empty destination or source rectangle draws nothing.
    const Rect dst = ToCanvas(dstRect);
    if (dst.Empty() || srcRect.Empty()) {
        return;
    }
    cairo_save(cr_);
    // The mask is mapped to canvas coordinates and clipped first, and the destination rectangle
    // then narrows the clip.
    if (mask) {
        cairo_new_path(cr_);
        AddRegionPath(cr_, pict::MapRegion(*mask, vertical_, horizontal_));
        cairo_clip(cr_);
    }
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, dst.left, dst.top);
    // Each source pixel is scaled onto the destination: a 100x50 source rectangle on a 200x100
    // destination doubles every pixel. The surface starts at bounds' corner, so this offset puts
    // srcRect's corner at the destination's corner.
    cairo_scale(cr_, static_cast<double>(dst.Width()) / srcRect.Width(),
                static_cast<double>(dst.Height()) / srcRect.Height());
    cairo_set_source_surface(cr_, surface, bounds.left - srcRect.left, bounds.top - srcRect.top);
    // Pixels stay pixels when the page is enlarged.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// Empty records draw nothing. Others spend width*height from the pixel budget before the surface
// is allocated, so an oversized record fails first.
bool Painter::DrawPixelCopy(const pict::PixelCopy& copy) {
    const pict::PixelSource& source = copy.source;
    const int width = source.bounds.Width();
    const int height = source.bounds.Height();
    if (width <= 0 || height <= 0) {
        return true;
    }
    if (!budget_.Spend(static_cast<int64_t>(width) * height)) {
        return Fail("pixel budget spent");
    }
    // When the source's alpha carries nothing, the decoder is asked for opaque pixels.
    const bool opaque = !pict::HasMeaningfulAlpha(source);
    // srcOr on a bitmap leaves its clear bits transparent. Transparent mode drops pixels whose
    // colour equals the background, whatever their alpha.
    const bool skipClear = copy.mode == pict::kSrcOr && !source.pixMap;
    const bool skipBackground = copy.mode == pict::kTransparent;
    const Rgba bg = state_.background;
    std::vector<Rgba> row(static_cast<size_t>(width));
    std::vector<uint8_t> clear(static_cast<size_t>(width));
    std::vector<uint8_t> scratch;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return Fail("out of memory for a pixel record");
    }
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        if (!pict::DecodeSourceRow(source, y, opaque, state_.foreground, bg, scratch, row, clear)) {
            return Fail("damaged pixel data");
        }
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            Rgba c = row[static_cast<size_t>(x)];
            if ((skipClear && clear[static_cast<size_t>(x)]) ||
                (skipBackground && c.r == bg.r && c.g == bg.g && c.b == bg.b)) {
                c.a = 0;
            } else if (copy.matte) {
                c.a = static_cast<uint8_t>(
                    c.a * copy.matte->weights[static_cast<size_t>(y) * copy.matte->width + x] /
                    255);
            }
            out[x] = Premultiplied(c);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    // The surface covers source.bounds, and PaintImage picks srcRect out of it.
    PaintImage(surface.get(), source.bounds, copy.srcRect, copy.dstRect, copy.mask);
    return true;
}

// A decoding failure stops painting with the decoder's reason. Decoded pixels are drawn fully
// opaque.
bool Painter::DrawQuickTime(const pict::QuickTimeImage& image) {
    std::vector<Rgba> pixels;
    std::string why;
    if (!pict::DecodeQuickTime(image, pixels, why)) {
        return Fail(why);
    }
    Surface surface = MakeSurface(image.width, image.height, [&](int x, int y) {
        Rgba c = pixels[static_cast<size_t>(y) * image.width + x];
        c.a = 255;
        return c;
    });
    if (!surface) {
        return Fail("out of memory for a QuickTime image");
    }
    // JPEG pixels go into the document as the JPEG they came as.
    const auto& payload = image.payload;
    // The payload is attached only for the JPEG codec and only when it begins with the JPEG
    // start-of-image marker.
    if (image.codec == kJpegCodec && payload.size() > 2 && payload[0] == 0xFF &&
        payload[1] == 0xD8) {
        // Cairo keeps the malloc'd copy and frees it with std::free. If the copy cannot be
        // allocated, the image is still drawn from its decoded pixels.
        auto* copy = static_cast<unsigned char*>(std::malloc(payload.size()));
        if (copy != nullptr) {
            std::memcpy(copy, payload.data(), payload.size());
            cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, copy, payload.size(),
                                        std::free, copy);
        }
    }
    // The decoded image's bounds start at 0,0 and have its own size.
    PaintImage(surface.get(), Rect{0, 0, image.height, image.width}, image.srcRect, image.dstRect,
               image.mask);
    return true;
}

}  // namespace

// Paints the whole picture onto cr. notes collects approximations, reason explains a false result,
// and texts, when not null, receives every text run.
bool PaintPicture(cairo_t* cr, const pict::Picture& picture, std::string& notes,
                  std::string& reason, std::vector<TextRun>* texts) {
    return Painter(cr, picture, notes, reason, texts).Run();
}

// True when at least one display item is a vector operation. A picture made only of pixel records,
// images or state items gives false.
bool HasVectorDrawing(const pict::Picture& picture) {
    return std::any_of(picture.items.begin(), picture.items.end(), [](const auto& item) {
        return std::holds_alternative<pict::VectorOp>(item);
    });
}

}  // namespace tessaro::vector
