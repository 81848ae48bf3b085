/*
 * Builds Coverage values (rows of sorted, disjoint spans) for rectangles, rectangle frames,
 * regions and their frames, masks and mask shapes, and joins them. Region and frame shapes go
 * through CoverRows, which fills each row by a callback, clips it to the area's columns and trims
 * empty end rows. Masks become spans by scanning each byte row for runs. PenSweep makes the
 * polygon a pen traces for the mask path, and AddCoverage merges pieces with UniteSpans so rows
 * stay sorted and disjoint. The builders trim empty end rows, so one that covers nothing returns
 * no rows at all.
 */
#include "pict/coverage.h"

#include <algorithm>

namespace tessaro::pict {
namespace {

// The spans of `a` that are not in `b` (both sorted and disjoint).
void SubtractSpans(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out) {
    // For example, a=[0,10) and b=[2,4),[6,8) give [0,2), [4,6), [8,10).
    out.clear();
    size_t j = 0;
    for (const Span& s : a) {
        int left = s.left;
        // Because `a` is sorted, spans of `b` ending at or before this span's start cannot cut any
        // later span either, so j only moves forward over the whole call.
        while (j < b.size() && b[j].right <= left) {
            ++j;
        }
        // k walks the spans of `b` that may cut this span; each one emits the gap before it and
        // moves `left` past it. When `b` runs out or lies beyond the span, the rest of the span is
        // emitted.
        size_t k = j;
        while (left < s.right) {
            if (k == b.size() || b[k].left >= s.right) {
                out.push_back({left, s.right});
                break;
            }
            // A span of `b` that starts at or before `left` leaves no gap to emit; it only moves
            // `left` on.
            if (b[k].left > left) {
                out.push_back({left, b[k].left});
            }
            left = std::max(left, b[k].right);
            ++k;
        }
    }
}

// Merges two sorted, disjoint span lists in order of their left ends, joining spans that overlap
// or touch.
void UniteSpans(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out) {
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // Takes from `a` while its next span starts no later than `b`'s; once one side is used up,
        // the other is drained.
        const Span next =
            (j == b.size() || (i < a.size() && a[i].left <= b[j].left)) ? a[i++] : b[j++];
        // The >= joins touching spans, so [0,3) and [3,5) become one [0,5) rather than two
        // adjacent pieces.
        if (!out.empty() && out.back().right >= next.left) {
            out.back().right = std::max(out.back().right, next.right);
        } else {
            out.push_back(next);
        }
    }
}

// Clips each span to [left, right); spans left empty by the clipping, or empty already (zero-width
// spans callers push), are dropped.
void LimitSpans(std::vector<Span>& spans, int left, int right) {
    std::vector<Span> kept;
    for (const Span& s : spans) {
        const Span c{std::max(s.left, left), std::min(s.right, right)};
        if (c.left < c.right) {
            kept.push_back(c);
        }
    }
    spans.swap(kept);
}

// Drops empty rows at both ends.
void Trim(Coverage& coverage) {
    size_t first = 0;
    while (first < coverage.rows.size() && coverage.rows[first].empty()) {
        ++first;
    }
    size_t last = coverage.rows.size();
    while (last > first && coverage.rows[last - 1].empty()) {
        --last;
    }
    // A coverage with no covered row is reset to the default value (top 0, no rows), so Empty()
    // reports it.
    if (first == last) {
        coverage = Coverage{};
        return;
    }
    // The tail is erased first so that `last`, counted from the original start, is still the right
    // index.
    coverage.rows.erase(coverage.rows.begin() + static_cast<ptrdiff_t>(last), coverage.rows.end());
    coverage.rows.erase(coverage.rows.begin(),
                        coverage.rows.begin() + static_cast<ptrdiff_t>(first));
    // The top moves down by the number of leading rows dropped.
    coverage.top += static_cast<int>(first);
}

// The coverage of `area` (already within the limit) row by row: `spans(y, row)` fills each row,
// which is then cut to the area's columns; empty rows at either end are dropped.
template <typename RowFill>
Coverage CoverRows(const Rect& area, RowFill spans) {
    Coverage coverage;
    if (area.Empty()) {
        return coverage;
    }
    coverage.top = area.top;
    // One row per line of the area; row index y - area.top.
    coverage.rows.resize(static_cast<size_t>(area.Height()));
    for (int y = area.top; y < area.bottom; ++y) {
        std::vector<Span>& row = coverage.rows[static_cast<size_t>(y - area.top)];
        spans(y, row);
        LimitSpans(row, area.left, area.right);
    }
    Trim(coverage);
    return coverage;
}

}  // namespace

