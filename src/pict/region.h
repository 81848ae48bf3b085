// QuickDraw regions, decoded to horizontal bands of spans (never to a bitmap the size of their
// bounds), and the span arithmetic the rasteriser clips with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pict/geometry.h"

namespace tessaro::pict {

// Pixels left <= x < right of one row.
struct Span {
    int left = 0;
    int right = 0;
    bool operator==(const Span&) const = default;
};

// Rows top <= y < bottom, all covering the same spans (sorted, disjoint, non-empty).
struct Band {
    int top = 0;
    int bottom = 0;
    std::vector<Span> spans;
};

// A region: its bounds and, unless it is the whole bounds rectangle, its bands (sorted by top,
// disjoint). An empty bounds rectangle is the empty region.
struct Region {
    Rect bounds;
    bool rectangular = true;
    std::vector<Band> bands;
};

inline Region RectRegion(const Rect& r) { return Region{r.Empty() ? Rect{} : r, true, {}}; }

// Decodes a region record (size word, bounds, then rows of inversion points ending in 0x7FFF)
// from `bytes`, which hold exactly the record. nullopt with `reason` set when the record is
// malformed: a bad size, rows out of order or outside the bounds, odd point counts.
std::optional<Region> DecodeRegion(std::span<const uint8_t> bytes, std::string& reason);

// The spans of row `y` of `region` (empty when the row is outside it) into `out`.
void RowSpans(const Region& region, int y, std::vector<Span>& out);

// The spans in both `a` and `b` into `out` (both sorted and disjoint).
void IntersectSpans(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out);

// Moves a region by (dv, dh) and scales it by num/den per axis (coordinates mapped with the
// same rounding as rectangles: floor((x - origin) * num / den)).
struct AxisMap {
    int origin = 0;   // source coordinate that maps to 0
    int64_t num = 1;  // scale numerator
    int64_t den = 1;  // scale denominator (> 0)
    int Map(int x) const;
};
Region MapRegion(const Region& region, const AxisMap& vertical, const AxisMap& horizontal);

}  // namespace tessaro::pict
