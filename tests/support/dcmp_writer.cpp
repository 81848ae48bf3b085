#include "dcmp_writer.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

namespace tessaro::test {
namespace {

// A few constant-table words per scheme, listed here rather than taken from the decoder so that
// round trips check the decoder's tables: {opcode or index, word}.
using ConstantWord = std::pair<uint8_t, uint16_t>;
constexpr std::array<ConstantWord, 4> kDcmp0Constants = {
    {{0x4B, 0x0000}, {0x4C, 0x4EBA}, {0x4E, 0x4E75}, {0x6C, 0xFFFF}}};
constexpr std::array<ConstantWord, 3> kDcmp1Constants = {
    {{0xD5, 0x0000}, {0xD6, 0x0001}, {0xDD, 0xFFFF}}};
constexpr std::array<ConstantWord, 4> kDcmp2Constants = {
    {{0x00, 0x0000}, {0x01, 0x0008}, {0x02, 0x4EBA}, {0x17, 0xFFFF}}};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The variable-length integer of 'dcmp' 0 and 1 in its shortest form.
void PutPacked(std::vector<uint8_t>& out, int32_t value) {
    if (value >= 0 && value < 0x80) {
        out.push_back(static_cast<uint8_t>(value));
    } else if (value >= -0x4000 && value <= 0x3EFF) {
        out.push_back(static_cast<uint8_t>((value >> 8) + 0xC0));
        out.push_back(static_cast<uint8_t>(value & 0xFF));
    } else {
        out.push_back(0xFF);
        PutBigEndian(out, static_cast<uint32_t>(value), 4);
    }
}

template <size_t N>
std::optional<uint8_t> ConstantFor(const std::array<ConstantWord, N>& table,
                                   std::span<const uint8_t> at) {
    if (at.size() < 2) {
        return std::nullopt;
    }
    const uint16_t word = static_cast<uint16_t>(at[0] << 8 | at[1]);
    for (const auto& [code, value] : table) {
        if (value == word) {
            return code;
        }
    }
    return std::nullopt;
}

size_t RunLength(std::span<const uint8_t> at) {
    const auto end = std::find_if(at.begin(), at.end(), [&](uint8_t b) { return b != at[0]; });
    return std::min<size_t>(end - at.begin(), 0x10000);
}

// The shared shape of the 'dcmp' 0 and 1 writers: byte runs of 8 or more, constant words, then
// 4-byte chunks remembered on first sight and referred to after, and a short literal for the
// tail. The callbacks write what differs between the two schemes.
struct TokenScheme {
    void (*chunk)(std::vector<uint8_t>&, std::span<const uint8_t>, size_t memoIndex);
    void (*reference)(std::vector<uint8_t>&, size_t memoIndex);
    void (*tail)(std::vector<uint8_t>&, std::span<const uint8_t>);
    std::optional<uint8_t> (*constant)(std::span<const uint8_t>);
};

std::vector<uint8_t> CompressTokens(std::span<const uint8_t> data, int dcmpId,
                                    const TokenScheme& scheme) {
    std::vector<uint8_t> out = CompressedHeader(8, dcmpId, static_cast<uint32_t>(data.size()));
    std::map<std::vector<uint8_t>, size_t> memo;
    size_t pos = 0;
    while (pos < data.size()) {
        const std::span<const uint8_t> at = data.subspan(pos);
        const size_t run = RunLength(at);
        if (run >= 8) {
            out.insert(out.end(), {0xFE, 0x02});
            PutPacked(out, at[0]);
            PutPacked(out, static_cast<int32_t>(run - 1));
            pos += run;
        } else if (const auto code = scheme.constant(at)) {
            out.push_back(*code);
            pos += 2;
        } else if (at.size() >= 4) {
            std::vector<uint8_t> chunk(at.begin(), at.begin() + 4);
            if (const auto known = memo.find(chunk); known != memo.end()) {
                scheme.reference(out, known->second);
            } else {
                scheme.chunk(out, at.first(4), memo.size());
                memo.emplace(std::move(chunk), memo.size());
            }
            pos += 4;
        } else {
            scheme.tail(out, at);
            pos = data.size();
        }
    }
    out.push_back(0xFF);
    return out;
}

// 'dcmp' 0 counts literals in words; every third chunk uses the packed-length form.
void Dcmp0Chunk(std::vector<uint8_t>& out, std::span<const uint8_t> chunk, size_t memoIndex) {
    if (memoIndex % 3 == 2) {
        out.push_back(0x10);
        PutPacked(out, 2);
    } else {
        out.push_back(0x12);
    }
    out.insert(out.end(), chunk.begin(), chunk.end());
}

void Dcmp0Reference(std::vector<uint8_t>& out, size_t index) {
    if (index < 0x28) {
        out.push_back(static_cast<uint8_t>(0x23 + index));
    } else if (index < 0x228) {
        out.push_back(static_cast<uint8_t>(0x20 + (index - 0x28) / 0x100));
        out.push_back(static_cast<uint8_t>(index - 0x28));
    } else {
        out.push_back(0x22);
        PutBigEndian(out, static_cast<uint32_t>(index - 0x28), 2);
    }
}

// Up to three bytes: a one-word literal, padded with a zero byte when odd (the decoder drops the
// byte beyond the header's length).
void Dcmp0Tail(std::vector<uint8_t>& out, std::span<const uint8_t> tail) {
    const size_t words = (tail.size() + 1) / 2;
    out.push_back(static_cast<uint8_t>(words));
    out.insert(out.end(), tail.begin(), tail.end());
    if (tail.size() % 2 != 0) {
        out.push_back(0x00);
    }
}

// 'dcmp' 1 counts literals in bytes; every third chunk uses the packed-length form.
void Dcmp1Chunk(std::vector<uint8_t>& out, std::span<const uint8_t> chunk, size_t memoIndex) {
    if (memoIndex % 3 == 2) {
        out.push_back(0xD1);
        PutPacked(out, 4);
    } else {
        out.push_back(0x13);
    }
    out.insert(out.end(), chunk.begin(), chunk.end());
}

void Dcmp1Reference(std::vector<uint8_t>& out, size_t index) {
    if (index < 0xB0) {
        out.push_back(static_cast<uint8_t>(0x20 + index));
    } else if (index < 0x1B0) {
        out.insert(out.end(), {0xD2, static_cast<uint8_t>(index - 0xB0)});
    } else if (index < 0x2B0) {
        out.insert(out.end(), {0xD3, static_cast<uint8_t>(index - 0x1B0)});
    } else {
        out.push_back(0xD4);
        PutBigEndian(out, static_cast<uint32_t>(index - 0xB0), 2);
    }
}

void Dcmp1Tail(std::vector<uint8_t>& out, std::span<const uint8_t> tail) {
    out.push_back(static_cast<uint8_t>(tail.size() - 1));
    out.insert(out.end(), tail.begin(), tail.end());
}

// A bit stream written most significant bit first, as 'dcmp' 3 reads it.
struct BitWriter {
    std::vector<uint8_t>& out;
    int used = 8;  // bits used in out.back()

    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            out.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used));
            ++used;
        }
    }
};

