// BinHex 4.0: text. After the line "(This file must be converted with BinHex 4.0)" comes, between
// two colons, a 6-bit encoding of run-length encoded bytes (0x90 n repeats the byte before it
// n - 1 more times; 0x90 0 is 0x90 itself): a header (name, Finder type and creator, flags,
// fork lengths), the data fork and the resource fork, each followed by a CRC-16/XMODEM.
#include <algorithm>
#include <array>
#include <string_view>

#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr std::string_view kBanner = "(This file must be converted with BinHex";
constexpr std::string_view kAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr uint8_t kRunMarker = 0x90;
// Header, three CRCs and room for two forks of the largest item.
constexpr uint64_t kLargestDecoded = 2 * kMaxItemBytes + 1024;

size_t FindBanner(ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find(kBanner);
}

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& value : table) {
        value = -1;
    }
    for (size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// The bytes between the colons, decoded and expanded; nullopt with `reason` when damaged.
std::optional<Bytes> Decode(ByteView bytes, std::string* reason) {
    const size_t banner = FindBanner(bytes);
    size_t at = banner == std::string_view::npos ? 0 : banner + kBanner.size();
    while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
        ++at;
    }
    while (at < bytes.size() && bytes[at] != ':') {
        ++at;
    }
    if (at == bytes.size()) {
        *reason = "no encoded data";
        return std::nullopt;
    }
    ++at;
    Bytes out;
    uint32_t bits = 0;
    int bitCount = 0;
    bool pendingRun = false;
    for (; at < bytes.size() && bytes[at] != ':'; ++at) {
        const uint8_t c = bytes[at];
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            continue;
        }
        const int8_t value = kDecode[c];
        if (value < 0) {
            *reason = "invalid character at byte " + std::to_string(at);
            return std::nullopt;
        }
        bits = bits << 6 | static_cast<uint32_t>(value);
        bitCount += 6;
        if (bitCount < 8) {
            continue;
        }
        bitCount -= 8;
        const auto byte = static_cast<uint8_t>(bits >> bitCount);
        bits &= (1u << bitCount) - 1;
        if (pendingRun) {
            pendingRun = false;
            if (byte == 0) {
                out.push_back(kRunMarker);
            } else if (out.empty()) {
                *reason = "run without a byte before it at byte " + std::to_string(at);
                return std::nullopt;
            } else {
                if (out.size() + byte > kLargestDecoded) {
                    *reason = "decoded data beyond the limit";
                    return std::nullopt;
                }
                out.insert(out.end(), byte - 1u, out.back());
            }
        } else if (byte == kRunMarker) {
            pendingRun = true;
        } else {
            if (out.size() >= kLargestDecoded) {
                *reason = "decoded data beyond the limit";
                return std::nullopt;
            }
            out.push_back(byte);
        }
    }
    if (at == bytes.size()) {
        // Cut off before the closing colon: what is there may still hold both forks.
        out.shrink_to_fit();
    }
    return out;
}

}  // namespace

bool SniffBinHex(ByteView head) { return FindBanner(head) != std::string_view::npos; }

std::optional<MacFile> ReadBinHex(ByteView bytes, std::string* reason) {
    std::string why;
    const std::optional<Bytes> decoded = Decode(bytes, &why);
    auto fail = [&](std::string text) -> std::optional<MacFile> {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return std::nullopt;
    };
    if (!decoded) {
        return fail(why);
    }
    const ByteView d(*decoded);
    if (d.empty() || !Fits(d, 0, 1u + d[0] + 1 + 4 + 4 + 2 + 4 + 4 + 2)) {
        return fail("header cut short");
    }
    const size_t nameLength = d[0];
    MacFile file;
    file.name.assign(reinterpret_cast<const char*>(d.data() + 1), nameLength);
    size_t at = 1 + nameLength + 1;  // the name, then a version byte
    file.type = FourCharCode(d, at);
    file.creator = FourCharCode(d, at + 4);
    const uint32_t dataLength = Be32(d, at + 10);
    const uint32_t resourceLength = Be32(d, at + 14);
    at += 18;
    if (Crc16Xmodem(d.first(at)) != Be16(d, at)) {
        file.problems.push_back("header CRC mismatch");
    }
    at += 2;
    if (dataLength > kMaxItemBytes || resourceLength > kMaxItemBytes) {
        return fail("fork beyond the limit");
    }
    // Each fork is taken as far as it is there; a fork cut short is named.
    auto takeFork = [&](uint32_t length, Bytes& fork, const char* name) {
        const size_t available = std::min<size_t>(length, d.size() - std::min(at, d.size()));
        fork.assign(d.begin() + static_cast<std::ptrdiff_t>(std::min(at, d.size())),
                    d.begin() + static_cast<std::ptrdiff_t>(std::min(at, d.size()) + available));
        if (available < length) {
            file.problems.push_back(std::string(name) + " cut short");
        } else if (!Fits(d, at + length, 2) || Crc16Xmodem(fork) != Be16(d, at + length)) {
            file.problems.push_back(std::string(name) + " CRC mismatch");
        }
        at += length + size_t{2};
    };
    takeFork(dataLength, file.data, "data fork");
    takeFork(resourceLength, file.resources, "resource fork");
    return file;
}

}  // namespace tessaro::containers
