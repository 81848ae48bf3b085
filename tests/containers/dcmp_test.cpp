// The System's resource decompressors: round trips through the test compressors, hand-assembled
// streams for each kind of operation, and hostile input that must be refused with a reason.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "containers/dcmp.h"
#include "dcmp_writer.h"

namespace tessaro::containers {
namespace {

using Bytes = std::vector<uint8_t>;
using test::CompressedHeader;

// Copies the characters without any terminator, so Text("ab") is exactly two bytes.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Concatenates the parts in order; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A whole resource: header for `length` output bytes, then the hand-assembled stream.
Bytes Resource(int version, int dcmpId, size_t length, const Bytes& stream,
               const Bytes& parameters = {}) {
    // The header is built first and the stream follows it unchanged. The length is narrowed to 32
    // bits, so the hostile cases can state a header length that differs from what the stream
    // really produces.
    return Join(
        {CompressedHeader(version, dcmpId, static_cast<uint32_t>(length), parameters), stream});
}

// Names a test input, and the name goes into the trace so a failing round trip shows which input
// failed.
struct Pattern {
    const char* name;
    Bytes data;
};

// Builds the inputs fresh on each call. The same six patterns go through every scheme in both the
// round-trip test and the prefix test.
std::vector<Pattern> Patterns() {
    // Table words, byte runs, an odd run and repeated chunks side by side.
    const Bytes mixed = Join({Bytes(40, 0x00),
                              {0x4E, 0xBA, 0x4E, 0x75, 0xFF, 0xFF, 0x00, 0x08},
                              Bytes(9, 0xC3),
                              Text("abcdabcdabcd"),
                              {0x00, 0x01, 0xFF, 0xFF}});
    // 700 distinct chunks twice: back references reach every index range of each scheme.
    Bytes cycle;
    // Two rounds of the same 700 four-byte chunks make 5600 bytes. Each chunk differs from the
    // other 699 by its middle two bytes (i >> 8, i), so the second round repeats the first
    // exactly.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 700; ++i) {
            cycle.insert(cycle.end(),
                         {0x5A, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0xA5});
        }
    }
    // A fixed seed makes the "random" bytes the same on every run, so a failure can be reproduced.
    std::mt19937 generator(20261213);
    // 5001 is an odd count of bytes, like "one byte" and "odd text".
    Bytes random(5001);
    for (uint8_t& b : random) {
        b = static_cast<uint8_t>(generator());
    }
    // A first back-reference after 1650 bytes: in 'dcmp' 3 the distance code's group 7 there
    // takes 11 bits, one more than elsewhere in the group.
    Bytes lateRepeat(random.begin(), random.begin() + 1650);
    lateRepeat.insert(lateRepeat.end(), random.begin(), random.begin() + 100);
    // These six are the patterns returned. "empty" and "one byte" test the smallest outputs, and
    // the last three are the ones longer than 100 bytes.
    return {{"empty", {}},    {"one byte", {0x41}},   {"odd text", Text("Hello, resource fork!")},
            {"mixed", mixed}, {"chunk cycle", cycle}, {"random", random}};
}

// compress returns a whole resource, header included; the round-trip test checks this with
// IsCompressedResource before decompressing.
struct Scheme {
    const char* name;
    std::function<Bytes(std::span<const uint8_t>)> compress;
};

const Scheme kSchemes[] = {{"dcmp 0", test::CompressDcmp0},
                           {"dcmp 1", test::CompressDcmp1},
                           {"dcmp 2", test::CompressDcmp2},
                           {"dcmp 3", test::CompressDcmp3}};

// The limit passed is exactly the pattern's size. A limit equal to the output length must
// therefore be accepted; the "length beyond the limit" case shows that one byte more is refused.
TEST(Dcmp, RoundTripsEachPatternThroughEachSchemeWithinAnExactLimit) {
    for (const Scheme& scheme : kSchemes) {
        for (const Pattern& pattern : Patterns()) {
            SCOPED_TRACE(std::string(scheme.name) + ", " + pattern.name);
            const Bytes resource = scheme.compress(pattern.data);
            EXPECT_TRUE(IsCompressedResource(resource));
            std::string reason;
            // The reason is only filled in on failure, and the assertion prints it so a refused
            // round trip shows why.
            const auto out = DecompressResource(resource, pattern.data.size(), &reason);
            ASSERT_TRUE(out.has_value()) << reason;
            EXPECT_EQ(*out, pattern.data);
        }
    }
}