Coverage RectCoverage(const Rect& rect, const Rect& limit) {
    const Rect r = Intersect(rect, limit);
    Coverage coverage;
    if (r.Empty()) {
        return coverage;
    }
    coverage.top = r.top;
    // Every row holds the same single span.
    coverage.rows.assign(static_cast<size_t>(r.Height()), std::vector<Span>{{r.left, r.right}});
    return coverage;
}

Coverage RectFrameCoverage(const Rect& outer, const Rect& inner, const Rect& limit) {
    // With nothing inside, the frame is the whole outer rectangle, as when the pen fills it.
    if (inner.Empty()) {
        return RectCoverage(outer, limit);
    }
    return CoverRows(Intersect(outer, limit), [&](int y, std::vector<Span>& row) {
        // Rows above or below `inner` are covered across the full width, and the others get a left
        // and a right strip. A strip is zero-width when `inner` touches that side and is then
        // dropped by LimitSpans.
        if (y < inner.top || y >= inner.bottom) {
            row.push_back({outer.left, outer.right});
        } else {
            row.push_back({outer.left, inner.left});
            row.push_back({inner.right, outer.right});
        }
    });
}

Coverage RegionCoverage(const Region& region, const Rect& limit) {
    return CoverRows(Intersect(region.bounds, limit),
                     [&](int y, std::vector<Span>& row) { RowSpans(region, y, row); });
}

Coverage RegionFrameCoverage(const Region& region, int penWidth, int penHeight, const Rect& limit) {
    if (region.rectangular) {
        const Rect& b = region.bounds;
        // The inner rectangle is the bounds shrunk by the pen: bounds (0,0,10,10) with a 2x2 pen
        // give (2,2,8,8). A pen at least half a side wide makes it empty, and the whole rectangle
        // is covered.
        return RectFrameCoverage(
            b, Rect{b.top + penHeight, b.left + penWidth, b.bottom - penHeight, b.right - penWidth},
            limit);
    }
    Coverage whole = RegionCoverage(region, limit);
    std::vector<Span> near;
    std::vector<Span> inner;
    std::vector<Span> both;
    std::vector<Span> frame;
    // Each row of the region (already clipped to `limit`) loses the pixels that lie inside the
    // shrunk region.
    for (size_t i = 0; i < whole.rows.size(); ++i) {
        const int y = whole.top + static_cast<int>(i);
        // The shrunk region keeps a pixel whose neighbours within the pen's size are all in.
        inner.clear();
        bool first = true;
        // The window spans 2 * penHeight + 1 rows centred on y; a pixel stays inner only if every
        // row in it keeps the pixel after shrinking.
        for (int dy = -penHeight; dy <= penHeight; ++dy) {
            RowSpans(region, y + dy, near);
            std::vector<Span> shrunk;
            for (const Span& s : near) {
                // Each span loses penWidth at both ends: with penWidth 2, [0,10) becomes [2,8),
                // and [0,4), no wider than 4, vanishes.
                if (s.right - s.left > 2 * penWidth) {
                    shrunk.push_back({s.left + penWidth, s.right - penWidth});
                }
            }
            if (first) {
                inner = std::move(shrunk);
                first = false;
            } else {
                IntersectSpans(inner, shrunk, both);
                inner.swap(both);
            }
            // Once the intersection is empty no further row can add to it, so the remaining rows
            // are skipped.
            if (inner.empty()) {
                break;
            }
        }
        // `inner` is not clipped, but subtracting only removes pixels, so the row stays within
        // `limit`. A row that becomes empty is dropped by the Trim below if it lies at either end.
        SubtractSpans(whole.rows[i], inner, frame);
        whole.rows[i].swap(frame);
    }
    Trim(whole);
    return whole;
}

Coverage MaskCoverage(const CoverageMask& mask) {
    Coverage coverage;
    if (mask.Empty()) {
        return coverage;
    }
    coverage.top = mask.top;
    coverage.rows.resize(static_cast<size_t>(mask.height));
    for (int y = 0; y < mask.height; ++y) {
        // The mask holds one byte per pixel, row by row, `width` bytes to a row; any non-zero byte
        // is covered.
        const uint8_t* row = mask.covered.data() + static_cast<size_t>(y) * mask.width;
        std::vector<Span>& spans = coverage.rows[static_cast<size_t>(y)];
        int x = 0;
        while (x < mask.width) {
            while (x < mask.width && row[x] == 0) {
                ++x;
            }
            const int start = x;
            while (x < mask.width && row[x] != 0) {
                ++x;
            }
            if (x > start) {
                // Runs are shifted by the mask's left edge: bytes 0,1,1,0,1 with left 10 give
                // [11,13) and [14,15).
                spans.push_back({mask.left + start, mask.left + x});
            }
        }
    }
    Trim(coverage);
    return coverage;
}

