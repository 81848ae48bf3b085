/*
 * Checks the signature table and the identifier built on it. Every row must parse into bytes that
 * start at offset 0 and stay below kSignatureBytes. Rows must be sorted by their first byte and
 * appear only once. The pattern parser's offset syntax and rejected inputs are pinned down.
 * IdentifySignature is then run on hand-written files, on files written by ImageMagick's convert
 * and on corpus PICT files, and it returns a result name or kUnrecognizedSignature.
 */
#include "engine/run/signatures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;
using test::WriteFile;

TEST(SignatureTable, RowsAreWellFormedOrderedAndUnique) {
    std::set<std::string_view> patterns;
    // Starting at -1 lets the first row's first byte, which is 0 to 255, pass the ordering check.
    int previousFirst = -1;
    for (const SignatureRow& row : SignatureTable()) {
        // SCOPED_TRACE tags every failure inside this iteration with the row's result and pattern.
        SCOPED_TRACE(std::string(row.result) + " " + std::string(row.pattern));
        EXPECT_FALSE(row.result.empty());
        const auto bytes = ParseSignaturePattern(row.pattern);
        ASSERT_TRUE(bytes.has_value());
        // Grouping by first byte needs a byte at offset 0 and rows sorted by it.
        ASSERT_EQ(bytes->front().offset, 0u);
        // Non-decreasing, not strictly increasing: several rows may share a first byte.
        EXPECT_GE(static_cast<int>(bytes->front().value), previousFirst);
        previousFirst = bytes->front().value;
        for (const SignatureByte& b : *bytes) {
            // Each byte, not only the last, must fall inside the fixed-size header that
            // identification compares against.
            EXPECT_LT(b.offset, kSignatureBytes);
        }
        // std::set::insert returns false in .second when the pattern is already present.
        EXPECT_TRUE(patterns.insert(row.pattern).second) << "pattern listed twice";
    }
    // The row count is pinned, so adding or removing a row must update this number.
    EXPECT_EQ(SignatureTable().size(), 79u);
}

TEST(SignatureTable, PatternParser) {
    // "@12" moves the next byte to offset 12 instead of continuing at offset 2, so three bytes sit
    // at offsets 0, 1 and 12.
    const auto djvu = ParseSignaturePattern("41 54 @12 44");
    ASSERT_TRUE(djvu.has_value());
    ASSERT_EQ(djvu->size(), 3u);
    EXPECT_EQ((*djvu)[1].offset, 1u);
    EXPECT_EQ((*djvu)[2].offset, 12u);
    EXPECT_EQ((*djvu)[2].value, 0x44);
    // Rejected are an empty pattern, a lone digit, a non-hex digit, three digits, a bare "@", a
    // non-numeric offset and an offset with no byte after it.
    for (const char* bad : {"", "4", "4G", "123", "@", "@x 41", "41 @"}) {
        EXPECT_FALSE(ParseSignaturePattern(bad).has_value()) << bad;
    }
}

TEST(Signature, IdentifiesFilesOnDisk) {
    using namespace std::string_literals;
    // The "s" literals keep the embedded NUL bytes, which a plain const char* would cut off.
    const struct {
        const char* name;
        std::string bytes;
        std::string_view expected;
    } cases[] = {
        {"canon.cr2", "II*\0\x10\0\0\0CR\x02\0\0\0"s, "CR2"},
        // A later row that would need bytes past the end does not match.
        {"short.cr2", "II*\0\x10\0\0\0C"s, "TIFF (LE)"},
        {"two.bmp", "BM", "BMP"},
        {"one.bmp", "B", kUnrecognizedSignature},
        {"empty", "", kUnrecognizedSignature},
        {"exif.jpg",
         "\xFF\xD8\xFF\xE1\x12\x34"
         "Exif\0\0MM"s,
         "JPEG/EXIF"},
        {"exif-short.jpg",
         "\xFF\xD8\xFF\xE1\x12\x34"
         "Exif\0"s,
         kUnrecognizedSignature},
        {"jfif.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01"s, "JPEG/JFIF"},
        {"movie.avi", "RIFF\x10\0\0\0AVI LIST"s, "AVI"},
        {"riff.bin", "RIFF\x10\0\0\0ABCD"s, kUnrecognizedSignature},
        {"page.djvu",
         "AT&TFORM\0\0\0\x10"
         "DJVU"s,
         "DJVU"},
        {"text.txt", "hello", kUnrecognizedSignature},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        WriteFile(folder / c.name, c.bytes);
        EXPECT_EQ(IdentifySignature(folder / c.name), c.expected) << c.name;
    }
    // A missing file and a folder both give kUnrecognizedSignature rather than an error.
    EXPECT_EQ(IdentifySignature(folder / "missing"), kUnrecognizedSignature);
    EXPECT_EQ(IdentifySignature(folder.Path()), kUnrecognizedSignature);
}

// Needs ImageMagick at /usr/bin/convert; its built-in "rose:" picture is written in each coder's
// format.
TEST(Signature, RealFilesMadeByImageMagick) {
    TempFolder folder;
    const struct {
        const char* coder;
        std::string_view expected;
    } cases[] = {
        {"TIFF", "TIFF (LE)"}, {"PNG", "PNG"}, {"BMP", "BMP"}, {"GIF", "GIF89A"}, {"PSD", "PSD"},
    };
    for (const auto& c : cases) {
        const std::string path = folder / (std::string("rose.") + c.coder);
        const auto made = test::Run(
            {"/usr/bin/convert", "rose:", "-define", "tiff:endian=lsb", c.coder + (":" + path)});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(IdentifySignature(path), c.expected) << c.coder;
    }
}

TEST(Signature, PictInputHasNoRow) {
    TESSARO_REQUIRE_CORPUS();
    // Both a PICT file and a "noheader" one must stay unrecognised.
    for (const char* name : {"valid/psharp-rgb24.pict", "valid/noheader-psharp-pal8.pct"}) {
        EXPECT_EQ(IdentifySignature(test::CorpusDir() + name), kUnrecognizedSignature) << name;
    }
}

}  // namespace
}  // namespace tessaro
