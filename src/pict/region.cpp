/*
 * Decodes region records into bands of horizontal spans and answers which spans of a canvas row
 * lie inside a region. Also intersects span lists and maps regions through an AxisMap. A record
 * holds a size, bounds, then rows of x inversion points, each row and the whole list ended by
 * kRegionEnd. Each row's points toggle a running set, so a band's spans are what all earlier rows
 * have built up. RowSpans and IntersectSpans rely on bands sorted by top without overlap and on
 * sorted disjoint spans, which DecodeRegion and MapRegion produce.
 */
#include "pict/region.h"

#include <algorithm>

#include "pict/limits.h"
#include "pict/reader.h"

namespace tessaro::pict {
namespace {

constexpr int kRegionEnd = 0x7FFF;

// Toggles inversion point `x` in the sorted set `points`.
void Toggle(std::vector<int>& points, int x) {
    // Points {2,6}: toggling 6 leaves {2}; toggling 9 then gives {2,9}.
    const auto at = std::lower_bound(points.begin(), points.end(), x);
    if (at != points.end() && *at == x) {
        points.erase(at);
    } else {
        points.insert(at, x);
    }
}

// Consecutive points pair into spans; a trailing unpaired point is dropped.
std::vector<Span> SpansOf(const std::vector<int>& points) {
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        spans.push_back({points[i], points[i + 1]});
    }
    return spans;
}

}  // namespace

int AxisMap::Map(int x) const {
    const int64_t scaled = (static_cast<int64_t>(x) - origin) * num;
    // floor division for negative values
    int64_t q = scaled / den;
    // Floors rather than truncating: origin 0, num 1, den 2 and x -3 give -3 / 2 = -1, adjusted to
    // -2.
    if ((scaled % den != 0) && (scaled < 0)) {
        --q;
    }
    return static_cast<int>(std::clamp<int64_t>(q, -(int64_t{1} << 30), int64_t{1} << 30));
}

std::optional<Region> DecodeRegion(std::span<const uint8_t> bytes, std::string& reason) {
    Reader in(bytes);
    const int size = in.U16();
    const Rect bounds = in.ReadRect();
    // The size field must equal the length of the whole byte span given.
    if (!in.Ok() || size < kMinShapeBytes || static_cast<size_t>(size) != bytes.size()) {
        reason = "malformed region size";
        return std::nullopt;
    }
    // A record of exactly header size is the plain rectangle of its bounds.
    if (size == kMinShapeBytes) {
        return RectRegion(bounds);
    }
    // Everything after the header is 16-bit words, so the remainder must be even.
    if ((size - kMinShapeBytes) % 2 != 0 || bounds.Empty()) {
        reason = "malformed region";
        return std::nullopt;
    }
    Region region;
    region.bounds = bounds;
    region.rectangular = false;
    std::vector<int> points;
    size_t totalSpans = 0;
    // Starting one above bounds.top allows a first row at bounds.top; later rows must strictly
    // increase.
    int lastRow = bounds.top - 1;
    while (true) {
        const int row = in.S16();
        if (!in.Ok()) {
            reason = "region runs past its size";
            return std::nullopt;
        }
        if (row == kRegionEnd) {
            break;
        }
        if (row <= lastRow) {
            reason = "region rows out of order";
            return std::nullopt;
        }
        if (!region.bands.empty()) {
            // The previous band ends where the next listed row starts, even if this row empties
            // the running set.
            region.bands.back().bottom = row;
        }
        int lastX = bounds.left - 1;
        size_t count = 0;
        while (true) {
            const int x = in.S16();
            if (!in.Ok()) {
                reason = "region runs past its size";
                return std::nullopt;
            }
            if (x == kRegionEnd) {
                break;
            }
            if (x <= lastX) {
                reason = "region points out of order";
                return std::nullopt;
            }
            lastX = x;
            Toggle(points, x);
            ++count;
        }
        // Only even point counts per row are accepted.
        if (count % 2 != 0) {
            reason = "region row with an odd number of points";
            return std::nullopt;
        }
        lastRow = row;
        // Counts the spans of every band, not distinct spans, against kMaxRegionSpans.
        totalSpans += points.size() / 2;
        if (totalSpans > static_cast<size_t>(kMaxRegionSpans)) {
            reason = "region too complex";
            return std::nullopt;
        }
        if (!points.empty()) {
            // The bottom is provisional and is replaced by the next row. With bounds.bottom 50,
            // row 10 {0,4} opens [10,50). Row 20 {4,8} closes it at 20 and opens [20,50) with span
            // [0,8). A final row 30 {0,8} empties the set and closes that band at 30.
            region.bands.push_back({row, std::max(row, bounds.bottom), SpansOf(points)});
        }
    }
    // A closed region leaves no inversion points open and has consumed every byte.
    if (!points.empty() || in.Position() != bytes.size()) {
        reason = "region not closed";
        return std::nullopt;
    }
    // Drop empty bands left by rows whose points cancelled out.
    std::erase_if(region.bands, [](const Band& b) { return b.spans.empty() || b.top >= b.bottom; });
    return region;
}

