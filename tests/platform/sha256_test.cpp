/*
 * Checks Sha256Hex against fixed digests for three strings. For each of six lengths, it writes a
 * byte pattern to a temporary file. It then compares Sha256Hex of the bytes, and DigestFile of the
 * file, with the digest sha256sum prints. DigestFile must also report the byte count, and give
 * nothing for a missing file.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tessaro {
namespace {

// Published digests, and lengths around the 56- and 64-byte edges of the padding checked
// against coreutils' sha256sum, file and string alike.
TEST(Sha256, KnownDigestsAndPaddingEdges) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    test::TempFolder folder;
    for (size_t size : {55u, 56u, 63u, 64u, 65u, 70000u}) {
        std::string bytes;
        for (size_t i = 0; i < size; ++i) {
            // The pattern keeps the low byte of i * 7 + 3, so i = 40 gives 283, stored as 27.
            bytes += static_cast<char>(i * 7 + 3);
        }
        const std::string path = folder / "bytes";
        test::WriteFile(path, bytes);
        const test::CommandResult sum = test::Run({"sha256sum", path});
        ASSERT_EQ(sum.exitCode, 0);
        // sha256sum prints the 64 hex digits before the file name, so the first 64 characters are
        // the digest.
        const std::string expected = sum.out.substr(0, 64);
        EXPECT_EQ(Sha256Hex(bytes), expected) << size;
        const std::optional<FileDigest> digest = DigestFile(path);
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(digest->sha256, expected) << size;
        EXPECT_EQ(digest->bytes, static_cast<int64_t>(size));
    }
    EXPECT_FALSE(DigestFile(folder / "missing").has_value());
}

}  // namespace
}  // namespace tessaro
