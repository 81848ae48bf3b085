/*
 * Unpacks PackBits data into a row and measures how many packed bytes make up one row. UnpackBits
 * writes into the caller's row and cuts a run at the row's end. PackedLength reads the same flags
 * without writing and reports the consumed prefix only when the runs end exactly at rowSize. Both
 * skip flag -128 and fail, with false or 0, when the packed bytes run out before the row is
 * complete.
 */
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
            // Flag n of 0..127 means n + 1 units; with unitBytes 2, flag 3 copies 8 bytes. `in`
            // skips the whole literal even when only part of it fits the row.
            const size_t bytes = static_cast<size_t>(flag + 1) * unit;
            // `in` never exceeds packed.size() here, so this subtraction cannot wrap.
            if (packed.size() - in < bytes) {
                return false;
            }
            const size_t n = std::min(bytes, row.size() - out);
            const uint8_t* from = packed.data() + in;
            uint8_t* to = row.data() + out;
            if (n <= 8) {  // short literals are the common case; a call costs more
                for (size_t i = 0; i < n; ++i) {
                    to[i] = from[i];
                }
            } else {
                std::memcpy(to, from, n);
            }
            in += bytes;
            out += n;
        } else {
            if (packed.size() - in < unit) {
                return false;
            }
            // Flag -3 gives 1 - (-3) = 4 repetitions.
            const size_t times = static_cast<size_t>(1 - flag);
            if (unit == 1) {
                const size_t n = std::min(times, row.size() - out);
                std::memset(row.data() + out, packed[in], n);
                out += n;
                in += 1;
                continue;
            }
            // A wider unit is copied once per repetition, and the last copy is cut if the row ends
            // inside a unit.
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

size_t PackedLength(std::span<const uint8_t> packed, size_t rowSize, int unitBytes) {
    const size_t unit = static_cast<size_t>(unitBytes);
    size_t in = 0;
    size_t out = 0;
    while (out < rowSize) {
        if (in >= packed.size()) {
            return 0;
        }
        const int flag = static_cast<int8_t>(packed[in++]);
        if (flag == -128) {
            continue;
        }
        const size_t units =
            flag >= 0 ? static_cast<size_t>(flag + 1) : static_cast<size_t>(1 - flag);
        // A repeat stores one unit, whatever its count.
        const size_t stored = flag >= 0 ? units * unit : unit;
        if (packed.size() - in < stored) {
            return 0;
        }
        in += stored;
        out += units * unit;
    }
    // A last run that crosses the row's end leaves `out` past rowSize and gives 0; rowSize 5 with
    // flag 5 (six bytes) gives out = 6.
    return out == rowSize ? in : 0;
}

}  // namespace tessaro::pict
