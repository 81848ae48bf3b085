// What one picture may cost: a time limit and a number of pixels written.
#pragma once

#include <chrono>
#include <cstdint>

namespace tessaro::pict {

struct Budget {
    std::chrono::steady_clock::time_point deadline;
    int64_t pixelsLeft = 0;

    bool TimeLeft() const { return std::chrono::steady_clock::now() < deadline; }
    // Takes `pixels` from the budget; false once it is spent.
    bool Spend(int64_t pixels) {
        pixelsLeft -= pixels;
        return pixelsLeft >= 0;
    }
};

}  // namespace tessaro::pict
