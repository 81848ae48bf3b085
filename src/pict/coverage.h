// Which canvas pixels a QuickDraw shape, pen stroke or line of text covers: rows of spans,
// never a bitmap the size of the shape. Shapes with curved or slanted edges are drawn through
// the drawing module's coverage masks; rectangles and regions become spans directly.
#pragma once

#include <span>
#include <vector>

#include "draw/mask.h"
#include "pict/geometry.h"
#include "pict/region.h"

namespace tessaro::pict {

// Rows top <= y < top + rows.size(), each holding sorted, disjoint spans.
struct Coverage {
    int top = 0;
    std::vector<std::vector<Span>> rows;

    bool Empty() const { return rows.empty(); }
};

// The pixels of `rect` (canvas coordinates) inside `limit`.
Coverage RectCoverage(const Rect& rect, const Rect& limit);

// The pixels of `outer` that are not in `inner` (a frame), inside `limit`.
Coverage RectFrameCoverage(const Rect& outer, const Rect& inner, const Rect& limit);

// The pixels of `region` (canvas coordinates) inside `limit`.
Coverage RegionCoverage(const Region& region, const Rect& limit);

// The pixels of `region` that are not in it shrunk by `penWidth` and `penHeight` on every
// side (QuickDraw's frame of a region), inside `limit`.
Coverage RegionFrameCoverage(const Region& region, int penWidth, int penHeight, const Rect& limit);

// The covered pixels of a mask.
Coverage MaskCoverage(const CoverageMask& mask);

// The pieces drawn through masks, inside `limit`.
Coverage ShapesCoverage(std::span<const MaskShape> shapes, MaskFill fill, const Rect& limit);

// The area a pen of `penWidth` x `penHeight` (hanging below and to the right of its point)
// sweeps moving from `from` to `to` (canvas coordinates), as a convex polygon turning the same
// way as every other sweep, so that sweeps may be joined with MaskFill::NonZero.
MaskShape PenSweep(Point from, Point to, int penWidth, int penHeight);

// Both coverages joined into `into`.
void AddCoverage(Coverage& into, const Coverage& more);

// Pixels in the coverage.
int64_t CoveredPixels(const Coverage& coverage);

}  // namespace tessaro::pict
