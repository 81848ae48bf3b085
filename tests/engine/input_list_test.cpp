/*
 * Exercises how pictures get into the run's queue: the gate of AddInputFile, the subfolder that
 * RelativeSubfolder derives from the input root, ScanFolder's walk of a tree, the list and folder
 * import workers, the list export worker and CountLines. Each test starts from a RunState reset by
 * ResetRunState and reads the queue back in insertion order. The workers report into a
 * ProgressState that Progress resets first; tests read it back with ReadProgress, and RequestStop
 * on that record ends a worker early. Real temporary folders hold the inputs, including FIFOs,
 * symlinks, unreadable folders and names that are not valid UTF-8.
 */
#include "engine/run/input_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "engine/run/batch.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;
using test::WriteFile;

// Tests set InputFolder or CurrentFile on this reset state before calling the code under test, so
// nothing carries over from one test to the next.
RunState FreshState() {
    RunState state;
    ResetRunState(state);
    return state;
}

// Only the path of each entry is kept, in queue order, so a comparison checks the order as well as
// the content.
std::vector<std::string> QueuedPaths(const RunState& state) {
    std::vector<std::string> paths;
    for (const auto& entry : state.Queue.Entries()) {
        paths.push_back(entry.path);
    }
    return paths;
}

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed mkdir and fails later on its own checks.
void MakeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

TEST(AddInputFile, GateRefusesWhatCannotBeConverted) {
    TempFolder folder;
    const std::string dir = folder.Path();
    // "dir.pic" becomes a folder, so a name with an accepted extension is still refused when it is
    // not a regular file.
    for (const char* name : {"a.pic", "B.PICT", "c.PcT", "d.png", "noext", "dir.pic"}) {
        if (std::string(name) == "dir.pic") {
            MakeFolder(dir + name);
        } else {
            WriteFile(dir + name, "data");
        }
    }
    WriteFile(dir + "empty.pic", "");
    // The FIFO carries an accepted extension too, and AddInputFile must still refuse it without
    // blocking the test.
    ASSERT_EQ(mkfifo((dir + "pipe.pic").c_str(), 0644), 0);
    for (const char* name : {"bad\xFF.pic", "overlong\xC0\xAF.pic", "surrogate\xED\xA0\x80.pic",
                             "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.pic"}) {
        WriteFile(dir + name, "data");
    }
    WriteFile(dir + "two\nlines.pic", "data");

    RunState state = FreshState();
    std::vector<std::string> observed;
    // The observer should be called once for each path that is accepted, and never for a refused
    // one; the check below compares its list with the queue.
    const auto observe = [&](const std::string& path) { observed.push_back(path); };
    const struct {
        std::string path;
        bool added;
    } cases[] = {
        {dir + "a.pic", true},
        {dir + "B.PICT", true},
        {dir + "c.PcT", true},
        {dir + "a.pic", false},  // already queued
        {dir + "empty.pic", false},
        {dir + "d.png", false},
        {dir + "noext", false},
        {dir + "dir.pic", false},
        {dir + "pipe.pic", false},
        // Names are bytes: MacRoman, Latin-1 or broken UTF-8 names are files like any other.
        {dir + "bad\xFF.pic", true},
        {dir + "overlong\xC0\xAF.pic", true},
        {dir + "surrogate\xED\xA0\x80.pic", true},
        {dir + "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.pic", true},
        {dir + "two\nlines.pic", false},
        {dir + "missing.pic", true},  // existence is checked by the callers
        {"", false},
    };
    // The cases run in order, so the second "a.pic" meets an entry that is already queued;
    // reordering the table changes which call returns true.
    for (const auto& c : cases) {
        EXPECT_EQ(AddInputFile(state, c.path, observe), c.added) << c.path;
    }
    const std::vector<std::string> expected = {
        dir + "a.pic",
        dir + "B.PICT",
        dir + "c.PcT",
        dir + "bad\xFF.pic",
        dir + "overlong\xC0\xAF.pic",
        dir + "surrogate\xED\xA0\x80.pic",
        dir + "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.pic",
        dir + "missing.pic"};
    // The expected list follows the case order rather than sorted order, because the queue keeps
    // insertion order.
    EXPECT_EQ(QueuedPaths(state), expected);
    EXPECT_EQ(observed, expected);
}