Coverage ShapesCoverage(std::span<const MaskShape> shapes, MaskFill fill, const Rect& limit) {
    // An empty limit returns at once without building a mask.
    if (limit.Empty()) {
        return {};
    }
    return MaskCoverage(
        ShapeMask(shapes, fill, limit.left, limit.top, limit.Width(), limit.Height()));
}

MaskShape PenSweep(Point from, Point to, int penWidth, int penHeight) {
    // The corners of the pen at both ends, pulled in a little so that a pixel centre lying
    // exactly on a slanted edge (a 45-degree line) falls outside, one pixel per step as
    // QuickDraw draws it.
    constexpr double kInset = 1.0 / 64;
    // Four corners of the pen at each end, eight points in all, whose hull is the swept area.
    std::vector<CanvasPoint> corners;
    for (const Point p : {from, to}) {
        // For a 1x1 pen at (0,0) the corners span 1/64 to 63/64, still holding that pixel's centre
        // at (0.5, 0.5).
        const double left = p.h + kInset;
        const double top = p.v + kInset;
        const double right = p.h + penWidth - kInset;
        const double bottom = p.v + penHeight - kInset;
        corners.push_back({left, top});
        corners.push_back({right, top});
        corners.push_back({right, bottom});
        corners.push_back({left, bottom});
    }
    // Convex hull (monotone chain), counter-clockwise on screen for every sweep.
    std::sort(corners.begin(), corners.end(), [](const CanvasPoint& a, const CanvasPoint& b) {
        // Sorted by x, then by y, as the monotone chain needs.
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [](const CanvasPoint& o, const CanvasPoint& a, const CanvasPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Room for both chains; k counts the points kept.
    std::vector<CanvasPoint> hull(corners.size() * 2);
    size_t k = 0;
    for (const CanvasPoint& p : corners) {
        // The lower chain. Popping on cross <= 0 also drops collinear points and the duplicate
        // corners that arise when `from` equals `to`, so no vertex repeats.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The upper chain walks back from the second-last point; `lower` = k + 1 stops it from popping
    // points of the lower chain.
    for (size_t i = corners.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0) {
            --k;
        }
        hull[k++] = corners[i];
    }
    // The last point added is the first corner again, so it is dropped.
    hull.resize(k > 1 ? k - 1 : k);
    MaskShape shape;
    shape.kind = MaskShape::Kind::Polygon;
    shape.points = std::move(hull);
    return shape;
}

void AddCoverage(Coverage& into, const Coverage& more) {
    if (more.Empty()) {
        return;
    }
    if (into.Empty()) {
        into = more;
        return;
    }
    // Into rows top 5..7 and more rows top 3..6 give top 3 and bottom max(8, 7) = 8, so 5 rows;
    // into's rows land at offsets 2..4.
    const int top = std::min(into.top, more.top);
    const int bottom = std::max(into.top + static_cast<int>(into.rows.size()),
                                more.top + static_cast<int>(more.rows.size()));
    std::vector<std::vector<Span>> rows(static_cast<size_t>(bottom - top));
    for (size_t i = 0; i < into.rows.size(); ++i) {
        // Rows are moved, not copied; rows neither coverage has stay empty.
        rows[static_cast<size_t>(into.top - top) + i] = std::move(into.rows[i]);
    }
    std::vector<Span> joined;
    for (size_t i = 0; i < more.rows.size(); ++i) {
        std::vector<Span>& row = rows[static_cast<size_t>(more.top - top) + i];
        // `joined` is reused as scratch for each row and swapped in, keeping each row sorted and
        // disjoint.
        UniteSpans(row, more.rows[i], joined);
        row.swap(joined);
    }
    into.top = top;
    into.rows = std::move(rows);
}

// Sums span widths over all rows into a 64-bit total.
int64_t CoveredPixels(const Coverage& coverage) {
    int64_t total = 0;
    for (const auto& row : coverage.rows) {
        for (const Span& s : row) {
            total += s.right - s.left;
        }
    }
    return total;
}

}  // namespace tessaro::pict
