// Expansion of compressed resources by the System's own decompressors.
//
// 'dcmp' 0 and 1 are byte-coded: each opcode writes literal bytes (optionally remembered in a
// table of earlier literals), repeats a remembered literal, writes a word from a constant table,
// or runs an extended operation (byte and word runs, delta-coded words and longs, and the
// segment-loader and jump-table patterns of 68000 code). 'dcmp' 2 writes words, each either an
// index into a table of 256 words (fixed, or carried by the resource) or, when the stream is
// tagged, a literal word; a tag byte says which for the next eight words. 'dcmp' 3 is an LZ77
// scheme on a bit stream: literal blocks and copies from earlier output, with variable-length
// codes for lengths and distances.
//
// Counts are taken modulo 0x10000 where the System's 68000 code counts with 16-bit loops, since
// real resources rely on it (some carry garbage in the upper half of a count).
#include "containers/dcmp.h"

#include <algorithm>
#include <array>
#include <utility>

#include "containers/bytes.h"

namespace tessaro::containers {
namespace {

constexpr uint32_t kSignature = 0xA89F6572;
constexpr size_t kHeaderSize = 18;
// The most output memory reserved before expanding: a header may promise far more than its data
// holds, so the rest grows only as bytes are actually written.
constexpr size_t kInitialReserve = size_t{1} << 20;

// 'dcmp' 0's constant words, for opcodes 0x4B to 0xFD: frequent 68000 instruction words.
constexpr std::array<uint16_t, 179> kDcmp0Words = {
    0x0000, 0x4EBA, 0x0008, 0x4E75, 0x000C, 0x4EAD, 0x2053, 0x2F0B, 0x6100, 0x0010, 0x7000, 0x2F00,
    0x486E, 0x2050, 0x206E, 0x2F2E, 0xFFFC, 0x48E7, 0x3F3C, 0x0004, 0xFFF8, 0x2F0C, 0x2006, 0x4EED,
    0x4E56, 0x2068, 0x4E5E, 0x0001, 0x588F, 0x4FEF, 0x0002, 0x0018, 0x6000, 0xFFFF, 0x508F, 0x4E90,
    0x0006, 0x266E, 0x0014, 0xFFF4, 0x4CEE, 0x000A, 0x000E, 0x41EE, 0x4CDF, 0x48C0, 0xFFF0, 0x2D40,
    0x0012, 0x302E, 0x7001, 0x2F28, 0x2054, 0x6700, 0x0020, 0x001C, 0x205F, 0x1800, 0x266F, 0x4878,
    0x0016, 0x41FA, 0x303C, 0x2840, 0x7200, 0x286E, 0x200C, 0x6600, 0x206B, 0x2F07, 0x558F, 0x0028,
    0xFFFE, 0xFFEC, 0x22D8, 0x200B, 0x000F, 0x598F, 0x2F3C, 0xFF00, 0x0118, 0x81E1, 0x4A00, 0x4EB0,
    0xFFE8, 0x48C7, 0x0003, 0x0022, 0x0007, 0x001A, 0x6706, 0x6708, 0x4EF9, 0x0024, 0x2078, 0x0800,
    0x6604, 0x002A, 0x4ED0, 0x3028, 0x265F, 0x6704, 0x0030, 0x43EE, 0x3F00, 0x201F, 0x001E, 0xFFF6,
    0x202E, 0x42A7, 0x2007, 0xFFFA, 0x6002, 0x3D40, 0x0C40, 0x6606, 0x0026, 0x2D48, 0x2F01, 0x70FF,
    0x6004, 0x1880, 0x4A40, 0x0040, 0x002C, 0x2F08, 0x0011, 0xFFE4, 0x2140, 0x2640, 0xFFF2, 0x426E,
    0x4EB9, 0x3D7C, 0x0038, 0x000D, 0x6006, 0x422E, 0x203C, 0x670C, 0x2D68, 0x6608, 0x4A2E, 0x4AAE,
    0x002E, 0x4840, 0x225F, 0x2200, 0x670A, 0x3007, 0x4267, 0x0032, 0x2028, 0x0009, 0x487A, 0x0200,
    0x2F2B, 0x0005, 0x226E, 0x6602, 0xE580, 0x670E, 0x660A, 0x0050, 0x3E00, 0x660C, 0x2E00, 0xFFEE,
    0x206D, 0x2040, 0xFFE0, 0x5340, 0x6008, 0x0480, 0x0068, 0x0B7C, 0x4400, 0x41E8, 0x4841,
};

// 'dcmp' 1's constant words, for opcodes 0xD5 to 0xFD.
constexpr std::array<uint16_t, 41> kDcmp1Words = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x2E01, 0x3E01, 0x0101, 0x1E01, 0xFFFF, 0x0E01, 0x3100,
    0x1112, 0x0107, 0x3332, 0x1239, 0xED10, 0x0127, 0x2322, 0x0137, 0x0706, 0x0117, 0x0123,
    0x00FF, 0x002F, 0x070E, 0xFD3C, 0x0135, 0x0115, 0x0102, 0x0007, 0x003E, 0x05D5, 0x0201,
    0x0607, 0x0708, 0x3001, 0x0133, 0x0010, 0x1716, 0x373E, 0x3637,
};

// 'dcmp' 2's default table of 256 words, used unless the resource brings its own.
constexpr std::array<uint16_t, 256> kDcmp2Words = {
    0x0000, 0x0008, 0x4EBA, 0x206E, 0x4E75, 0x000C, 0x0004, 0x7000, 0x0010, 0x0002, 0x486E, 0xFFFC,
    0x6000, 0x0001, 0x48E7, 0x2F2E, 0x4E56, 0x0006, 0x4E5E, 0x2F00, 0x6100, 0xFFF8, 0x2F0B, 0xFFFF,
    0x0014, 0x000A, 0x0018, 0x205F, 0x000E, 0x2050, 0x3F3C, 0xFFF4, 0x4CEE, 0x302E, 0x6700, 0x4CDF,
    0x266E, 0x0012, 0x001C, 0x4267, 0xFFF0, 0x303C, 0x2F0C, 0x0003, 0x4ED0, 0x0020, 0x7001, 0x0016,
    0x2D40, 0x48C0, 0x2078, 0x7200, 0x588F, 0x6600, 0x4FEF, 0x42A7, 0x6706, 0xFFFA, 0x558F, 0x286E,
    0x3F00, 0xFFFE, 0x2F3C, 0x6704, 0x598F, 0x206B, 0x0024, 0x201F, 0x41FA, 0x81E1, 0x6604, 0x6708,
    0x001A, 0x4EB9, 0x508F, 0x202E, 0x0007, 0x4EB0, 0xFFF2, 0x3D40, 0x001E, 0x2068, 0x6606, 0xFFF6,
    0x4EF9, 0x0800, 0x0C40, 0x3D7C, 0xFFEC, 0x0005, 0x203C, 0xFFE8, 0xDEFC, 0x4A2E, 0x0030, 0x0028,
    0x2F08, 0x200B, 0x6002, 0x426E, 0x2D48, 0x2053, 0x2040, 0x1800, 0x6004, 0x41EE, 0x2F28, 0x2F01,
    0x670A, 0x4840, 0x2007, 0x6608, 0x0118, 0x2F07, 0x3028, 0x3F2E, 0x302B, 0x226E, 0x2F2B, 0x002C,
    0x670C, 0x225F, 0x6006, 0x00FF, 0x3007, 0xFFEE, 0x5340, 0x0040, 0xFFE4, 0x4A40, 0x660A, 0x000F,
    0x4EAD, 0x70FF, 0x22D8, 0x486B, 0x0022, 0x204B, 0x670E, 0x4AAE, 0x4E90, 0xFFE0, 0xFFC0, 0x002A,
    0x2740, 0x6702, 0x51C8, 0x02B6, 0x487A, 0x2278, 0xB06E, 0xFFE6, 0x0009, 0x322E, 0x3E00, 0x4841,
    0xFFEA, 0x43EE, 0x4E71, 0x7400, 0x2F2C, 0x206C, 0x003C, 0x0026, 0x0050, 0x1880, 0x301F, 0x2200,
    0x660C, 0xFFDA, 0x0038, 0x6602, 0x302C, 0x200C, 0x2D6E, 0x4240, 0xFFE2, 0xA9F0, 0xFF00, 0x377C,
    0xE580, 0xFFDC, 0x4868, 0x594F, 0x0034, 0x3E1F, 0x6008, 0x2F06, 0xFFDE, 0x600A, 0x7002, 0x0032,
    0xFFCC, 0x0080, 0x2251, 0x101F, 0x317C, 0xA029, 0xFFD8, 0x5240, 0x0100, 0x6710, 0xA023, 0xFFCE,
    0xFFD4, 0x2006, 0x4878, 0x002E, 0x504F, 0x43FA, 0x6712, 0x7600, 0x41E8, 0x4A6E, 0x20D9, 0x005A,
    0x7FFF, 0x51CA, 0x005C, 0x2E00, 0x0240, 0x48C7, 0x6714, 0x0C80, 0x2E9F, 0xFFD6, 0x8000, 0x1000,
    0x4842, 0x4A6B, 0xFFD2, 0x0048, 0x4A47, 0x4ED1, 0x206F, 0x0041, 0x600C, 0x2A78, 0x422E, 0x3200,
    0x6574, 0x6716, 0x0044, 0x486D, 0x2008, 0x486C, 0x0B7C, 0x2640, 0x0400, 0x0068, 0x206D, 0x000D,
    0x2A40, 0x000B, 0x003E, 0x0220,
};

// A compressed stream being expanded: the input after the header, a cursor into it, the output
// so far and the most bytes the output may hold. Every read and write below is checked against
// these bounds and reports failure instead of going past them.
struct Expansion {
    std::span<const uint8_t> in;
    size_t pos = 0;
    std::vector<uint8_t> out;
    size_t outLimit = 0;
};

// Literals that 'dcmp' 0 and 1 remember for later reference, as views into the input.
using Memo = std::vector<std::span<const uint8_t>>;

bool ReadBytes(Expansion& x, size_t count, std::span<const uint8_t>* bytes) {
    if (count > x.in.size() - x.pos) {
        return false;
    }
    *bytes = x.in.subspan(x.pos, count);
    x.pos += count;
    return true;
}

bool ReadUnsigned(Expansion& x, size_t width, uint32_t* value) {
    std::span<const uint8_t> bytes;
    if (!ReadBytes(x, width, &bytes)) {
        return false;
    }
    *value = 0;
    for (uint8_t b : bytes) {
        *value = (*value << 8) | b;
    }
    return true;
}

bool ReadByte(Expansion& x, uint32_t* value) { return ReadUnsigned(x, 1, value); }

// The variable-length signed integer of 'dcmp' 0 and 1: one byte 0x00-0x7F for 0 to 127; two
// bytes with a first byte 0x80-0xFE for (first - 0xC0) * 256 + second, -0x4000 to 0x3EFF; 0xFF
// followed by a big-endian 32-bit value.
bool ReadPacked(Expansion& x, int32_t* value) {
    uint32_t first = 0;
    if (!ReadByte(x, &first)) {
        return false;
    }
    if (first < 0x80) {
        *value = static_cast<int32_t>(first);
        return true;
    }
    uint32_t rest = 0;
    if (first == 0xFF) {
        if (!ReadUnsigned(x, 4, &rest)) {
            return false;
        }
        *value = static_cast<int32_t>(rest);
        return true;
    }
    if (!ReadByte(x, &rest)) {
        return false;
    }
    *value = (static_cast<int32_t>(first) - 0xC0) * 256 + static_cast<int32_t>(rest);
    return true;
}

// A repeat count as the 68000 code's 16-bit loops see it: the low 16 bits of the packed value
// plus one, so 1 to 0x10000.
bool ReadCount(Expansion& x, uint32_t* count) {
    int32_t value = 0;
    if (!ReadPacked(x, &value)) {
        return false;
    }
    *count = (static_cast<uint32_t>(value) & 0xFFFF) + 1;
    return true;
}

bool Put(Expansion& x, std::span<const uint8_t> bytes) {
    if (bytes.size() > x.outLimit - x.out.size()) {
        return false;
    }
    x.out.insert(x.out.end(), bytes.begin(), bytes.end());
    return true;
}

// Writes the low `width` bytes of `value`, big-endian.
bool PutValue(Expansion& x, uint32_t value, size_t width) {
    std::array<uint8_t, 4> bytes{};
    for (size_t i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
    return Put(x, std::span<const uint8_t>(bytes.data(), width));
}

bool PutWord(Expansion& x, uint32_t value) { return PutValue(x, value, 2); }

bool PutRun(Expansion& x, uint32_t value, size_t width, uint32_t count) {
    if (size_t{count} * width > x.outLimit - x.out.size()) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PutValue(x, value, width);
    }
    return true;
}

bool PutLiteral(Expansion& x, size_t count, Memo* memo) {
    std::span<const uint8_t> bytes;
    if (!ReadBytes(x, count, &bytes) || !Put(x, bytes)) {
        return false;
    }
    if (memo != nullptr) {
        memo->push_back(bytes);
    }
    return true;
}

// A literal whose length is a packed value times `unit` bytes.
bool PutPackedLiteral(Expansion& x, size_t unit, Memo* memo) {
    int32_t count = 0;
    return ReadPacked(x, &count) && count >= 0 &&
           PutLiteral(x, static_cast<size_t>(count) * unit, memo);
}

// Repeats remembered literal `index`; an index not yet remembered breaks the stream.
bool PutRemembered(Expansion& x, const Memo& memo, size_t index) {
    return index < memo.size() && Put(x, memo[index]);
}

// 0x3F3C segment 0xA9F0: "move.w #segment,-(sp); _LoadSeg", the tail of an unloaded
// segment-loader jump-table entry.
bool PutLoadSeg(Expansion& x, uint32_t segment) {
    return PutWord(x, 0x3F3C) && PutWord(x, segment) && PutWord(x, 0xA9F0);
}

// The extended operations that follow opcode 0xFE in 'dcmp' 0 and 1.
bool ExpandExtended(Expansion& x) {
    uint32_t kind = 0;
    if (!ReadByte(x, &kind)) {
        return false;
    }
    int32_t first = 0;
    uint32_t count = 0;
    switch (kind) {
        case 0x00: {  // Segment-loader entries: segment, entry count, then address deltas + 6.
            int32_t segment = 0;
            int32_t entries = 0;
            if (!ReadPacked(x, &segment) || !ReadPacked(x, &entries)) {
                return false;
            }
            uint32_t address = 6;
            for (uint32_t i = 0; i < (static_cast<uint32_t>(entries) & 0xFFFF); ++i) {
                int32_t delta = 0;
                if (!ReadPacked(x, &delta) || !PutLoadSeg(x, segment)) {
                    return false;
                }
                address += static_cast<uint32_t>(delta) - 6;
                if (!PutWord(x, address)) {
                    return false;
                }
            }
            return PutLoadSeg(x, segment);
        }
        case 0x01: {  // Jump-table entries "bsr.w target; jmp a5offset(a5)", 8 bytes apart.
            int32_t firstTarget = 0;
            int32_t a5Delta = 0;
            int32_t a5Offset = 0;
            if (!ReadPacked(x, &firstTarget) || !ReadPacked(x, &a5Delta) || !ReadCount(x, &count) ||
                !ReadPacked(x, &a5Offset)) {
                return false;
            }
            uint32_t target = static_cast<uint32_t>(firstTarget);
            for (uint32_t i = 0; i < count; ++i) {
                if (i > 0) {
                    target -= 8;
                    if (a5Delta == 0) {
                        if (!ReadPacked(x, &a5Offset)) {
                            return false;
                        }
                    } else {
                        a5Offset = static_cast<int32_t>(static_cast<uint32_t>(a5Offset) +
                                                        static_cast<uint32_t>(a5Delta));
                    }
                }
                if (!PutWord(x, 0x6100) || !PutWord(x, target) || !PutWord(x, 0x4EED) ||
                    !PutWord(x, a5Offset)) {
                    return false;
                }
            }
            return true;
        }
        case 0x02:  // A run of one byte.
        case 0x03:  // A run of one word.
            return ReadPacked(x, &first) && ReadCount(x, &count) &&
                   PutRun(x, static_cast<uint32_t>(first), kind == 0x02 ? 1 : 2, count);
        case 0x04:    // Words, each after the first a signed byte delta from the one before.
        case 0x05:    // Words, each after the first a packed delta from the one before.
        case 0x06: {  // Longs, each after the first a packed delta from the one before.
            if (!ReadPacked(x, &first) || !ReadCount(x, &count)) {
                return false;
            }
            uint32_t value = static_cast<uint32_t>(first);
            size_t width = kind == 0x06 ? 4 : 2;
            for (uint32_t i = 0; i < count; ++i) {
                if (i > 0) {
                    int32_t delta = 0;
                    uint32_t byte = 0;
                    if (kind == 0x04) {
                        if (!ReadByte(x, &byte)) {
                            return false;
                        }
                        delta = static_cast<int8_t>(byte);
                    } else if (!ReadPacked(x, &delta)) {
                        return false;
                    }
                    value += static_cast<uint32_t>(delta);
                }
                if (!PutValue(x, value, width)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

// One opcode of 'dcmp' 0 (other than 0xFE and 0xFF). Literal lengths count words.
bool ExpandDcmp0Op(Expansion& x, Memo& memo, uint32_t op) {
    uint32_t index = 0;
    if (op == 0x00) {
        return PutPackedLiteral(x, 2, nullptr);
    }
    if (op < 0x10) {
        return PutLiteral(x, size_t{op} * 2, nullptr);
    }
    if (op == 0x10) {
        return PutPackedLiteral(x, 2, &memo);
    }
    if (op < 0x20) {
        return PutLiteral(x, size_t{op - 0x10} * 2, &memo);
    }
    if (op == 0x20 || op == 0x21) {
        return ReadByte(x, &index) && PutRemembered(x, memo, 0x28 + (op - 0x20) * 0x100 + index);
    }
    if (op == 0x22) {
        return ReadUnsigned(x, 2, &index) && PutRemembered(x, memo, 0x28 + size_t{index});
    }
    if (op < 0x4B) {
        return PutRemembered(x, memo, op - 0x23);
    }
    return PutWord(x, kDcmp0Words[op - 0x4B]);
}

// One opcode of 'dcmp' 1 (other than 0xFE and 0xFF). Literal lengths count bytes.
bool ExpandDcmp1Op(Expansion& x, Memo& memo, uint32_t op) {
    uint32_t index = 0;
    if (op < 0x10) {
        return PutLiteral(x, op + 1, nullptr);
    }
    if (op < 0x20) {
        return PutLiteral(x, op - 0x0F, &memo);
    }
    if (op < 0xD0) {
        return PutRemembered(x, memo, op - 0x20);
    }
    switch (op) {
        case 0xD0:
            return PutPackedLiteral(x, 1, nullptr);
        case 0xD1:
            return PutPackedLiteral(x, 1, &memo);
        case 0xD2:
            return ReadByte(x, &index) && PutRemembered(x, memo, 0xB0 + size_t{index});
        case 0xD3:
            return ReadByte(x, &index) && PutRemembered(x, memo, 0x1B0 + size_t{index});
        case 0xD4:
            return ReadUnsigned(x, 2, &index) && PutRemembered(x, memo, 0xB0 + size_t{index});
        default:
            return PutWord(x, kDcmp1Words[op - 0xD5]);
    }
}

using OpExpander = bool (*)(Expansion&, Memo&, uint32_t);

// Expands a 'dcmp' 0 or 1 stream up to its end marker 0xFF into `length` bytes. These schemes
// write in words, so an odd length may come out one byte longer; that byte is dropped. On
// failure `*failedAt` is the input offset of the opcode that could not be carried out.
bool ExpandTokens(Expansion& x, OpExpander expandOp, size_t length, size_t* failedAt) {
    Memo memo;
    x.outLimit = length + 1;
    for (;;) {
        *failedAt = x.pos;
        uint32_t op = 0;
        if (!ReadByte(x, &op)) {
            return false;
        }
        if (op == 0xFF) {
            break;
        }
        if (!(op == 0xFE ? ExpandExtended(x) : expandOp(x, memo, op))) {
            return false;
        }
    }
    if (x.out.size() < length) {
        return false;
    }
    x.out.resize(length);
    return true;
}

// Expands a 'dcmp' 2 stream into `length` bytes. `parameters` are the header's four
// decompressor bytes: byte 2 is the custom table's entry count minus one, byte 3 holds flags
// (0x01: a custom table of big-endian words opens the data; 0x02: tag bytes, one before every
// eight words, say with a set bit (most significant first) that the word is a one-byte table
// index and with a clear bit that it is a literal word). Untagged, every word is a table index.
// An odd length ends with one literal byte. On failure `*failedAt` is the input offset of the
// item that could not be decoded.
bool ExpandDcmp2(Expansion& x, std::span<const uint8_t, 4> parameters, size_t length,
                 size_t* failedAt) {
    x.outLimit = length;
    std::array<uint16_t, 256> table = kDcmp2Words;
    size_t tableSize = table.size();
    const bool tagged = (parameters[3] & 0x02) != 0;
    if ((parameters[3] & 0x01) != 0) {
        tableSize = size_t{parameters[2]} + 1;
        for (size_t i = 0; i < tableSize; ++i) {
            *failedAt = x.pos;
            uint32_t word = 0;
            if (!ReadUnsigned(x, 2, &word)) {
                return false;
            }
            table[i] = static_cast<uint16_t>(word);
        }
    }
    uint32_t tag = 0;
    for (size_t i = 0; i < length / 2; ++i) {
        *failedAt = x.pos;
        if (tagged && i % 8 == 0) {
            if (!ReadByte(x, &tag)) {
                return false;
            }
            *failedAt = x.pos;
        }
        const bool fromTable = !tagged || (tag & (0x80 >> (i % 8))) != 0;
        std::span<const uint8_t> literal;
        uint32_t index = 0;
        if (fromTable) {
            if (!ReadByte(x, &index) || index >= tableSize || !PutWord(x, table[index])) {
                return false;
            }
        } else if (!ReadBytes(x, 2, &literal) || !Put(x, literal)) {
            return false;
        }
    }
    *failedAt = x.pos;
    return length % 2 == 0 || PutLiteral(x, 1, nullptr);
}

// 'dcmp' 3 reads its input as a bit stream, most significant bit first.
bool ReadBits(Expansion& x, size_t* bit, int count, uint32_t* value) {
    if (static_cast<size_t>(count) > x.in.size() * 8 - *bit) {
        return false;
    }
    *value = 0;
    for (int i = 0; i < count; ++i, ++*bit) {
        *value = (*value << 1) | ((x.in[*bit / 8] >> (7 - *bit % 8)) & 1);
    }
    return true;
}

// The length of a literal block, 1 to 63: 0 → 1; 100 → 2; 101 → 3; 110xx → 4-7; 11 then four
// bits w: w = 0-7 → 8 + w, w = 8-11 → 16 + (w - 8) * 4 + 2 bits, w = 12-15 → 32 + (w - 12) * 8
// + 3 bits.
bool ReadLiteralCount(Expansion& x, size_t* bit, uint32_t* count) {
    uint32_t flag = 0;
    if (!ReadBits(x, bit, 1, &flag)) {
        return false;
    }
    if (flag == 0) {
        *count = 1;
        return true;
    }
    uint32_t kind = 0;
    if (!ReadBits(x, bit, 2, &kind)) {
        return false;
    }
    uint32_t base = 2 + kind;
    int lowBits = 0;
    if (kind == 2) {
        base = 4;
        lowBits = 2;
    } else if (kind == 3) {
        uint32_t w = 0;
        if (!ReadBits(x, bit, 4, &w)) {
            return false;
        }
        base = w < 8 ? 8 + w : w < 12 ? 16 + (w - 8) * 4 : 32 + (w - 12) * 8;
        lowBits = w < 8 ? 0 : w < 12 ? 2 : 3;
    }
    uint32_t low = 0;
    if (!ReadBits(x, bit, lowBits, &low)) {
        return false;
    }
    *count = base + low;
    return true;
}

// The copy-length code, 0 to 2042: a run of up to ten 1 bits (ended by a 0 unless there are
// ten), then extra bits as the table says. Runs of one and two 1 bits split once more on the
// next bit.
struct LengthCode {
    uint32_t base;
    int bits;
};
constexpr std::array<LengthCode, 11> kCopyLengthCodes = {{{0, 1},
                                                          {0, 0},  // 100 → 2, 101x → 3 + x
                                                          {0, 0},  // 1100x → 5 + x, 1101xx → 7 + x
                                                          {11, 3},
                                                          {19, 3},
                                                          {27, 5},
                                                          {59, 6},
                                                          {123, 7},
                                                          {251, 8},
                                                          {507, 9},
                                                          {1019, 10}}};

bool ReadCopyLength(Expansion& x, size_t* bit, uint32_t* length) {
    size_t ones = 0;
    uint32_t b = 1;
    while (ones < 10) {
        if (!ReadBits(x, bit, 1, &b)) {
            return false;
        }
        if (b == 0) {
            break;
        }
        ++ones;
    }
    LengthCode code = kCopyLengthCodes[ones];
    if (ones == 1 || ones == 2) {
        if (!ReadBits(x, bit, 1, &b)) {
            return false;
        }
        if (ones == 1) {
            code = b == 0 ? LengthCode{2, 0} : LengthCode{3, 1};
        } else {
            code = b == 0 ? LengthCode{5, 1} : LengthCode{7, 2};
        }
    }
    uint32_t extra = 0;
    if (!ReadBits(x, bit, code.bits, &extra)) {
        return false;
    }
    *length = code.base + extra;
    return true;
}

// The upper bounds of `written` for each distance code group k = 0, 1, ...; group k codes
// distances up to 21 << k.
constexpr std::array<uint32_t, 15> kDistanceGroupLimits = {
    0x0A,   0x14,   0x28,   0x50,   0xA0,    0x2A0,   0x3E8,  0xA80,
    0x1500, 0x2A00, 0x5400, 0xA800, 0x11170, 0x2A000, 0x54000};

// A back-reference distance, 1 to `written` (the bytes already written), coded in group k
// chosen by `written`: 0 + k bits → 1 to 2^k; 10 + (k + 2) bits → 2^k + 1 to 5 * 2^k; 11 + n
// bits → from 5 * 2^k + 1, n the fewest bits that reach `written`. The System's decompressor
// takes 11 bits instead of 10 in group 7 when `written` is 0x66D to 0x680; streams follow it.
bool ReadDistance(Expansion& x, size_t* bit, size_t written, uint32_t* distance) {
    const auto group = std::find_if(kDistanceGroupLimits.begin(), kDistanceGroupLimits.end(),
                                    [&](uint32_t limit) { return written <= limit; });
    if (group == kDistanceGroupLimits.end()) {
        return false;
    }
    const int k = static_cast<int>(group - kDistanceGroupLimits.begin());
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t base = 1;
    int bits = k;
    if (!ReadBits(x, bit, 1, &first)) {
        return false;
    }
    if (first == 1) {
        if (!ReadBits(x, bit, 1, &second)) {
            return false;
        }
        if (second == 0) {
            base = (1u << k) + 1;
            bits = k + 2;
        } else {
            base = (5u << k) + 1;
            bits = 1;
            while (base - 1 + (1u << bits) < written) {
                ++bits;
            }
            if (k == 7 && written > 0x66C && written <= 0x680) {
                bits = 11;
            }
        }
    }
    uint32_t extra = 0;
    if (!ReadBits(x, bit, bits, &extra)) {
        return false;
    }
    *distance = base + extra;
    return true;
}

// Expands a 'dcmp' 3 stream into `length` bytes: an LZ77 scheme on a bit stream. Each command
// starts with a copy-length code c. When c is 0 and a literal block may come, a literal-count
// code and that many bytes follow; a block shorter than 63 bytes must be followed by a copy.
// Otherwise the command copies c + 2 bytes (c + 3 right after a short literal block) from a
// distance behind the end of the output, overlapping allowed. On failure `*failedAt` is the
// input offset of the byte where the failing command began.
bool ExpandDcmp3(Expansion& x, size_t length, size_t* failedAt) {
    x.outLimit = length;
    size_t bit = 0;
    bool literalAllowed = true;
    while (x.out.size() < length) {
        *failedAt = bit / 8;
        const size_t written = x.out.size();
        uint32_t copy = 0;
        if (!ReadCopyLength(x, &bit, &copy)) {
            return false;
        }
        if (copy == 0 && literalAllowed) {
            uint32_t count = 0;
            if (!ReadLiteralCount(x, &bit, &count)) {
                return false;
            }
            literalAllowed = count >= 63;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t byte = 0;
                if (!ReadBits(x, &bit, 8, &byte) || x.out.size() >= x.outLimit) {
                    return false;
                }
                x.out.push_back(static_cast<uint8_t>(byte));
            }
            continue;
        }
        copy += literalAllowed ? 2 : 3;
        literalAllowed = true;
        uint32_t distance = 0;
        if (!ReadDistance(x, &bit, written, &distance) || distance > written ||
            copy > x.outLimit - written) {
            return false;
        }
        for (uint32_t i = 0; i < copy; ++i) {
            const uint8_t byte = x.out[x.out.size() - distance];
            x.out.push_back(byte);
        }
    }
    *failedAt = bit / 8;
    return true;
}

std::optional<std::vector<uint8_t>> Refuse(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
    return std::nullopt;
}

}  // namespace

bool IsCompressedResource(std::span<const uint8_t> data) {
    return data.size() >= 4 && Be32(data, 0) == kSignature;
}

// Header layout: signature (4), header length (2, 18 in practice but not relied on), version
// (1), attributes (1), decompressed length (4); version 8: working-buffer fraction (1),
// expansion extra bytes (1), 'dcmp' id (2, signed), unused (2); version 9: 'dcmp' id (2,
// signed), decompressor parameters (4). The compressed data follows at byte 18.
std::optional<std::vector<uint8_t>> DecompressResource(std::span<const uint8_t> data,
                                                       size_t maxOutput, std::string* reason) {
    if (!IsCompressedResource(data)) {
        return Refuse(reason, "not a compressed resource");
    }
    if (data.size() < kHeaderSize) {
        return Refuse(reason, "compressed resource header cut off");
    }
    const uint32_t version = data[6];
    if (version != 8 && version != 9) {
        return Refuse(reason,
                      "unknown compressed resource header version " + std::to_string(version));
    }
    const size_t idOffset = version == 8 ? 14 : 12;
    const int dcmpId = static_cast<int16_t>(Be16(data, idOffset));
    if (dcmpId < 0 || dcmpId > 3) {
        return Refuse(reason, "compressed by the application's own decompressor 'dcmp' " +
                                  std::to_string(dcmpId));
    }
    const uint32_t length = Be32(data, 8);
    if (length > maxOutput) {
        return Refuse(reason, "decompressed size beyond the limit");
    }

    Expansion x;
    x.in = data.subspan(kHeaderSize);
    x.out.reserve(std::min<size_t>(size_t{length} + 1, kInitialReserve));
    size_t failedAt = 0;
    bool expanded = false;
    if (dcmpId == 2) {
        // Version 8 headers carry no parameters: a plain, untagged stream on the fixed table.
        std::array<uint8_t, 4> parameters{};
        if (version == 9) {
            std::copy_n(data.begin() + 14, 4, parameters.begin());
        }
        expanded = ExpandDcmp2(x, parameters, length, &failedAt);
    } else if (dcmpId == 3) {
        expanded = ExpandDcmp3(x, length, &failedAt);
    } else {
        expanded = ExpandTokens(x, dcmpId == 0 ? ExpandDcmp0Op : ExpandDcmp1Op, length, &failedAt);
    }
    if (!expanded) {
        return Refuse(reason,
                      "compressed data broken at byte " + std::to_string(kHeaderSize + failedAt));
    }
    return std::move(x.out);
}

}  // namespace tessaro::containers