// The root matches with or without its trailing slash, but only as a whole leading component and
// case by case: "/input/x.pic" under "/in" gives "", and "/In/a/x.pic" under "/in/" gives "". An
// empty path or an empty root gives "". Worked example: "/in/a/b/x.pic" under "/in" gives "a/b/".
TEST(RelativeSubfolder, FolderBelowTheRoot) {
    const struct {
        const char* path;
        const char* root;
        const char* expected;
    } cases[] = {
        {"/in/a/b/x.pic", "/in/", "a/b/"},
        {"/in/a/b/x.pic", "/in", "a/b/"},
        {"/in/x.pic", "/in/", ""},
        {"/in/a/in/x.pic", "/in/", "a/in/"},
        {"/input/x.pic", "/in", ""},
        {"/backup/photos/x.pic", "/photos/", ""},
        {"/In/a/x.pic", "/in/", ""},
        {"/in/a/x.pic", "", ""},
        {"", "/in/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelativeSubfolder(c.path, c.root), c.expected) << c.path << " under " << c.root;
    }
}

TEST(ScanFolder, NestedFoldersGiveRelativeSubfolders) {
    TempFolder folder;
    const std::string root = folder / "in/";
    MakeFolder(root);
    MakeFolder(root + "sub1");
    MakeFolder(root + "sub1/deeper");
    MakeFolder(root + "sub2");
    for (const char* name :
         {"b.pic", "a.pic", "notes.txt", "sub1/c.PCT", "sub1/deeper/d.pict", "sub2/e.pic"}) {
        WriteFile(root + name, "data");
    }
    // This empty file is refused by the same gate as in AddInputFile; with notes.txt refused for
    // its extension, the scan adds 5 of the 7 files.
    WriteFile(root + "sub1/deeper/empty.pic", "");

    RunState state = FreshState();
    state.InputFolder = root;
    EXPECT_EQ(ScanFolder(state, root), 5);
    std::vector<std::pair<std::string, std::string>> queued;
    for (const auto& entry : state.Queue.Entries()) {
        queued.emplace_back(entry.path, entry.subfolder);
    }
    // Each entry's subfolder is its folder relative to state.InputFolder. The order is by name:
    // b.pic was written before a.pic but is queued after it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {root + "a.pic", ""},           {root + "b.pic", ""},
        {root + "sub1/c.PCT", "sub1/"}, {root + "sub1/deeper/d.pict", "sub1/deeper/"},
        {root + "sub2/e.pic", "sub2/"},
    };
    EXPECT_EQ(queued, expected);
    // Every file is already queued, so each one is refused as a duplicate and the count is 0.
    EXPECT_EQ(ScanFolder(state, root), 0) << "a second scan adds nothing";
}