void RowSpans(const Region& region, int y, std::vector<Span>& out) {
    out.clear();
    if (region.bounds.Empty() || y < region.bounds.top || y >= region.bounds.bottom) {
        return;
    }
    if (region.rectangular) {
        out.push_back({region.bounds.left, region.bounds.right});
        return;
    }
    // The last band whose top is at or above y is found; y may still fall in the gap below its
    // bottom.
    const auto band = std::upper_bound(region.bands.begin(), region.bands.end(), y,
                                       [](int row, const Band& b) { return row < b.top; });
    if (band == region.bands.begin()) {
        return;
    }
    const Band& b = *(band - 1);
    if (y < b.bottom) {
        out = b.spans;
    }
}

// Both inputs must be sorted and disjoint; the walk advances whichever span ends first. {[0,10)}
// with {[2,4),[6,12)} gives {[2,4),[6,10)}.
void IntersectSpans(std::span<const Span> a, std::span<const Span> b, std::vector<Span>& out) {
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const int left = std::max(a[i].left, b[j].left);
        const int right = std::min(a[i].right, b[j].right);
        if (left < right) {
            out.push_back({left, right});
        }
        if (a[i].right < b[j].right) {
            ++i;
        } else {
            ++j;
        }
    }
}

Region MapRegion(const Region& region, const AxisMap& vertical, const AxisMap& horizontal) {
    Region mapped;
    mapped.rectangular = region.rectangular;
    const Rect& b = region.bounds;
    mapped.bounds = {vertical.Map(b.top), horizontal.Map(b.left), vertical.Map(b.bottom),
                     horizontal.Map(b.right)};
    // An empty mapped bounds yields an empty region, so RowSpans returns nothing for it.
    if (mapped.bounds.Empty()) {
        return Region{};
    }
    for (const Band& band : region.bands) {
        // Band edges are mapped separately, so downscaling can collapse a band to no height; such
        // bands are dropped.
        Band m{vertical.Map(band.top), vertical.Map(band.bottom), {}};
        if (m.top >= m.bottom) {
            continue;
        }
        for (const Span& s : band.spans) {
            const Span ms{horizontal.Map(s.left), horizontal.Map(s.right)};
            if (ms.left < ms.right) {
                // Spans that touch or overlap after mapping are merged, keeping the list sorted
                // and disjoint for IntersectSpans.
                if (!m.spans.empty() && m.spans.back().right >= ms.left) {
                    m.spans.back().right = std::max(m.spans.back().right, ms.right);
                } else {
                    m.spans.push_back(ms);
                }
            }
        }
        if (m.spans.empty()) {
            continue;
        }
        // Trimming the top to the previous band's bottom keeps bands ordered without overlap, as
        // RowSpans' search needs.
        if (!mapped.bands.empty() && mapped.bands.back().bottom > m.top) {
            m.top = mapped.bands.back().bottom;
            if (m.top >= m.bottom) {
                continue;
            }
        }
        mapped.bands.push_back(std::move(m));
    }
    return mapped;
}

}  // namespace tessaro::pict
