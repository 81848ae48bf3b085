#include "platform/sha256.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/file_io.h"

namespace tessaro {
namespace {

// FIPS 180-4: the first 32 bits of the fractional parts of the cube roots of the first 64
// primes, and of the square roots of the first 8 for the initial state.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The running state of one digest: blocks of 64 bytes go through Compress as they fill.
struct Sha256 {
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<uint8_t, 64> block{};
    size_t filled = 0;
    uint64_t length = 0;  // bytes taken so far
};

void Compress(Sha256& s) {
    std::array<uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        w[i] = uint32_t{s.block[4 * i]} << 24 | uint32_t{s.block[4 * i + 1]} << 16 |
               uint32_t{s.block[4 * i + 2]} << 8 | uint32_t{s.block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3];
    uint32_t e = s.h[4], f = s.h[5], g = s.h[6], hh = s.h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    s.h[0] += a;
    s.h[1] += b;
    s.h[2] += c;
    s.h[3] += d;
    s.h[4] += e;
    s.h[5] += f;
    s.h[6] += g;
    s.h[7] += hh;
}

void Update(Sha256& s, const uint8_t* bytes, size_t size) {
    s.length += size;
    while (size > 0) {
        const size_t take = std::min(size, s.block.size() - s.filled);
        std::memcpy(s.block.data() + s.filled, bytes, take);
        s.filled += take;
        bytes += take;
        size -= take;
        if (s.filled == s.block.size()) {
            Compress(s);
            s.filled = 0;
        }
    }
}

std::string Finish(Sha256& s) {
    const uint64_t bits = s.length * 8;
    const uint8_t one = 0x80;
    Update(s, &one, 1);
    const uint8_t zero = 0;
    while (s.filled != 56) {
        Update(s, &zero, 1);
    }
    for (int shift = 56; shift >= 0; shift -= 8) {
        const uint8_t byte = static_cast<uint8_t>(bits >> shift);
        Update(s, &byte, 1);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : s.h) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex += kHex[(word >> shift) & 0xF];
        }
    }
    return hex;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Sha256 s;
    Update(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return Finish(s);
}

std::optional<FileDigest> DigestFile(const std::string& path) {
    const Fd fd = OpenForReading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        return std::nullopt;
    }
    Sha256 s;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const long count = ReadFull(fd.Get(), buffer.data(), buffer.size());
        if (count < 0) {
            return std::nullopt;
        }
        Update(s, buffer.data(), static_cast<size_t>(count));
        if (static_cast<size_t>(count) < buffer.size()) {
            break;
        }
    }
    const auto bytes = static_cast<int64_t>(s.length);
    return FileDigest{Finish(s), bytes};
}

}  // namespace tessaro
