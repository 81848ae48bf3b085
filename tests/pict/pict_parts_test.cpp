// The decoder's parts on their own: the opcode table, PackBits and regions.
#include <gtest/gtest.h>

#include "pict/opcodes.h"
#include "pict/packbits.h"
#include "pict/region.h"
#include "pict_writer.h"

namespace tessaro::pict {
namespace {

// Every 16-bit opcode must fall in exactly one entry: the table starts at 0x0000, ends at 0xFFFF,
// and each entry begins one past the previous entry's last value, so a gap or an overlap fails
// here.
TEST(PictOpcodes, TableCoversEveryValueOnceInOrder) {
    const auto table = OpcodeTable();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().first, 0x0000);
    EXPECT_EQ(table.back().last, 0xFFFF);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_LE(table[i].first, table[i].last) << table[i].name;
        if (i > 0) {
            EXPECT_EQ(table[i].first, table[i - 1].last + 1) << "gap or overlap at " << i;
        }
    }
}

// Each expected length counts the count field as well as what follows it. For example, 0x0024
// reads a 2-byte count of 3 and gives 2 + 3 = 5, and 0xFFFF reads a 4-byte count of 0 and gives 4.
// Fixed-size ranges such as 0x7F00 give their size without reading anything.
TEST(PictOpcodes, ReservedValuesFollowApplesLengthRules) {
    struct Case {
        uint16_t opcode;
        std::string data;  // the bytes after the opcode
        size_t length;
    };
    const Case cases[] = {
        {0x0017, "", 0},
        {0x0024, std::string("\x00\x03xyz", 5), 5},
        {0x00A2, std::string("\x00\x00", 2), 2},
        {0x00B5, "", 0},
        {0x00D0, std::string("\x00\x00\x00\x02zz", 6), 6},
        {0x0100, "ab", 2},
        {0x7F00, std::string(254, 'x'), 254},
        {0x0C00, std::string(24, 'x'), 24},
        {0x8000, "", 0},
        {0x80FF, "", 0},
        {0x8100, std::string("\x00\x00\x00\x01z", 5), 5},
        {0xFFFF, std::string("\x00\x00\x00\x00", 4), 4},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(c.data.begin(), c.data.end());
        const Reader in(bytes);
        const std::optional<size_t> length = DataLength(LookupOpcode(c.opcode), in);
        ASSERT_TRUE(length) << std::hex << c.opcode;
        EXPECT_EQ(*length, c.length) << std::hex << c.opcode;
    }
    // Lengths that run past the data are not lengths.
    const std::vector<uint8_t> shortData = {0x00, 0x00, 0x10, 0x00};
    // Here 0x8100 reads a 4-byte count of 0x1000, but only 4 bytes follow. 0x7F00 needs 254 fixed
    // bytes and also finds only 4.
    EXPECT_FALSE(DataLength(LookupOpcode(0x8100), Reader(shortData)));
    EXPECT_FALSE(DataLength(LookupOpcode(0x7F00), Reader(shortData)));
}

// A flag byte from 0 to 127 copies that many plus one units literally. 0x80 does nothing. A
// negative flag repeats the next unit 1 minus its value times, so 0xFE gives 3 copies and 0xFF
// gives 2. Output stops exactly at the row's end, and running out of packed bytes first returns
// false.
TEST(PictPackBits, IsBoundedOnBothSides) {
    struct Case {
        const char* name;
        std::string packed;
        size_t rowSize;
        int unit;
        bool filled;
        std::string row;
    };
    const Case cases[] = {
        {"literal and run",
         std::string("\x02"
                     "abc"
                     "\xFE"
                     "d",
                     6),
         6, 1, true, "abcddd"},
        {"no-op flag",
         std::string("\x80\x00"
                     "a",
                     3),
         1, 1, true, "a"},
        {"run cut at row end",
         std::string("\x81"
                     "z",
                     2),
         3, 1, true, "zzz"},
        {"literal cut at row end",
         std::string("\x04"
                     "abcde",
                     6),
         2, 1, true, "ab"},
        {"packed bytes run out",
         std::string("\x04"
                     "ab",
                     3),
         5, 1, false, ""},
        {"run without its byte", std::string("\xFE", 1), 3, 1, false, ""},
        {"empty input", "", 2, 1, false, ""},
        {"words",
         std::string("\xFF"
                     "ab"
                     "\x00"
                     "cd",
                     7),
         6, 2, true, "ababcd"},
    };
    for (const Case& c : cases) {
        // The row is zeroed and sized to rowSize, so UnpackBits must fill exactly that many bytes.
        // Its contents are checked only when it reports the row filled.
        std::vector<uint8_t> row(c.rowSize, 0);
        const std::vector<uint8_t> packed(c.packed.begin(), c.packed.end());
        EXPECT_EQ(UnpackBits(packed, row, c.unit), c.filled) << c.name;
        if (c.filled) {
            EXPECT_EQ(std::string(row.begin(), row.end()), c.row) << c.name;
        }
    }
    // The test writer's packing round-trips.
    const std::string row = "aaaaabcdefffffffffffffgh" + std::string(300, 'q') + "xyz";
    const std::string packed = test::PackBits(row);
    std::vector<uint8_t> out(row.size());
    ASSERT_TRUE(UnpackBits(std::vector<uint8_t>(packed.begin(), packed.end()), out, 1));
    EXPECT_EQ(std::string(out.begin(), out.end()), row);
}