// 'dcmp' 3's copy-length code for 0 to 2042, the inverse of the decoder's table.
void PutCopyLength(BitWriter& bits, uint32_t value) {
    if (value < 2) {
        bits.Put(0, 1);
        bits.Put(value, 1);
    } else if (value == 2) {
        bits.Put(0b100, 3);
    } else if (value < 5) {
        bits.Put(0b101, 3);
        bits.Put(value - 3, 1);
    } else if (value < 7) {
        bits.Put(0b1100, 4);
        bits.Put(value - 5, 1);
    } else if (value < 11) {
        bits.Put(0b1101, 4);
        bits.Put(value - 7, 2);
    } else {
        struct Code {
            uint32_t base;
            int ones;
            int bits;
        };
        constexpr Code kCodes[] = {{1019, 10, 10}, {507, 9, 9}, {251, 8, 8}, {123, 7, 7},
                                   {59, 6, 6},     {27, 5, 5},  {19, 4, 3},  {11, 3, 3}};
        for (const Code& code : kCodes) {
            if (value >= code.base) {
                bits.Put((1u << code.ones) - 1, code.ones);
                if (code.ones < 10) {
                    bits.Put(0, 1);
                }
                bits.Put(value - code.base, code.bits);
                return;
            }
        }
    }
}

// 'dcmp' 3's literal-count code for 1 to 63.
void PutLiteralCount(BitWriter& bits, uint32_t count) {
    if (count == 1) {
        bits.Put(0, 1);
    } else if (count < 4) {
        bits.Put(0b100 + count - 2, 3);
    } else if (count < 8) {
        bits.Put(0b110, 3);
        bits.Put(count - 4, 2);
    } else if (count < 16) {
        bits.Put(0b111, 3);
        bits.Put(count - 8, 4);
    } else if (count < 32) {
        bits.Put(0b111, 3);
        bits.Put(8 + (count - 16) / 4, 4);
        bits.Put((count - 16) % 4, 2);
    } else {
        bits.Put(0b111, 3);
        bits.Put(12 + (count - 32) / 8, 4);
        bits.Put((count - 32) % 8, 3);
    }
}

// 'dcmp' 3's distance code for 1 to `written`, in the group that `written` selects.
void PutDistance(BitWriter& bits, size_t written, uint32_t distance) {
    constexpr uint32_t kGroupLimits[] = {0x0A,   0x14,   0x28,    0x50,    0xA0,
                                         0x2A0,  0x3E8,  0xA80,   0x1500,  0x2A00,
                                         0x5400, 0xA800, 0x11170, 0x2A000, 0x54000};
    int k = 0;
    while (written > kGroupLimits[k]) {
        ++k;
    }
    if (distance <= (1u << k)) {
        bits.Put(0, 1);
        bits.Put(distance - 1, k);
    } else if (distance <= (5u << k)) {
        bits.Put(0b10, 2);
        bits.Put(distance - (1u << k) - 1, k + 2);
    } else {
        int n = 1;
        while ((5u << k) + (1u << n) < written) {
            ++n;
        }
        if (k == 7 && written > 0x66C && written <= 0x680) {
            n = 11;
        }
        bits.Put(0b11, 2);
        bits.Put(distance - (5u << k) - 1, n);
    }
}

