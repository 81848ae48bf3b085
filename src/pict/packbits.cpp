#include "pict/packbits.h"

#include <algorithm>
#include <cstring>

namespace tessaro::pict {

bool UnpackBits(std::span<const uint8_t> packed, std::span<uint8_t> row, int unitBytes) {
    const size_t unit = static_cast<size_t>(unitBytes);
    size_t in = 0;
    size_t out = 0;
    while (out < row.size()) {
        if (in >= packed.size()) {
            return false;
        }
        const int flag = static_cast<int8_t>(packed[in++]);
        if (flag == -128) {
            continue;
        }
        if (flag >= 0) {
            const size_t bytes = static_cast<size_t>(flag + 1) * unit;
            if (packed.size() - in < bytes) {
                return false;
            }
            const size_t n = std::min(bytes, row.size() - out);
            std::memcpy(row.data() + out, packed.data() + in, n);
            in += bytes;
            out += n;
        } else {
            if (packed.size() - in < unit) {
                return false;
            }
            const size_t times = static_cast<size_t>(1 - flag);
            for (size_t t = 0; t < times && out < row.size(); ++t) {
                const size_t n = std::min(unit, row.size() - out);
                std::memcpy(row.data() + out, packed.data() + in, n);
                out += n;
            }
            in += unit;
        }
    }
    return true;
}

}  // namespace tessaro::pict