// Every shorter prefix of a valid resource misses data it needs: it must be refused, and
// (under the sanitizers) without reading past its end.
TEST(Dcmp, RefusesEveryCutOffPrefix) {
    // Each prefix is copied into a vector of its own size, so reading past a prefix's end reads
    // past that allocation, where the sanitizers can see it.
    for (const Scheme& scheme : kSchemes) {
        for (const Pattern& pattern : Patterns()) {
            // This skips "chunk cycle" and "random". Every prefix length is tried, so the copying
            // grows with the square of the resource size.
            if (pattern.data.size() > 100) {
                continue;  // the short patterns already meet every kind of item
            }
            const Bytes resource = scheme.compress(pattern.data);
            // Size 0 through one byte short of the whole are tried, and the complete resource is
            // left out. Size 0 and sizes inside the header test refusal before any stream byte is
            // read.
            for (size_t size = 0; size < resource.size(); ++size) {
                const Bytes prefix(resource.begin(), resource.begin() + size);
                std::string reason;
                // The limit of 1 MiB is far above every short pattern, so truncation is the only
                // thing that can cause a refusal.
                EXPECT_FALSE(DecompressResource(prefix, 1 << 20, &reason).has_value())
                    << scheme.name << ", " << pattern.name << ", " << size << " bytes";
                // A refusal must always say why; an empty reason fails even when the refusal
                // itself is correct.
                EXPECT_FALSE(reason.empty());
            }
        }
    }
}