// Runs `scan` with the rights of an ordinary user, so that permissions mean something also
// when the tests run as root: as root it forks and drops to "nobody" in the child. Returns
// what `scan` returned, or -1 when it did not finish normally.
int ScanAsOrdinaryUser(const std::function<int()>& scan) {
    // A non-root user already lacks the rights to read "locked", so the scan runs in this process.
    if (geteuid() != 0) {
        return scan();
    }
    // After the fork, whatever the scan changes in the captured state stays in the child; only the
    // count comes back, through the exit status.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(255);
        }
        // An exit status holds only 0 to 255. Results are capped at 254 so that 255 keeps meaning
        // that dropping the rights failed.
        _exit(std::min(scan(), 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so it reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScanFolder, SkipsLoopsDanglingLinksAndUnreadableFoldersButNoName) {
    TempFolder folder;
    const std::string root = folder / "in/";
    MakeFolder(root);
    MakeFolder(root + "real");
    MakeFolder(root + "locked");
    WriteFile(root + "real/a.pic", "data");
    WriteFile(root + "locked/hidden.pic", "data");
    WriteFile(root + "ok.pic", "data");
    WriteFile(root + "bad\xC3\x28.pic", "data");  // not UTF-8
    MakeFolder(root + "bad\xFF");
    WriteFile(root + "bad\xFF/inside.pic", "data");
    // real/loop points back at the root, which makes the tree a cycle the scan must not follow
    // forever.
    ASSERT_EQ(symlink(root.c_str(), (root + "real/loop").c_str()), 0);
    ASSERT_EQ(symlink((root + "real").c_str(), (root + "again").c_str()), 0);
    ASSERT_EQ(symlink((root + "gone.pic").c_str(), (root + "dangling.pic").c_str()), 0);
    // A link to itself, through a relative target, can never be resolved.
    ASSERT_EQ(symlink("self.pic", (root + "self.pic").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "pipe.pic").c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);  // the temporary folder itself is private
    // With mode 0 an ordinary user cannot list "locked", so hidden.pic stays out of the count.
    ASSERT_EQ(chmod((root + "locked").c_str(), 0), 0);

    RunState state = FreshState();
    state.InputFolder = root;
    // Expected: ok.pic, real/a.pic (once, though "again" and "loop" lead there too) and the
    // two files whose names are not UTF-8.
    EXPECT_EQ(ScanAsOrdinaryUser([&] { return ScanFolder(state, root); }), 4);
    // Restoring the rights lets the temporary folder's contents be removed after the test.
    chmod((root + "locked").c_str(), 0755);
}

// A progress record prepared as the front ends prepare it.
struct Progress {
    ProgressState state;
    // Workers expect a record that has been reset before they use it.
    Progress() { ResetProgress(state); }
};

// Building the string byte by byte lets a mark contain zero bytes; a string literal would stop at
// the first NUL.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

TEST(ListImport, ReadsEveryEncodingMarkAndLineEnd) {
    TempFolder folder;
    MakeFolder(folder / "scan");
    MakeFolder(folder / "scan/deep");
    WriteFile(folder / "scan/deep/s.pic", "data");
    WriteFile(folder / "one.pic", "data");
    WriteFile(folder / "two.pic", "data");
    WriteFile(folder / "three.pic", "data");
    WriteFile(folder / "with space.pic", "data");
    // Blank lines, spaces around entries, all three line ends, a missing path, a folder, a
    // repeated entry and a last line without an end.
    const std::string body = "  " + folder / "one.pic" + "  \r\n\r\n" + folder / "two.pic" + "\r" +
                             folder / "missing.pic" + "\n   \n" + folder / "scan" + "\n" +
                             folder / "one.pic" + "\r\n" + folder / "with space.pic" + "\r\n" +
                             folder / "three.pic";
    // The missing path and the second one.pic add nothing. The folder entry is replaced by the one
    // picture found under it, in the position of that entry, and the inner space of "with
    // space.pic" is kept while the surrounding spaces are dropped.
    const std::vector<std::string> expected = {folder / "one.pic", folder / "two.pic",
                                               folder / "scan/deep/s.pic",
                                               folder / "with space.pic", folder / "three.pic"};
    const struct {
        const char* name;
        std::string mark;
    } marks[] = {
        {"none", ""},
        {"UTF-8", Bytes({0xEF, 0xBB, 0xBF})},
        {"UTF-16 LE", Bytes({0xFF, 0xFE})},
        {"UTF-16 BE", Bytes({0xFE, 0xFF})},
        {"UTF-32 LE", Bytes({0xFF, 0xFE, 0, 0})},
        {"UTF-32 BE", Bytes({0, 0, 0xFE, 0xFF})},
    };
    // Only the leading mark changes between the cases; the body bytes are the same each time, so
    // the worker must skip each kind of mark and then read the same lines.
    for (const auto& m : marks) {
        SCOPED_TRACE(m.name);
        WriteFile(folder / "list.txt", m.mark + body);
        RunState state = FreshState();
        state.CurrentFile = folder / "list.txt";
        Progress progress;
        ListImportWorker(state, progress.state);
        EXPECT_EQ(QueuedPaths(state), expected);
        const ProgressSnapshot done = ReadProgress(progress.state);
        EXPECT_EQ(done.ResultCount, 5);
        // Six entries exist: one, two, scan, the second one, with space and three. The missing
        // path and the blank lines are not counted.
        EXPECT_EQ(done.CurrentIndex, 6) << "existing entries handled, the repeated one included";
        // Active is false once the worker has returned, so a front end can tell that the run is
        // over.
        EXPECT_FALSE(progress.state.Active);
    }
}

TEST(ListImport, BinaryGarbageAddsOnlyRealPaths) {
    TempFolder folder;
    WriteFile(folder / "good.pic", "data");
    // The fixed seed makes the same garbage on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // This size is not a multiple of 65536 and covers more than three such blocks, so the lines
    // cross block edges at odd offsets.
    std::string garbage(3 * 65536 + 123, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random() & 0xFF);
    }
    // A line longer than any path, then one that names a real file only up to a NUL byte.
    const std::string list = garbage + "\n" + std::string(70000, 'x') + "\n" + folder / "good.pic" +
                             std::string(1, '\0') + "tail\n" + folder / "good.pic" + "\n" + garbage;
    WriteFile(folder / "list.lst", list);
    RunState state = FreshState();
    state.CurrentFile = folder / "list.lst";
    Progress progress;
    ListImportWorker(state, progress.state);
    EXPECT_EQ(QueuedPaths(state), std::vector<std::string>{folder / "good.pic"});
    EXPECT_EQ(ReadProgress(progress.state).ResultCount, 1);

    // A missing list, a folder and a FIFO with no writer add nothing and do not block.
    ASSERT_EQ(mkfifo((folder / "fifo.txt").c_str(), 0644), 0);
    // The state and progress from above are reused, so ResultCount stays at 1 when nothing more is
    // added.
    for (const std::string& list : {folder / "missing.txt", folder.Path(), folder / "fifo.txt"}) {
        state.CurrentFile = list;
        ListImportWorker(state, progress.state);
        EXPECT_EQ(ReadProgress(progress.state).ResultCount, 1) << list;
        EXPECT_EQ(CountLines(list), 0) << list;
    }
}

