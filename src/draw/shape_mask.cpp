// Coverage masks of shapes without a graphics library: each shape becomes closed contours of
// straight edges (curves as cubic Béziers, divided until flat), whose corners are put on a grid
// of 1/64 pixel, and a scanline fill samples each pixel's centre. The conventions are those of
// an aliased QPainter fill, which drew these masks before, so that pictures keep their pixels:
// a centre exactly on a top or left edge is outside, on a bottom or right edge inside; edge
// positions step from row to row in 16.16 fixed point; curves are divided while the control
// points stray more than a quarter of the chord's size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "draw/mask.h"

namespace tessaro {
namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

// Closed outlines, each a list of corners.
using Contours = std::vector<std::vector<Vec>>;

// How far a Bézier's control points may stray from its chord, relative to the chord's size,
// before it is divided further.
constexpr double kFlatness = 0.25;
// The deepest a Bézier is divided.
constexpr int kMaxDivisions = 31;
// A quarter of a circle as a cubic Bézier: its control points lie this share of the radius
// along the tangents.
constexpr double kQuarterCircle = 0.5522847498;

struct Bezier {
    Vec p[4];
};

// Cuts a Bézier at parameter t into the part before and the part after, by de Casteljau.
void CutAt(const Bezier& b, double t, Bezier& before, Bezier& after) {
    auto lerp = [t](Vec a, Vec d) { return Vec{a.x + t * (d.x - a.x), a.y + t * (d.y - a.y)}; };
    const Vec ab = lerp(b.p[0], b.p[1]);
    const Vec bc = lerp(b.p[1], b.p[2]);
    const Vec cd = lerp(b.p[2], b.p[3]);
    const Vec abc = lerp(ab, bc);
    const Vec bcd = lerp(bc, cd);
    const Vec point = lerp(abc, bcd);
    before = {{b.p[0], ab, abc, point}};
    after = {{point, bcd, cd, b.p[3]}};
}

// Whether the control points lie close enough to the chord for the chord to stand for it.
bool Flat(const Bezier& b) {
    const double dx = b.p[3].x - b.p[0].x;
    const double dy = b.p[3].y - b.p[0].y;
    double size = std::abs(dx) + std::abs(dy);
    double stray = 0;
    if (size > 1) {
        stray = std::abs(dx * (b.p[0].y - b.p[1].y) - dy * (b.p[0].x - b.p[1].x)) +
                std::abs(dx * (b.p[0].y - b.p[2].y) - dy * (b.p[0].x - b.p[2].x));
    } else {
        stray = std::abs(b.p[0].x - b.p[1].x) + std::abs(b.p[0].y - b.p[1].y) +
                std::abs(b.p[0].x - b.p[2].x) + std::abs(b.p[0].y - b.p[2].y);
        size = 1;
    }
    return stray < kFlatness * size;
}

// Appends the corners of the flattened Bézier after its start, in order: the first half is
// finished before the second.
void AddBezier(const Bezier& bezier, std::vector<Vec>& out) {
    std::vector<Bezier> stack{bezier};
    stack.reserve(kMaxDivisions + 1);
    while (!stack.empty()) {
        const Bezier b = stack.back();
        if (Flat(b) || stack.size() > static_cast<size_t>(kMaxDivisions)) {
            out.push_back(b.p[3]);
            stack.pop_back();
            continue;
        }
        Bezier first;
        Bezier second;
        CutAt(b, 0.5, first, second);
        stack.back() = second;
        stack.push_back(first);
    }
}

// The part of a Bézier between parameters t0 and t1 (t0 < 1), by two de Casteljau cuts.
Bezier Portion(const Bezier& b, double t0, double t1) {
    if (t0 == 0 && t1 == 1) {
        return b;
    }
    Bezier before;
    Bezier rest = b;
    if (t0 > 0) {
        CutAt(b, t0, before, rest);
    }
    Bezier part;
    Bezier after;
    CutAt(rest, (t1 - t0) / (1 - t0), part, after);
    return part;
}

bool NearZero(double v) { return std::abs(v) <= 1e-12; }
bool NearlyEqual(double a, double b) {
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// The unit quarter circle from (1, 0) to (0, 1) as a Bézier has these coordinates at t.
Vec UnitQuarterAt(double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * t * u * u;
    const double c = 3 * t * t * u;
    const double d = t * t * t;
    return {a + b + c * kQuarterCircle, d + c + b * kQuarterCircle};
}

// The parameter of the unit quarter Bézier at `degrees` (0..90) of its arc: two Newton steps
// towards the point whose x is the angle's cosine, two more towards the one whose y is its sine,
// and the middle of both, as the arcs drawn before were cut.
double ArcParameter(double degrees) {
    if (NearZero(degrees)) {
        return 0;
    }
    if (NearlyEqual(degrees, 90)) {
        return 1;
    }
    const double k = kQuarterCircle;
    const double radians = degrees * std::numbers::pi / 180;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // x(t) = (2 - 3k) t^3 + 3 (k - 1) t^2 + 1;  y(t) = (3k - 2) t^3 + (3 - 6k) t^2 + 3k t.
    double tc = degrees / 90;
    for (int step = 0; step < 2; ++step) {
        const double value = ((2 - 3 * k) * tc + 3 * (k - 1)) * tc * tc + 1 - cosine;
        const double slope = ((6 - 9 * k) * tc + 6 * (k - 1)) * tc;
        tc -= value / slope;
    }
    double ts = tc;
    for (int step = 0; step < 2; ++step) {
        const double value = (((3 * k - 2) * ts - 6 * k + 3) * ts + 3 * k) * ts - sine;
        const double slope = ((9 * k - 6) * ts + 12 * k - 6) * ts + 3 * k;
        ts -= value / slope;
    }
    return (tc + ts) / 2;
}

// The ellipse in a box as four quarter Béziers: 13 points counter-clockwise on the page from
// three o'clock, corners at 0, 3, 6, 9 and 12 (three o'clock again).
struct Ring {
    Vec p[13];
};

Ring RingOf(double x, double y, double w, double h) {
    const double w2 = w / 2;
    const double h2 = h / 2;
    const double w2k = w2 * kQuarterCircle;
    const double h2k = h2 * kQuarterCircle;
    return {{{x + w, y + h2},
             {x + w, y + h2 + h2k},
             {x + w2 + w2k, y + h},
             {x + w2, y + h},
             {x + w2 - w2k, y + h},
             {x, y + h2 + h2k},
             {x, y + h2},
             {x, y + h2 - h2k},
             {x + w2 - w2k, y},
             {x + w2, y},
             {x + w2 + w2k, y},
             {x + w, y + h2 - h2k},
             {x + w, y + h2}}};
}

// The point of the arc's curves at `angle` degrees (counter-clockwise from three o'clock).
Vec EllipsePoint(double x, double y, double w, double h, double angle) {
    const double turn = angle - 360 * std::floor(angle / 360);
    const auto quadrant = static_cast<int>(turn / 90);
    double t = ArcParameter(90 * (turn / 90 - quadrant));
    if ((quadrant & 1) != 0) {
        t = 1 - t;
    }
    Vec p = UnitQuarterAt(t);
    if (quadrant == 1 || quadrant == 2) {
        p.x = -p.x;
    }
    if (quadrant == 0 || quadrant == 1) {
        p.y = -p.y;
    }
    return {x + w / 2 + w / 2 * p.x, y + h / 2 + h / 2 * p.y};
}

// Appends the arc of the ellipse in the box from `start` through `span` degrees (positive
// counter-clockwise, 0 at three o'clock), beginning with a corner at its start point: one
// Bézier per quarter it passes, the quarters it starts or ends inside cut to the arc.
void AddArc(double x, double y, double w, double h, double start, double span,
            std::vector<Vec>& out) {
    span = std::clamp(span, -360.0, 360.0);
    const Ring ring = RingOf(x, y, w, h);
    std::vector<Bezier> curves;
    if (start == 0 && (span == 360 || span == -360)) {
        out.push_back(ring.p[0]);
        for (int q = 0; q < 4; ++q) {
            curves.push_back(span > 0 ? Bezier{{ring.p[12 - 3 * q], ring.p[11 - 3 * q],
                                                ring.p[10 - 3 * q], ring.p[9 - 3 * q]}}
                                      : Bezier{{ring.p[3 * q], ring.p[3 * q + 1], ring.p[3 * q + 2],
                                                ring.p[3 * q + 3]}});
        }
    } else {
        int startSegment = static_cast<int>(std::floor(start / 90));
        int endSegment = static_cast<int>(std::floor((start + span) / 90));
        double startT = (start - startSegment * 90) / 90;
        double endT = (start + span - endSegment * 90) / 90;
        const int delta = span > 0 ? 1 : -1;
        if (delta < 0) {
            startT = 1 - startT;
            endT = 1 - endT;
        }
        if (NearZero(startT - 1)) {  // no empty first quarter
            startT = 0;
            startSegment += delta;
        }
        if (NearZero(endT)) {  // no empty last quarter
            endT = 1;
            endSegment -= delta;
        }
        startT = ArcParameter(startT * 90);
        endT = ArcParameter(endT * 90);
        const bool cutAtStart = !NearZero(startT);
        const bool cutAtEnd = !NearZero(endT - 1);
        const int end = endSegment + delta;
        auto firstOf = [](int segment) { return 3 * (3 - (((segment % 4) + 4) % 4)); };
        if (startSegment == end) {
            const int j = firstOf(startSegment);
            out.push_back(delta > 0 ? ring.p[j + 3] : ring.p[j]);
            return;
        }
        out.push_back(EllipsePoint(x, y, w, h, start));
        if (startSegment == endSegment && NearlyEqual(startT, endT)) {
            return;
        }
        for (int i = startSegment; i != end; i += delta) {
            const int j = firstOf(i);
            Bezier b = delta > 0 ? Bezier{{ring.p[j + 3], ring.p[j + 2], ring.p[j + 1], ring.p[j]}}
                                 : Bezier{{ring.p[j], ring.p[j + 1], ring.p[j + 2], ring.p[j + 3]}};
            if (i == startSegment) {
                if (i == endSegment && cutAtEnd) {
                    b = Portion(b, startT, endT);
                } else if (cutAtStart) {
                    b = Portion(b, startT, 1);
                }
            } else if (i == endSegment && cutAtEnd) {
                b = Portion(b, 0, endT);
            }
            curves.push_back(b);
        }
        curves.back().p[3] = EllipsePoint(x, y, w, h, start + span);
    }
    for (Bezier& b : curves) {
        b.p[0] = out.back();
        AddBezier(b, out);
    }
}

std::vector<Vec> OutlineOf(const MaskShape& shape) {
    std::vector<Vec> corners;
    const double x = shape.x;
    const double y = shape.y;
    const double w = shape.width;
    const double h = shape.height;
    switch (shape.kind) {
        case MaskShape::Kind::Polygon:
            for (const CanvasPoint& p : shape.points) {
                corners.push_back({p.x, p.y});
            }
            break;
        case MaskShape::Kind::Ellipse:
            // From three o'clock, clockwise on the page.
            AddArc(x, y, w, h, 0, -360, corners);
            break;
        case MaskShape::Kind::RoundedRect: {
            const double ovalWidth = std::min(std::abs(shape.cornerWidth), std::abs(w));
            const double ovalHeight = std::min(std::abs(shape.cornerHeight), std::abs(h));
            if (ovalWidth <= 0 || ovalHeight <= 0) {
                corners = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
                break;
            }
            // Clockwise on the page from the top-left corner's left end.
            corners.push_back(EllipsePoint(x, y, ovalWidth, ovalHeight, 180));
            AddArc(x, y, ovalWidth, ovalHeight, 180, -90, corners);
            AddArc(x + w - ovalWidth, y, ovalWidth, ovalHeight, 90, -90, corners);
            AddArc(x + w - ovalWidth, y + h - ovalHeight, ovalWidth, ovalHeight, 0, -90, corners);
            AddArc(x, y + h - ovalHeight, ovalWidth, ovalHeight, 270, -90, corners);
            break;
        }
        case MaskShape::Kind::Pie:
            corners.push_back({x + w / 2, y + h / 2});
            AddArc(x, y, w, h, shape.startAngle, shape.spanAngle, corners);
            break;
    }
    return corners;
}

// 26.6 fixed point: a 64th of a pixel.
// Halves round away from zero.
int64_t ToGrid(double v) { return static_cast<int64_t>(v >= 0 ? v * 64 + 0.5 : v * 64 - 0.5); }

// One edge of the outline over the rows whose centres it crosses, its x in 16.16 fixed point
// at the centre of row `top`, moving by `step` a row.
struct Edge {
    int64_t x;
    int64_t step;
    int top;
    int bottom;
    int winding;
};

constexpr int64_t kOne = 65536;

// Adds the edge from a to b (26.6, relative to the mask's top-left pixel) to `edges`, for the
// rows 0..rows-1; the part left of column 0 or right of column `columns` runs along that side.
void AddEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int rows, int64_t columns,
             std::vector<Edge>& edges) {
    int winding = 1;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        winding = -1;
    }
    // Rows whose centre lies below the top end, down to the one whose centre is on or above
    // the bottom end.
    int top = static_cast<int>(std::max<int64_t>(0, (ay + 32) >> 6));
    int bottom = static_cast<int>(std::min<int64_t>(rows - 1, (by - 32) >> 6));
    if (top > bottom) {
        return;
    }
    const int64_t leftSide = 0;
    const int64_t rightSide = columns * kOne;
    const int64_t start = kOne / 2 + ax * 1024;
    if (ax == bx) {
        edges.push_back({std::clamp(start, leftSide, rightSide), 0, top, bottom, winding});
        return;
    }
    const double slope = static_cast<double>(bx - ax) / static_cast<double>(by - ay);
    const auto step = static_cast<int64_t>(slope * kOne);
    int64_t x = start + ((step * (top * kOne + kOne / 2 - ay * 1024)) >> 16);
    // Where the edge lies outside a side, it runs along that side instead.
    for (const int64_t side : {leftSide, rightSide}) {
        const bool right = side == rightSide;
        if (x == side) {
            if ((step > 0) != right) {
                continue;
            }
            edges.push_back({side, 0, top, bottom, winding});
            return;
        }
        const int64_t last = x + step * (bottom - top);
        if (last == side) {
            if ((step < 0) != right) {
                continue;
            }
            edges.push_back({side, 0, top, bottom, winding});
            return;
        }
        if ((last < side) != (x < side)) {
            const auto rowsToSide = static_cast<int64_t>(static_cast<double>(side - x) /
                                                         (static_cast<double>(step) / kOne));
            if ((x < side) != right) {
                // The top part lies outside.
                const int height = static_cast<int>((rowsToSide + 1) >> 16);
                const int middle = top + height;
                edges.push_back({side, 0, top, middle, winding});
                if (middle == bottom) {
                    return;
                }
                x += step * (height + 1);
                top = middle + 1;
            } else {
                // The bottom part lies outside.
                const int height = static_cast<int>(rowsToSide >> 16);
                const int middle = top + height;
                if (middle != bottom) {
                    edges.push_back({side, 0, middle + 1, bottom, winding});
                    bottom = middle;
                }
            }
        } else if ((x < side) != right) {
            // Wholly outside.
            edges.push_back({side, 0, top, bottom, winding});
            return;
        }
    }
    edges.push_back({x, step, top, bottom, winding});
}

