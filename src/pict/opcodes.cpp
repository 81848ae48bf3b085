/*
 * Builds at compile time one table that maps every 16-bit PICT opcode to its name, the way its
 * data length is found and its role. Hand-written rows cover 0x0000..0x00FF and 0x8000..0xFFFF.
 * MakeHighRows generates one row per high byte for 0x0100..0x7FFF, and FullTable splices those
 * between the two parts, so rows stay sorted by first opcode. LookupOpcode binary-searches that
 * sorted table. DataLength reads counts from a copy of the reader at the opcode's data, leaving
 * the caller's reader where it was.
 */
#include "pict/opcodes.h"

#include <algorithm>
#include <array>

#include "pict/limits.h"

namespace tessaro::pict {
namespace {

using L = Length;
using R = Role;

// Apple's table of picture opcodes; ranges cover every value once, in order.
constexpr OpcodeInfo kTable[] = {
    {0x0000, 0x0000, "NOP", L::Fixed, 0, R::Ignore},
    {0x0001, 0x0001, "Clip", L::SizeWord, 0, R::Clip},
    {0x0002, 0x0002, "BkPat", L::Fixed, 8, R::State},
    {0x0003, 0x0003, "TxFont", L::Fixed, 2, R::State},
    {0x0004, 0x0004, "TxFace", L::Fixed, 1, R::State},
    {0x0005, 0x0005, "TxMode", L::Fixed, 2, R::State},
    {0x0006, 0x0006, "SpExtra", L::Fixed, 4, R::State},
    {0x0007, 0x0007, "PnSize", L::Fixed, 4, R::State},
    {0x0008, 0x0008, "PnMode", L::Fixed, 2, R::State},
    {0x0009, 0x0009, "PnPat", L::Fixed, 8, R::State},
    {0x000A, 0x000A, "FillPat", L::Fixed, 8, R::State},
    {0x000B, 0x000B, "OvSize", L::Fixed, 4, R::State},
    {0x000C, 0x000C, "Origin", L::Fixed, 4, R::Origin},
    {0x000D, 0x000D, "TxSize", L::Fixed, 2, R::State},
    {0x000E, 0x000E, "FgColor", L::Fixed, 4, R::OldFgColour},
    {0x000F, 0x000F, "BkColor", L::Fixed, 4, R::OldBkColour},
    {0x0010, 0x0010, "TxRatio", L::Fixed, 8, R::State},
    {0x0011, 0x0011, "VersionOp", L::Fixed, 2, R::Version},
    {0x0012, 0x0012, "BkPixPat", L::PixPat, 0, R::State},
    {0x0013, 0x0013, "PnPixPat", L::PixPat, 0, R::State},
    {0x0014, 0x0014, "FillPixPat", L::PixPat, 0, R::State},
    {0x0015, 0x0015, "PnLocHFrac", L::Fixed, 2, R::State},
    {0x0016, 0x0016, "ChExtra", L::Fixed, 2, R::State},
    {0x0017, 0x0019, "reserved", L::Fixed, 0, R::Ignore},
    {0x001A, 0x001A, "RGBFgCol", L::Fixed, 6, R::FgColour},
    {0x001B, 0x001B, "RGBBkCol", L::Fixed, 6, R::BkColour},
    {0x001C, 0x001C, "HiliteMode", L::Fixed, 0, R::State},
    {0x001D, 0x001D, "HiliteColor", L::Fixed, 6, R::State},
    {0x001E, 0x001E, "DefHilite", L::Fixed, 0, R::State},
    {0x001F, 0x001F, "OpColor", L::Fixed, 6, R::State},
    {0x0020, 0x0020, "Line", L::Fixed, 8, R::Vector},
    {0x0021, 0x0021, "LineFrom", L::Fixed, 4, R::Vector},
    {0x0022, 0x0022, "ShortLine", L::Fixed, 6, R::Vector},
    {0x0023, 0x0023, "ShortLineFrom", L::Fixed, 2, R::Vector},
    {0x0024, 0x0027, "reserved", L::WordCounted, 0, R::Ignore},
    {0x0028, 0x0028, "LongText", L::Text, 4, R::Vector},
    {0x0029, 0x0029, "DHText", L::Text, 1, R::Vector},
    {0x002A, 0x002A, "DVText", L::Text, 1, R::Vector},
    {0x002B, 0x002B, "DHDVText", L::Text, 2, R::Vector},
    {0x002C, 0x002C, "fontName", L::WordCounted, 0, R::State},
    {0x002D, 0x002D, "lineJustify", L::WordCounted, 0, R::State},
    {0x002E, 0x002E, "glyphState", L::WordCounted, 0, R::State},
    {0x002F, 0x002F, "reserved", L::WordCounted, 0, R::Ignore},
    {0x0030, 0x0034, "Rect", L::Fixed, 8, R::Vector},
    {0x0035, 0x0037, "reserved", L::Fixed, 8, R::Ignore},
    {0x0038, 0x003C, "SameRect", L::Fixed, 0, R::Vector},
    {0x003D, 0x003F, "reserved", L::Fixed, 0, R::Ignore},
    {0x0040, 0x0044, "RRect", L::Fixed, 8, R::Vector},
    {0x0045, 0x0047, "reserved", L::Fixed, 8, R::Ignore},
    {0x0048, 0x004C, "SameRRect", L::Fixed, 0, R::Vector},
    {0x004D, 0x004F, "reserved", L::Fixed, 0, R::Ignore},
    {0x0050, 0x0054, "Oval", L::Fixed, 8, R::Vector},
    {0x0055, 0x0057, "reserved", L::Fixed, 8, R::Ignore},
    {0x0058, 0x005C, "SameOval", L::Fixed, 0, R::Vector},
    {0x005D, 0x005F, "reserved", L::Fixed, 0, R::Ignore},
    {0x0060, 0x0064, "Arc", L::Fixed, 12, R::Vector},
    {0x0065, 0x0067, "reserved", L::Fixed, 12, R::Ignore},
    {0x0068, 0x006C, "SameArc", L::Fixed, 4, R::Vector},
    {0x006D, 0x006F, "reserved", L::Fixed, 4, R::Ignore},
    {0x0070, 0x0074, "Poly", L::SizeWord, 0, R::Vector},
    {0x0075, 0x0077, "reserved", L::SizeWord, 0, R::Ignore},
    {0x0078, 0x007C, "SamePoly", L::Fixed, 0, R::Vector},
    {0x007D, 0x007F, "reserved", L::Fixed, 0, R::Ignore},
    {0x0080, 0x0084, "Rgn", L::SizeWord, 0, R::Vector},
    {0x0085, 0x0087, "reserved", L::SizeWord, 0, R::Ignore},
    {0x0088, 0x008C, "SameRgn", L::Fixed, 0, R::Vector},
    {0x008D, 0x008F, "reserved", L::Fixed, 0, R::Ignore},
    {0x0090, 0x0090, "BitsRect", L::PixelRecord, 0, R::Pixels},
    {0x0091, 0x0091, "BitsRgn", L::PixelRecord, 0, R::Pixels},
    {0x0092, 0x0097, "reserved", L::WordCounted, 0, R::Ignore},
    {0x0098, 0x0098, "PackBitsRect", L::PixelRecord, 0, R::Pixels},
    {0x0099, 0x0099, "PackBitsRgn", L::PixelRecord, 0, R::Pixels},
    {0x009A, 0x009A, "DirectBitsRect", L::PixelRecord, 0, R::Pixels},
    {0x009B, 0x009B, "DirectBitsRgn", L::PixelRecord, 0, R::Pixels},
    {0x009C, 0x009F, "reserved", L::WordCounted, 0, R::Ignore},
    {0x00A0, 0x00A0, "ShortComment", L::Fixed, 2, R::Ignore},
    {0x00A1, 0x00A1, "LongComment", L::LongComment, 0, R::Ignore},
    {0x00A2, 0x00AF, "reserved", L::WordCounted, 0, R::Ignore},
    {0x00B0, 0x00CF, "reserved", L::Fixed, 0, R::Ignore},
    {0x00D0, 0x00FE, "reserved", L::LongCounted, 0, R::Ignore},
    {0x00FF, 0x00FF, "OpEndPic", L::Fixed, 0, R::End},
    // 0x0100..0x7FFF: reserved, two bytes of data per unit of the high byte. Rows per high
    // byte are generated below; HeaderOp (0x0C00) is one of them.
    {0x8000, 0x80FF, "reserved", L::Fixed, 0, R::Ignore},
    {0x8100, 0x81FF, "reserved", L::LongCounted, 0, R::Ignore},
    {0x8200, 0x8200, "CompressedQuickTime", L::LongCounted, 0, R::QuickTime},
    {0x8201, 0x8201, "UncompressedQuickTime", L::LongCounted, 0, R::QuickTime},
    {0x8202, 0xFFFF, "reserved", L::LongCounted, 0, R::Ignore},
};

// Rows for 0x0100..0x7FFF, one per high byte (HeaderOp's own row for 0x0C00).
constexpr size_t kHighRows = 0x7F;
// Each high byte h from 0x01 to 0x7F covers h00..hFF with 2 * h bytes of fixed data, so
// 0x0300..0x03FF carry 6 bytes. For 0x0C, HeaderOp (0x0C00) gets its own 24-byte row, and
// 0x0C01..0x0CFF keep 2 * 0x0C = 24 bytes. That gives 127 ranges plus one extra row, kHighRows + 1
// = 128.
constexpr std::array<OpcodeInfo, kHighRows + 1> MakeHighRows() {
    std::array<OpcodeInfo, kHighRows + 1> rows{};
    size_t n = 0;
    for (unsigned high = 1; high <= 0x7F; ++high) {
        const uint16_t first = static_cast<uint16_t>(high << 8);
        const uint16_t bytes = static_cast<uint16_t>(2 * high);
        if (high == 0x0C) {
            rows[n++] = {0x0C00, 0x0C00, "HeaderOp", L::Fixed, 24, R::Header};
            rows[n++] = {0x0C01, 0x0CFF, "reserved", L::Fixed, bytes, R::Ignore};
        } else {
            rows[n++] = {first,    static_cast<uint16_t>(first | 0xFF), "reserved", L::Fixed, bytes,
                         R::Ignore};
        }
    }
    return rows;
}
constexpr auto kHighTable = MakeHighRows();

// The last five rows of kTable start at 0x8000 or above, and all rows before them end by 0x00FF.
// The count of five must match kTable, or FullTable puts rows out of order.
constexpr size_t kLowRows = std::size(kTable) - 5;  // rows below 0x0100

struct FullTable {
    std::array<OpcodeInfo, std::size(kTable) + kHighTable.size()> rows{};
    // Low rows, then the generated rows, then the high rows: each part is sorted and begins where
    // the one before ends. The whole array is therefore sorted and covers 0x0000..0xFFFF without
    // gaps, which LookupOpcode relies on.
    constexpr FullTable() {
        size_t n = 0;
        for (size_t i = 0; i < kLowRows; ++i) {
            rows[n++] = kTable[i];
        }
        for (const OpcodeInfo& row : kHighTable) {
            rows[n++] = row;
        }
        for (size_t i = kLowRows; i < std::size(kTable); ++i) {
            rows[n++] = kTable[i];
        }
    }
};
// constexpr, so the table is complete before any lookup and needs no initialisation at run time.
constexpr FullTable kFull{};

}  // namespace

// A span over the constant table, valid for the whole run.
std::span<const OpcodeInfo> OpcodeTable() { return kFull.rows; }

const OpcodeInfo& LookupOpcode(uint16_t opcode) {
    const auto& rows = kFull.rows;
    // upper_bound finds the first row starting after the opcode, and the row before it is the
    // range that holds it: 0x0C05 stops at 0x0D00 and takes 0x0C01..0x0CFF. The first row starts
    // at 0x0000, so `at` is never the first row and at - 1 is valid for every opcode.
    const auto at =
        std::upper_bound(rows.begin(), rows.end(), opcode,
                         [](uint16_t op, const OpcodeInfo& row) { return op < row.first; });
    return *(at - 1);
}

std::optional<size_t> DataLength(const OpcodeInfo& info, const Reader& atData) {
    // Counts are read from a copy, so the caller's reader stays at the data's start.
    Reader in = atData;
    size_t length = 0;
    switch (info.length) {
        case Length::Fixed:
            length = info.fixedBytes;
            break;
        case Length::SizeWord: {
            // The size word counts itself, so the length is the size as read. A size below
            // kMinShapeBytes (a size word and a bounds rectangle) or an odd size yields nullopt.
            const size_t size = in.U16();
            if (size < static_cast<size_t>(kMinShapeBytes) || size % 2 != 0) {
                return std::nullopt;
            }
            length = size;
            break;
        }
        case Length::WordCounted:
            // A 16-bit count precedes the data and is not included in it, so a count of 6 gives 8
            // bytes.
            length = 2 + size_t{in.U16()};
            break;
        case Length::LongCounted:
            // The same with a 32-bit count: a count of 6 gives 10 bytes.
            length = 4 + size_t{in.U32()};
            break;
        case Length::Text:
            // The text's fixed position bytes come first, then a count byte, then that many
            // characters: LongText with count 5 gives 4 + 1 + 5 = 10.
            in.Skip(info.fixedBytes);
            length = info.fixedBytes + 1 + size_t{in.U8()};
            break;
        case Length::LongComment:
            // The kind word is skipped, and the size word that follows counts the bytes after both
            // words: size 12 gives 16.
            in.U16();
            length = 4 + size_t{in.U16()};
            break;
        case Length::PixelRecord:
        // These lengths come from no count here, so the caller gets nullopt.
        case Length::PixPat:
            return std::nullopt;
    }
    // nullopt when reading the count left the copy not Ok, or when atData does not hold all
    // `length` bytes.
    if (!in.Ok() || !atData.Has(length)) {
        return std::nullopt;
    }
    return length;
}

}  // namespace tessaro::pict
