/*
 * Tests the platform file layer against the real file system: the owning descriptor wrapper Fd,
 * whole-file and head reads, atomic replacement, and the path helpers for stem and extension. Each
 * file test works in its own test::TempFolder, and Names lists a folder so a test can count what a
 * write left behind.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "test_support.h"

namespace tessaro {
namespace {

// Returns the folder's entry names without "." and "..". A folder that cannot be opened gives an
// empty list, because the loop condition yields null when dir is null.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return names;
}

TEST(FdTest, ClosesOnceAndMovesOwnership) {
    int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    Fd first(raw);
    Fd second(std::move(first));
    // After the move only second holds raw, so the second Close returns false: there is nothing
    // left to close.
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), raw);
    EXPECT_TRUE(second.Close());
    EXPECT_FALSE(second.Close());
    EXPECT_EQ(fcntl(raw, F_GETFD), -1);  // closed exactly once, by its last owner
}

TEST(FileIoTest, WholeFileAndHeadReads) {
    test::TempFolder folder;
    const std::string path = folder / "data.bin";
    const std::string bytes = std::string("head") + std::string(200000, '\0') + "tail";
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(ReadWholeFile(path, bytes.size()), bytes);
    // The limit is inclusive: the 200008-byte file reads with a limit of 200008 and is refused
    // with 200007.
    EXPECT_FALSE(ReadWholeFile(path, bytes.size() - 1)) << "over the limit";
    EXPECT_FALSE(ReadWholeFile(folder / "missing", 100));
    EXPECT_EQ(ReadHead(path, 4), "head");
    // The file does not exist yet, so this gives nullopt. Once it holds two bytes, a head of 4
    // returns just those 2 rather than failing.
    EXPECT_EQ(ReadHead(folder / "short", 4), std::nullopt);
    ASSERT_TRUE(WriteWholeFile(folder / "short", "ab"));
    EXPECT_EQ(ReadHead(folder / "short", 4), "ab");
    // A fifo without a writer reads as empty instead of blocking; as a regular file it is
    // refused.
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadHead(fifo, 4), "");
    EXPECT_EQ(ReadHead(fifo, 4, HeadSource::RegularFile), std::nullopt);
}

TEST(FileIoTest, AtomicReplacementKeepsModeFollowsLinksAndLeavesNoTemporary) {
    test::TempFolder folder;
    const std::string target = folder / "settings.ini";
    ASSERT_TRUE(WriteWholeFile(target, "old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = folder / "link.ini";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    // Replacing through the link rewrites the target: the link stays a link and the target keeps
    // its mode 0640.
    ASSERT_TRUE(ReplaceFileAtomically(link, "new contents"));
    EXPECT_EQ(test::ReadFile(target), "new contents");
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself is kept";
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Two names, settings.ini and link.ini; a leftover temporary file would make three.
    EXPECT_EQ(Names(folder.Path()).size(), 2u);
}

TEST(FileIoTest, FailedReplacementKeepsTheOldFile) {
    // A folder that cannot take the temporary file: the old file stays as it was.
    test::TempFolder folder;
    const std::string locked = folder / "locked/";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_TRUE(WriteWholeFile(locked + "a.ini", "kept"));
    // Mode 0500 takes away write permission, so nothing new can be created in locked. Under rights
    // that ignore this, the test is skipped.
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    if (access(locked.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(ReplaceFileAtomically(locked + "a.ini", "lost"));
    EXPECT_EQ(test::ReadFile(locked + "a.ini"), "kept");
    // Without write permission back, a.ini could not be deleted from locked.
    chmod(locked.c_str(), 0700);
}

TEST(PathsTest, StemAndExtension) {
    struct Case {
        const char* path;
        const char* stem;
        const char* ext;
    };
    // The extension follows the last dot of the final component. A dot in a folder name (/a.d)
    // doesn't count, a leading dot makes the whole name the extension, and a trailing dot gives an
    // empty one.
    const Case cases[] = {
        {"/a/b/picture.pict", "picture", "pict"},
        {"archive.tar.gz", "archive.tar", "gz"},
        {"/a.d/noext", "noext", ""},
        {"/a/.hidden", "", "hidden"},
        {"trailing.", "trailing", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
        EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
    }
}

}  // namespace
}  // namespace tessaro