TEST(ListExport, WritesMarkAndCrLfAndReimportsInOrder) {
    TempFolder folder;
    std::vector<std::string> rows;
    for (const char* name : {"z.pic", "a.pict", "m m.PCT", "caf\xC3\xA9.pic"}) {
        WriteFile(folder / name, "data");
        rows.push_back(folder / name);
    }
    Progress progress;
    ListExportWorker(folder / "list.txt", rows, progress.state);
    EXPECT_EQ(ReadProgress(progress.state).ResultCount, 4);
    // The export begins with the bytes of the UTF-8 mark, and every row ends in "\r\n", the last
    // row included.
    std::string expectedBytes = "\xEF\xBB\xBF";
    for (const std::string& row : rows) {
        expectedBytes += row + "\r\n";
    }
    EXPECT_EQ(test::ReadFile(folder / "list.txt"), expectedBytes);
    EXPECT_EQ(CountLines(folder / "list.txt"), 4);

    RunState state = FreshState();
    state.CurrentFile = folder / "list.txt";
    Progress again;
    ListImportWorker(state, again.state);
    // Reimporting the exported file gives back the same rows in the same order.
    EXPECT_EQ(QueuedPaths(state), rows);

    Progress failing;
    // The list cannot be created in a folder that does not exist, so nothing is counted.
    ListExportWorker(folder / "no/such/folder/list.txt", rows, failing.state);
    EXPECT_EQ(ReadProgress(failing.state).ResultCount, 0);
}