// The longest earlier match of at least 3 bytes at `pos` within a 2048-byte window:
// {length, distance}, length 0 when there is none.
std::pair<size_t, size_t> LongestMatch(std::span<const uint8_t> data, size_t pos) {
    std::pair<size_t, size_t> best = {0, 0};
    const size_t longest = std::min<size_t>(data.size() - pos, 2044);
    for (size_t from = pos > 2048 ? pos - 2048 : 0; from < pos; ++from) {
        size_t length = 0;
        while (length < longest && data[from + length] == data[pos + length]) {
            ++length;
        }
        if (length >= 3 && length >= best.first) {
            best = {length, pos - from};
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> CompressedHeader(int version, int dcmpId, uint32_t length,
                                      std::span<const uint8_t> parameters) {
    std::vector<uint8_t> out;
    PutBigEndian(out, 0xA89F6572, 4);
    PutBigEndian(out, 18, 2);
    out.push_back(static_cast<uint8_t>(version));
    out.push_back(0x01);
    PutBigEndian(out, length, 4);
    if (version == 9) {
        PutBigEndian(out, static_cast<uint16_t>(dcmpId), 2);
        for (size_t i = 0; i < 4; ++i) {
            out.push_back(i < parameters.size() ? parameters[i] : 0);
        }
    } else {
        out.insert(out.end(), {0x00, 0x00});
        PutBigEndian(out, static_cast<uint16_t>(dcmpId), 2);
        out.insert(out.end(), {0x00, 0x00});
    }
    return out;
}

std::vector<uint8_t> CompressDcmp0(std::span<const uint8_t> data) {
    static constexpr TokenScheme kScheme = {
        Dcmp0Chunk, Dcmp0Reference, Dcmp0Tail,
        [](std::span<const uint8_t> at) { return ConstantFor(kDcmp0Constants, at); }};
    return CompressTokens(data, 0, kScheme);
}

std::vector<uint8_t> CompressDcmp1(std::span<const uint8_t> data) {
    static constexpr TokenScheme kScheme = {
        Dcmp1Chunk, Dcmp1Reference, Dcmp1Tail,
        [](std::span<const uint8_t> at) { return ConstantFor(kDcmp1Constants, at); }};
    return CompressTokens(data, 1, kScheme);
}

// Tagged, on the fixed table: words found in the table become one-byte indexes, the rest
// literal words; an odd length ends with its last byte as it stands.
std::vector<uint8_t> CompressDcmp2(std::span<const uint8_t> data) {
    const std::array<uint8_t, 4> parameters = {0x00, 0x00, 0x00, 0x02};
    std::vector<uint8_t> out =
        CompressedHeader(9, 2, static_cast<uint32_t>(data.size()), parameters);
    const size_t words = data.size() / 2;
    for (size_t group = 0; group < words; group += 8) {
        const size_t tagAt = out.size();
        out.push_back(0);
        for (size_t i = group; i < std::min(words, group + 8); ++i) {
            const std::span<const uint8_t> word = data.subspan(2 * i, 2);
            if (const auto index = ConstantFor(kDcmp2Constants, word)) {
                out[tagAt] |= static_cast<uint8_t>(0x80 >> (i - group));
                out.push_back(*index);
            } else {
                out.insert(out.end(), word.begin(), word.end());
            }
        }
    }
    if (data.size() % 2 != 0) {
        out.push_back(data.back());
    }
    return out;
}

// Greedy LZ77: the longest match of 3 bytes or more within the last 2048 bytes is copied;
// other bytes go out in literal blocks, which end where a match starts (a short block must be
// followed by a copy) or after 63 bytes.
std::vector<uint8_t> CompressDcmp3(std::span<const uint8_t> data) {
    std::vector<uint8_t> out = CompressedHeader(9, 3, static_cast<uint32_t>(data.size()));
    BitWriter bits{out};
    bool literalAllowed = true;
    size_t pos = 0;
    while (pos < data.size()) {
        auto [length, distance] = LongestMatch(data, pos);
        if (length == 0) {
            size_t count = 1;
            while (count < 63 && pos + count < data.size() &&
                   LongestMatch(data, pos + count).first == 0) {
                ++count;
            }
            PutCopyLength(bits, 0);
            PutLiteralCount(bits, static_cast<uint32_t>(count));
            for (size_t i = 0; i < count; ++i) {
                bits.Put(data[pos + i], 8);
            }
            literalAllowed = count == 63;
            pos += count;
            continue;
        }
        PutCopyLength(bits, static_cast<uint32_t>(length - (literalAllowed ? 2 : 3)));
        PutDistance(bits, pos, static_cast<uint32_t>(distance));
        literalAllowed = true;
        pos += length;
    }
    return out;
}

}  // namespace tessaro::test