struct Crossing {
    int x;
    int winding;
};

}  // namespace

CoverageMask ShapeMask(std::span<const MaskShape> shapes, MaskFill fill, int left, int top,
                       int width, int height) {
    if (width <= 0 || height <= 0 || shapes.empty()) {
        return {};
    }
    Contours contours;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const MaskShape& shape : shapes) {
        std::vector<Vec> outline = OutlineOf(shape);
        if (outline.empty()) {
            continue;
        }
        for (const Vec& v : outline) {
            minX = std::min(minX, v.x);
            minY = std::min(minY, v.y);
            maxX = std::max(maxX, v.x);
            maxY = std::max(maxY, v.y);
        }
        contours.push_back(std::move(outline));
    }
    if (contours.empty() || !std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY)) {
        return {};
    }
    // The whole pixels of the box that the outline may touch.
    const double boxLeft = std::floor(std::max(minX, static_cast<double>(left)));
    const double boxTop = std::floor(std::max(minY, static_cast<double>(top)));
    const double boxRight = std::ceil(std::min(maxX, static_cast<double>(left) + width));
    const double boxBottom = std::ceil(std::min(maxY, static_cast<double>(top) + height));
    if (boxRight <= boxLeft || boxBottom <= boxTop) {
        return {};
    }
    CoverageMask mask;
    mask.left = static_cast<int>(boxLeft);
    mask.top = static_cast<int>(boxTop);
    mask.width = static_cast<int>(boxRight - boxLeft);
    mask.height = static_cast<int>(boxBottom - boxTop);

    std::vector<Edge> edges;
    for (const std::vector<Vec>& outline : contours) {
        const size_t n = outline.size();
        for (size_t i = 0; i < n; ++i) {
            const Vec& a = outline[i];
            const Vec& b = outline[(i + 1) % n];
            const int64_t ax = ToGrid(a.x - mask.left);
            const int64_t ay = ToGrid(a.y - mask.top);
            const int64_t bx = ToGrid(b.x - mask.left);
            const int64_t by = ToGrid(b.y - mask.top);
            if (ax != bx || ay != by) {
                AddEdge(ax, ay, bx, by, mask.height, mask.width, edges);
            }
        }
    }
    mask.covered.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.top < b.top; });
    const int windingMask = fill == MaskFill::NonZero ? ~0 : 1;
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    size_t next = 0;
    for (int y = 0; y < mask.height; ++y) {
        while (next < edges.size() && edges[next].top <= y) {
            active.push_back(&edges[next++]);
        }
        std::erase_if(active, [y](const Edge* e) { return e->bottom < y; });
        crossings.clear();
        for (const Edge* e : active) {
            crossings.push_back(
                {static_cast<int>((e->x + e->step * (y - e->top)) >> 16), e->winding});
        }
        std::stable_sort(crossings.begin(), crossings.end(),
                         [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        uint8_t* row = mask.covered.data() + static_cast<size_t>(y) * mask.width;
        int winding = 0;
        int from = 0;
        for (const Crossing& c : crossings) {
            if ((winding & windingMask) != 0) {
                std::fill(row + std::clamp(from, 0, mask.width),
                          row + std::clamp(c.x, 0, mask.width), uint8_t{1});
            }
            from = c.x;
            winding += c.winding;
        }
    }
    return mask;
}

}  // namespace tessaro