// The string is copied into a byte vector, and reason receives the decoder's explanation when it
// refuses.
std::optional<Region> Decode(const std::string& bytes, std::string& reason) {
    return DecodeRegion(std::vector<uint8_t>(bytes.begin(), bytes.end()), reason);
}

TEST(PictRegions, DecodeToSpansWithoutABitmap) {
    // A 10 x 10 square with a 4 x 4 hole in the middle rows 3..7, columns 3..7.
    const std::string square =
        test::RegionBytes({0, 0, 10, 10}, {{0, {0, 10}}, {3, {3, 7}}, {7, {3, 7}}, {10, {0, 10}}});
    std::string reason;
    const std::optional<Region> region = Decode(square, reason);
    ASSERT_TRUE(region) << reason;
    std::vector<Span> spans;
    // Each call replaces the contents of spans rather than appending, because the vector is reused
    // across rows and compared exactly. Ends are half-open: row 5 gives [0,3) and [7,10), and row
    // 10, the last inversion row, is already empty.
    RowSpans(*region, 1, spans);
    EXPECT_EQ(spans, (std::vector<Span>{{0, 10}}));
    RowSpans(*region, 5, spans);
    EXPECT_EQ(spans, (std::vector<Span>{{0, 3}, {7, 10}}));
    RowSpans(*region, 10, spans);
    EXPECT_TRUE(spans.empty());
    RowSpans(*region, -1, spans);
    EXPECT_TRUE(spans.empty());

    // A huge bounds rectangle costs nothing: the region is kept as spans.
    const std::optional<Region> wide =
        Decode(test::RegionBytes({-32000, -32000, 32000, 32000},
                                 {{-32000, {-32000, 32000}}, {32000, {-32000, 32000}}}),
               reason);
    ASSERT_TRUE(wide) << reason;
    // Two inversion rows make a single band, so storage follows the number of inversion rows and
    // not the 64000 by 64000 area.
    EXPECT_EQ(wide->bands.size(), 1u);
}

TEST(PictRegions, RefuseMalformedRecords) {
    std::string reason;
    const std::string rect = test::RegionBytes({0, 0, 4, 4});
    // The first two bytes are the big-endian record size. 10 is the smallest valid size, covering
    // the size word plus the 8-byte bounds rectangle. An odd point count leaves an x-value with no
    // partner, and a region that is never closed leaves its spans still open at the end.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"size below 10", std::string("\x00\x08", 2) + rect.substr(2)},
        {"size beyond the data", std::string("\x00\x20", 2) + rect.substr(2)},
        {"rows out of order", test::RegionBytes({0, 0, 9, 9}, {{5, {0, 4}}, {2, {0, 4}}})},
        {"odd point count", test::RegionBytes({0, 0, 9, 9}, {{0, {0, 4, 6}}, {9, {0, 4, 6}}})},
        {"never closed", test::RegionBytes({0, 0, 9, 9}, {{0, {0, 4}}})},
        {"cut short", test::RegionBytes({0, 0, 9, 9}, {{0, {0, 4}}, {9, {0, 4}}}).substr(0, 16)},
    };
    for (const auto& [name, bytes] : bad) {
        std::string copy = bytes;
        // The size's low byte is set to the truncated length of 16, so the size check passes and
        // the decoder itself must notice the missing row data.
        if (std::string(name) == "cut short") {
            copy[1] = static_cast<char>(copy.size());
        }
        EXPECT_FALSE(Decode(copy, reason)) << name;
    }
}

}  // namespace
}  // namespace tessaro::pict
