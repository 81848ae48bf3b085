// QuickDraw's plain geometry records: signed 16-bit coordinates that lie between pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tessaro::pict {

struct Point {
    int v = 0;
    int h = 0;
};

// top, left, bottom, right; empty when bottom <= top or right <= left.
struct Rect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return bottom <= top || right <= left; }
    bool operator==(const Rect&) const = default;
};

inline Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (r.Empty()) {
        return Rect{};
    }
    return r;
}

// An 8-bit-per-channel colour with alpha (255 opaque).
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};

// QuickDraw's 16-bit colour component to 8 bits, rounded to the nearest.
inline uint8_t Component8(uint16_t value) { return static_cast<uint8_t>((value + 128u) / 257u); }

}  // namespace tessaro::pict