// Each case isolates one kind of operation, so a failing case names the operation that broke
// instead of a whole compressor.
TEST(Dcmp, ExpandsHandAssembledStreams) {
    struct Case {
        const char* name;
        // The cases use 8 or 9 here; the hostile cases show that 7 is refused.
        int version;
        int dcmpId;
        // Given only with version 9 headers; the dcmp 2 case with a version 8 header leaves it
        // empty.
        Bytes parameters;
        Bytes stream;
        // Also gives the header's output length, so each stream must produce exactly these bytes
        // and then stop.
        Bytes expected;
    };
    const Case cases[] = {
        {"0: constant words, first and last",
         8,
         0,
         {},
         {0x4B, 0x4C, 0xFD, 0xFF},
         {0x00, 0x00, 0x4E, 0xBA, 0x48, 0x41}},
        {"0: literal of a packed word count",
         8,
         0,
         {},
         Join({{0x00, 0x02}, Text("abcd"), {0xFF}}),
         Text("abcd")},
        {"0: remembered literals and one-byte references",
         8,
         0,
         {},
         Join({{0x11}, Text("ab"), {0x10, 0x01}, Text("cd"), {0x23, 0x24, 0xFF}}),
         Text("abcdabcd")},
        {"0: an odd length drops the pad byte",
         8,
         0,
         {},
         Join({{0x02}, Text("abc"), {0x00, 0xFF}}),
         Text("abc")},
        {"0: segment-loader entries",
         8,
         0,
         {},
         {0xFE, 0x00, 0x01, 0x02, 0x10, 0x0E, 0xFF},
         {0x3F, 0x3C, 0x00, 0x01, 0xA9, 0xF0, 0x00, 0x10, 0x3F, 0x3C, 0x00,
          0x01, 0xA9, 0xF0, 0x00, 0x18, 0x3F, 0x3C, 0x00, 0x01, 0xA9, 0xF0}},
        {"0: jump-table entries, fixed A5 step",
         8,
         0,
         {},
         {0xFE, 0x01, 0x20, 0x08, 0x01, 0x10, 0xFF},
         {0x61, 0x00, 0x00, 0x20, 0x4E, 0xED, 0x00, 0x10, 0x61, 0x00, 0x00, 0x18, 0x4E, 0xED, 0x00,
          0x18}},
        {"0: jump-table entries, listed A5 offsets",
         8,
         0,
         {},
         {0xFE, 0x01, 0x20, 0x00, 0x01, 0x10, 0x30, 0xFF},
         {0x61, 0x00, 0x00, 0x20, 0x4E, 0xED, 0x00, 0x10, 0x61, 0x00, 0x00, 0x18, 0x4E, 0xED, 0x00,
          0x30}},
        {"0: byte run", 8, 0, {}, {0xFE, 0x02, 0x41, 0x04, 0xFF}, Text("AAAAA")},
        {"0: run count keeps its low 16 bits",
         8,
         0,
         {},
         {0xFE, 0x02, 0x41, 0xFF, 0x00, 0x01, 0x00, 0x02, 0xFF},
         Text("AAA")},
        {"0: word run of a two-byte packed value",
         8,
         0,
         {},
         {0xFE, 0x03, 0xC1, 0x23, 0x02, 0xFF},
         {0x01, 0x23, 0x01, 0x23, 0x01, 0x23}},
        {"0: words by byte deltas",
         8,
         0,
         {},
         {0xFE, 0x04, 0x10, 0x02, 0x01, 0xFF, 0xFF},
         {0x00, 0x10, 0x00, 0x11, 0x00, 0x10}},
        {"0: words by packed deltas",
         8,
         0,
         {},
         {0xFE, 0x05, 0xC1, 0x00, 0x01, 0xBF, 0x00, 0xFF},
         {0x01, 0x00, 0x00, 0x00}},
        {"0: longs by packed deltas",
         8,
         0,
         {},
         {0xFE, 0x06, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x01, 0xBF, 0xFF, 0xFF},
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
        {"1: literals and references",
         8,
         1,
         {},
         Join({{0x00},
               Text("x"),
               {0x11},
               Text("ab"),
               {0xD1, 0x02},
               Text("cd"),
               {0x20, 0x21, 0xD0, 0x01},
               Text("z"),
               {0xFF}}),
         Text("xabcdabcdz")},
        {"1: constant words and a shared extended op",
         8,
         1,
         {},
         {0xD5, 0xDD, 0xFD, 0xFE, 0x02, 0x07, 0x01, 0xFF},
         {0x00, 0x00, 0xFF, 0xFF, 0x36, 0x37, 0x07, 0x07}},
        {"2: untagged, fixed table",
         9,
         2,
         {0, 0, 0, 0},
         {0x00, 0x02, 0xFF},
         {0x00, 0x00, 0x4E, 0xBA, 0x02, 0x20}},
        {"2: custom table",
         9,
         2,
         {0, 0, 1, 1},
         {0x12, 0x34, 0x56, 0x78, 0x01, 0x00},
         {0x56, 0x78, 0x12, 0x34}},
        {"2: tagged, literals and an odd tail",
         9,
         2,
         {0, 0, 0, 2},
         Join({{0xA0, 0x02}, Text("xy"), {0x03}, Text("z")}),
         Join({{0x4E, 0xBA}, Text("xy"), {0x20, 0x6E}, Text("z")})},
        {"2: a tag byte before every eight words",
         9,
         2,
         {0, 0, 0, 2},
         Join({{0x00}, Text("0123456789abcdef"), {0x80, 0x17}}),
         Join({Text("0123456789abcdef"), {0xFF, 0xFF}})},
        {"2: version 8 header, no parameters", 8, 2, {}, {0x17}, {0xFF, 0xFF}},
        // 00 (no copy), 101 (3 literals), "abc", 1010 (copy 3 + 3), 1001 (distance 3 of 3).
        {"3: literal block and an overlapping copy",
         9,
         3,
         {},
         {0x2B, 0x0B, 0x13, 0x1D, 0x48},
         Text("abcabcabc")},
    };
    // The header's length is taken from expected.size(). Output that is too long or too short is
    // refused (see the hostile cases), so a stream that decodes correctly but ends early or late
    // still fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const auto out = DecompressResource(
            Resource(c.version, c.dcmpId, c.expected.size(), c.stream, c.parameters), 1 << 20,
            &reason);
        ASSERT_TRUE(out.has_value()) << reason;
        EXPECT_EQ(*out, c.expected);
    }
}