TEST(ListWorkers, StopRequestEndsTheRunAndKeepsWhatWasDone) {
    TempFolder folder;
    const std::string root = folder / "in/";
    MakeFolder(root);
    std::string list;
    std::vector<std::string> rows;
    for (int i = 0; i < 6; ++i) {
        const std::string path = root + "f" + std::to_string(i) + ".pic";
        WriteFile(path, "data");
        list += path + "\n";
        rows.push_back(path);
    }
    WriteFile(folder / "list.txt", list);

    {
        RunState state = FreshState();
        state.CurrentFile = folder / "list.txt";
        Progress progress;
        // The callback runs after each path is added. The stop is requested when the queue holds
        // two entries, and no third entry is added.
        ListImportWorker(state, progress.state, [&](const std::string&) {
            if (state.Queue.Count() == 2) {
                RequestStop(progress.state);
            }
        });
        EXPECT_EQ(state.Queue.Count(), 2u);
        EXPECT_EQ(ReadProgress(progress.state).ResultCount, 2);
    }
    {
        RunState state = FreshState();
        state.InputFolder = root;
        Progress progress;
        FolderImportWorker(state, progress.state,
                           [&](const std::string&) { RequestStop(progress.state); });
        EXPECT_EQ(state.Queue.Count(), 1u);
        EXPECT_EQ(ReadProgress(progress.state).CurrentIndex, 1);
    }
    {
        Progress progress;
        // When the stop is requested before the export starts, the file is still created but holds
        // only the mark and no rows.
        RequestStop(progress.state);
        ListExportWorker(folder / "out.txt", rows, progress.state);
        EXPECT_EQ(test::ReadFile(folder / "out.txt"), "\xEF\xBB\xBF");
        EXPECT_EQ(ReadProgress(progress.state).ResultCount, 0);
    }
}

TEST(FolderImport, CountsTopLevelEntriesAndAddsToTheResult) {
    TempFolder folder;
    const std::string root = folder / "in/";
    MakeFolder(root);
    MakeFolder(root + "sub");
    WriteFile(root + "a.pic", "data");
    WriteFile(root + "b.txt", "data");
    WriteFile(root + "sub/c.pic", "data");
    WriteFile(root + "sub/d.pic", "data");

    RunState state = FreshState();
    state.InputFolder = root;
    Progress progress;
    {
        // The lock is taken because ResultCount sits in the record that workers share. The value
        // of 10 shows that the worker adds to the count rather than resetting it.
        std::lock_guard lock(progress.state.Mutex);
        progress.state.ResultCount = 10;  // an earlier import of the same command
    }
    // a.pic, b.txt and sub are counted alike, whatever their type or extension.
    EXPECT_EQ(CountFolderEntries(root), 3);
    FolderImportWorker(state, progress.state);
    const ProgressSnapshot done = ReadProgress(progress.state);
    // CurrentIndex counts the three top-level entries, while ResultCount adds the three pictures
    // found: 10 + a.pic, sub/c.pic and sub/d.pic = 13.
    EXPECT_EQ(done.CurrentIndex, 3);
    EXPECT_EQ(done.ResultCount, 13);
    // Files found inside "sub" are queued with "sub/" as their subfolder.
    EXPECT_EQ(state.Queue.Entries().back().subfolder, "sub/");
}

// Only '\n' counts as a line end. A lone '\r' ends nothing, so "a\rb\r" gives 0, and a last line
// with no end is not counted. In the last case the two line feeds sit at offsets 65535 and 65536,
// on both sides of a 64 KiB edge. A missing file also gives 0.
TEST(CountLines, CountsLineFeedsAcrossBlocks) {
    TempFolder folder;
    const struct {
        std::string bytes;
        int64_t lines;
    } cases[] = {
        {"", 0},
        {"no end", 0},
        {"a\n", 1},
        {"a\r\nb\r\n", 2},
        {"a\rb\r", 0},
        {std::string(200000, '\n'), 200000},
        {std::string(65535, 'x') + "\n\n" + std::string(65536, 'y') + "\n", 3},
    };
    for (const auto& c : cases) {
        WriteFile(folder / "list.txt", c.bytes);
        EXPECT_EQ(CountLines(folder / "list.txt"), c.lines) << c.bytes.size() << " bytes";
    }
    EXPECT_EQ(CountLines(folder / "missing.txt"), 0);
}

}  // namespace
}  // namespace tessaro
