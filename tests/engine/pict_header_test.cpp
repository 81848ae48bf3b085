/*
 * Tests how PICT data is classified as having the file header, lacking it, or not being a PICT at
 * all. DetectPictLayout judges a byte string by its frame and version opcode, and ReadPictLayout
 * does the same for a file on disk. WriteWithFileHeader turns a headerless file into one with the
 * header in front.
 */
#include "engine/decode/pict_header.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace tessaro {
namespace {

// picSize, a frame of (top, left, bottom, right), then the version bytes.
std::string Picture(int top, int left, int bottom, int right, const std::string& version) {
    std::string bytes = {'\0', '\0'};
    for (int value : {top, left, bottom, right}) {
        // Each frame value is written big-endian in two bytes, so 300 becomes 0x01 then 0x2C.
        bytes += static_cast<char>((value >> 8) & 0xFF);
        bytes += static_cast<char>(value & 0xFF);
    }
    return bytes + version + std::string(16, '\0');
}

const std::string kVersion1("\x11\x01", 2);
const std::string kVersion2("\x00\x11\x02\xFF\x0C\x00", 6);
// This is the zeroed file header the WithHeader cases put in front of the picture, the same prefix
// WriteWithFileHeader is expected to add.
const std::string kHeader(kPictFileHeaderSize, '\0');

TEST(PictHeader, DetectsLayoutFromTheVersionOpcode) {
    struct Case {
        const char* name;
        std::string bytes;
        PictLayout expected;
    };
    // The frame's bottom must lie below its top: 0 to 0 and 50 to 10 give NotPict. A negative
    // origin is still accepted.
    const Case cases[] = {
        {"v2 file", kHeader + Picture(0, 0, 46, 70, kVersion2), PictLayout::WithHeader},
        {"v1 file", kHeader + Picture(0, 0, 64, 127, kVersion1), PictLayout::WithHeader},
        {"v2 without header", Picture(0, 0, 46, 70, kVersion2), PictLayout::Headerless},
        {"v1 without header", Picture(0, 0, 64, 127, kVersion1), PictLayout::Headerless},
        {"negative frame origin", Picture(-10, -20, 5, 5, kVersion2), PictLayout::Headerless},
        {"empty frame", kHeader + Picture(0, 0, 0, 70, kVersion2), PictLayout::NotPict},
        {"inverted frame", Picture(50, 0, 10, 70, kVersion2), PictLayout::NotPict},
        {"no version opcode", kHeader + Picture(0, 0, 46, 70, "\x00\x12\x02\xFF"),
         PictLayout::NotPict},
        {"header alone", kHeader, PictLayout::NotPict},
        {"empty", "", PictLayout::NotPict},
        {"text", "This is not a picture, only some words that fill a file.", PictLayout::NotPict},
        {"png", "\x89PNG\r\n\x1a\n" + std::string(600, 'x'), PictLayout::NotPict},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectPictLayout(c.bytes), c.expected) << c.name;
    }
}

TEST(PictHeader, CompletedCopyReadsAsAFile) {
    test::TempFolder folder;
    const std::string picture = Picture(0, 0, 46, 70, kVersion2);
    test::WriteFile(folder / "bare.pict", picture);
    EXPECT_EQ(ReadPictLayout(folder / "bare.pict"), PictLayout::Headerless);

    // ASSERT rather than EXPECT, since the next checks read full.pict and mean nothing if it was
    // never written.
    ASSERT_TRUE(WriteWithFileHeader(folder / "bare.pict", folder / "full.pict"));
    EXPECT_EQ(test::ReadFile(folder / "full.pict"), kHeader + picture);
    EXPECT_EQ(ReadPictLayout(folder / "full.pict"), PictLayout::WithHeader);

    // A missing file and a folder both come back as NotPict instead of failing the call.
    EXPECT_EQ(ReadPictLayout(folder / "missing.pict"), PictLayout::NotPict);
    EXPECT_EQ(ReadPictLayout(folder.Path()), PictLayout::NotPict);
}

TEST(PictHeader, RecognisesTheCorpus) {
    TESSARO_REQUIRE_CORPUS();
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() + "valid")) {
        const std::string name = entry.path().filename().string();
        // rfind(prefix, 0) == 0 is a starts-with test. Corpus files named noheader- or exiftool-
        // are expected to lack the file header.
        const bool bare = name.rfind("noheader-", 0) == 0 || name.rfind("exiftool-", 0) == 0;
        EXPECT_EQ(ReadPictLayout(entry.path().string()),
                  bare ? PictLayout::Headerless : PictLayout::WithHeader)
            << name;
    }
    // Each of these malformed files must be refused, including a truncated one holding only the
    // frame.
    for (const char* name :
         {"notpict-qdv-polygon-reference.pict", "trunc-psharp-rgb32-0bytes.pict",
          "trunc-psharp-rgb32-headeronly.pict", "trunc-psharp-rgb32-frameonly.pict"}) {
        EXPECT_EQ(ReadPictLayout(test::CorpusDir() + "malformed/" + name), PictLayout::NotPict)
            << name;
    }
}

}  // namespace
}  // namespace tessaro