// Each case gives a whole resource and a limit. Both the refusal and its exact wording are
// checked.
TEST(Dcmp, RefusesHostileInputWithItsReason) {
    struct Case {
        const char* name;
        Bytes resource;
        size_t limit;
        std::string reason;
    };
    // The offset counts from the start of the whole resource, header included. In these cases a
    // fault at the first stream byte reads 18; "reference past the remembered" reads 21, three
    // stream bytes in.
    const std::string kBroken = "compressed data broken at byte ";
    // Used only for the cut-off case: its first 17 bytes are too short to hold the header.
    const Bytes header = CompressedHeader(8, 0, 4);
    const Case cases[] = {
        {"plain data", Text("PICT data here"), 100, "not a compressed resource"},
        {"header cut off", Bytes(header.begin(), header.begin() + 17), 100,
         "compressed resource header cut off"},
        {"header version 7", Resource(7, 0, 2, {0x4B, 0xFF}), 100,
         "unknown compressed resource header version 7"},
        {"an application's decompressor", Resource(8, 200, 2, {0x4B, 0xFF}), 100,
         "compressed by the application's own decompressor 'dcmp' 200"},
        {"a negative decompressor id", Resource(9, -3, 2, {0x00}), 100,
         "compressed by the application's own decompressor 'dcmp' -3"},
        {"length beyond the limit", Resource(8, 0, 101, {0xFF}), 100,
         "decompressed size beyond the limit"},
        {"0: literal cut off", Resource(8, 0, 4, Join({{0x02}, Text("ab")})), 100, kBroken + "18"},
        {"0: negative literal length", Resource(8, 0, 2, {0x00, 0xBF, 0xFF, 0x61, 0x62, 0xFF}), 100,
         kBroken + "18"},
        {"0: reference before any literal", Resource(8, 0, 2, {0x23, 0xFF}), 100, kBroken + "18"},
        {"0: reference past the remembered", Resource(8, 0, 4, {0x11, 0x61, 0x62, 0x24, 0xFF}), 100,
         kBroken + "21"},
        {"0: no end marker", Resource(8, 0, 2, {0x4B}), 100, kBroken + "19"},
        {"0: output beyond the header's length", Resource(8, 0, 2, {0x4B, 0x4B, 0xFF}), 100,
         kBroken + "19"},
        {"0: output short of the header's length", Resource(8, 0, 4, {0x4B, 0xFF}), 100,
         kBroken + "19"},
        {"0: run beyond the header's length", Resource(8, 0, 4, {0xFE, 0x02, 0x41, 0x0A, 0xFF}),
         100, kBroken + "18"},
        {"0: unknown extended op", Resource(8, 0, 2, {0xFE, 0x07, 0xFF}), 100, kBroken + "18"},
        {"1: reference before any literal", Resource(8, 1, 2, {0xD2, 0x00, 0xFF}), 100,
         kBroken + "18"},
        {"2: index beyond the custom table", Resource(9, 2, 2, {0x12, 0x34, 0x01}, {0, 0, 0, 1}),
         100, kBroken + "20"},
        {"3: copy before anything is written", Resource(9, 3, 3, {0x40}), 100, kBroken + "18"},
        {"3: literal block cut off", Resource(9, 3, 3, {0x2B, 0x0B}), 100, kBroken + "18"},
        {"3: copy beyond the header's length", Resource(9, 3, 4, {0x2B, 0x0B, 0x13, 0x1D, 0x48}),
         100, kBroken + "21"},
        {"2: tagged stream cut off", Resource(9, 2, 2, {0x00, 0x61}, {0, 0, 0, 2}), 100,
         kBroken + "19"},
    };
    // The reason is compared in full, so rewording any message in the decompressor needs the
    // matching case changed here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(DecompressResource(c.resource, c.limit, &reason).has_value());
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
}  // namespace tessaro::containers
