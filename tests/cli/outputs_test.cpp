// What a run leaves on disk and says on standard error, through the real program: outputs
// that would replace each other or an input, older files, names that are not UTF-8, failed
// saves, interrupts, warnings, the list of failed files and the progress line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pict_writer.h"
#include "test_support.h"

namespace tessaro {
namespace {

// A picture the native decoder leaves to the external converter: a "same" rectangle that
// repeats none given before it.
std::string HandedOnPicture() { return test::PictWriter(2, {0, 0, 40, 60}).Op(0x0038).Finish(); }

using test::TempFolder;
using Lines = std::vector<std::string>;
using test::SplitLines;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program in `folder` with `args`; a non-zero `fileSizeLimit` is set as the
// file-size limit of the program's process (as a shell's ulimit -f would).
Outcome RunTessaro(const std::string& folder, const Lines& args, rlim_t fileSizeLimit = 0) {
    TempFolder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    Lines argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        if (fileSizeLimit != 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(raw[0], raw.data());
        _exit(127);
    }
    Outcome result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = test::ReadFile(outPath);
    result.err = test::ReadFile(errPath);
    return result;
}

// Every name in `folder` and below it ("x/b.png"), hidden ones included, sorted. A running
// program may remove a folder while it is listed: the listing is then taken again.
Lines FilesIn(const std::string& folder) {
    for (;;) {
        Lines names;
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            if (it->is_regular_file(error)) {
                names.push_back(it->path().lexically_relative(folder).string());
            }
        }
        if (!error || !std::filesystem::exists(folder)) {
            std::sort(names.begin(), names.end());
            return names;
        }
    }
}

// A small PICT picture made once per test binary and copied where a row needs one.
const std::string& PictureBytes() {
    static const std::string bytes = [] {
        TempFolder folder;
        test::MakePict("rose:", folder / "rose.pict");
        return test::ReadFile(folder / "rose.pict");
    }();
    return bytes;
}

void Picture(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, PictureBytes());
}

// MacRoman "é" and Latin-1 "é": neither is UTF-8, both are common in old Mac archives.
const std::string kMacRoman = "r\x8Ese";
const std::string kLatin1 = "caf\xE9";
// How the terminal shows them.
const std::string kShownMacRoman = "r\xEF\xBF\xBDse";
const std::string kShownLatin1 = "caf\xEF\xBF\xBD";

// The folder with exactly one trailing "/".
std::string RootOf(const TempFolder& folder) {
    std::string path = folder.Path();
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path + "/";
}

struct Row {
    const char* name;
    // Makes the inputs below `in` (a folder "in/" of the test folder) and whatever else the
    // case needs; `root` is the test folder with a trailing "/".
    std::function<void(const std::string& root)> setup;
    Lines args;   // "@" stands for the test folder, without its trailing "/"
    Lines files;  // every file below "out/" afterwards, sorted
    Lines err;    // standard error, line by line ("@" as above); a line of a failed file
                  // may go on after its reason with ": " and the decoders' details
    int exitCode;
    // Further checks of the files (content, pictures) or the output; may be empty.
    std::function<void(const std::string& root, const Outcome& run)> check = {};
};

std::string Expand(std::string text, const std::string& root) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, root);
        at += root.size();
    }
    return text;
}

TEST(Outputs, TableOfRuns) {
    const std::string old = "an older file of the user's";
    const Row rows[] = {
        {"inputs of one name in one folder keep every output",
         [](const std::string& root) {
             for (const char* name : {"a.pict", "a.pct", "a.PIC"}) {
                 Picture(root + "in/" + name);
             }
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png"},
         {"a (2).png", "a (3).png", "a.png"},
         {"Warning: @/in/a.pct: written as @/out/a (2).png, the name was taken",
          "Warning: @/in/a.pict: written as @/out/a (3).png, the name was taken"},
         0},
        {"folders flattened by --no-subfolders keep every output",
         [](const std::string& root) {
             Picture(root + "in/x/b.pict");
             Picture(root + "in/y/b.pict");
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png", "--no-subfolders"},
         {"b (2).png", "b.png"},
         {"Warning: @/in/y/b.pict: written as @/out/b (2).png, the name was taken"},
         0},
        {"a constant mask keeps every output",
         [](const std::string& root) {
             Picture(root + "in/one.pict");
             Picture(root + "in/two.pict");
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "gif", "--filename-mask=same"},
         {"same", "same (2)"},
         {"Warning: @/in/two.pict: written as @/out/same (2), the name was taken"},
         0},
        {"a mask naming the input itself is refused for that file",
         [](const std::string& root) { Picture(root + "out/p.pct"); },
         {"-q", "-i", "@/out/p.pct", "-c", "jpg", "--filename-mask=%filename%.pct"},
         {"p.pct"},
         {"Files not converted: 1", "  @/out/p.pct: would overwrite an input",
          "Conversion stopped"},
         2,
         [](const std::string& root, const Outcome&) {
             EXPECT_EQ(test::ReadFile(root + "out/p.pct"), PictureBytes());
         }},
        {"an older file is replaced by default",
         [&](const std::string& root) {
             Picture(root + "in/a.pict");
             test::WriteFile(root + "out/a.png", old);
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png"},
         {"a.png"},
         {},
         0,
         [](const std::string& root, const Outcome&) {
             EXPECT_EQ(test::Identify(root + "out/a.png", "%m"), "PNG");
         }},
        {"--existing=skip leaves an older file alone",
         [&](const std::string& root) {
             Picture(root + "in/a.pict");
             Picture(root + "in/b.pict");
             test::WriteFile(root + "out/a.png", old);
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png", "--existing=skip"},
         {"a.png", "b.png"},
         {"Warning: @/in/a.pict: skipped, @/out/a.png exists"},
         0,
         [&](const std::string& root, const Outcome&) {
             EXPECT_EQ(test::ReadFile(root + "out/a.png"), old);
         }},
        {"--existing=rename keeps an older file and writes beside it",
         [&](const std::string& root) {
             Picture(root + "in/a.pict");
             test::WriteFile(root + "out/a.png", old);
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png", "--existing=rename"},
         {"a (2).png", "a.png"},
         {"Warning: @/in/a.pict: written as @/out/a (2).png, the name was taken"},
         0,
         [&](const std::string& root, const Outcome&) {
             EXPECT_EQ(test::ReadFile(root + "out/a.png"), old);
         }},
        {"--existing takes only its three words",
         [](const std::string& root) { Picture(root + "in/a.pict"); },
         {"-q", "-i", "@/in", "-o", "@/out", "--existing=keep"},
         {},
         {"Error: Invalid existing value"},
         1},
        {"names that are not UTF-8 are found, converted and kept byte for byte",
         [](const std::string& root) {
             Picture(root + "in/" + kLatin1 + "/" + kMacRoman + ".pict");
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png"},
         {kLatin1 + "/" + kMacRoman + ".png"},
         {},
         0},
        {"a file named by -i with a name that is not UTF-8",
         [](const std::string& root) { Picture(root + "in/" + kMacRoman + ".pict"); },
         {"-q", "-d", "-i", "@/in/" + kMacRoman + ".pict", "-o", "@/out", "-c", "png"},
         {kMacRoman + ".png"},
         {},
         0,
         [](const std::string& root, const Outcome& run) {
             // The trace shows the name with the undecodable byte replaced.
             const Lines out = SplitLines(run.out);
             ASSERT_GE(out.size(), 3u);
             EXPECT_EQ(out[out.size() - 3],
                       "Processing: " + root + "in/" + kShownMacRoman + ".pict");
             EXPECT_EQ(out.back(), "[OK] Saving As: " + root + "out/" + kShownMacRoman + ".png");
         }},
        {"a list entry that is not UTF-8, and one that names nothing",
         [](const std::string& root) {
             Picture(root + "in/" + kLatin1 + ".pict");
             test::WriteFile(root + "list.txt", root + "in/" + kLatin1 + ".pict\n" + root +
                                                    "in/gone " + kLatin1 + ".pict\n");
         },
         {"-q", "-i", "@/list.txt", "-o", "@/out", "-c", "png"},
         {kLatin1 + ".png"},
         {"Warning: list entry not found: @/in/gone " + kShownLatin1 + ".pict"},
         0},
        {"every input given joins the run, a shell's expanded pattern too",
         [](const std::string& root) {
             Picture(root + "in/a.pict");
             Picture(root + "in/b.pict");
             Picture(root + "in/c.pict");
             Picture(root + "more/d.pct");
         },
         // What "tessaro -i in/*.pict" becomes after the shell has expanded it, and more.
         {"-q", "-i", "@/in/a.pict", "@/in/b.pict", "-o", "@/out", "--input", "@/more", "-c", "PNG",
          "@/in/a.pict", "@/in/c.pict"},
         {"a.png", "b.png", "c.png", "d.png"},
         {},
         0},
        {"every failed file is listed with its reason, also under -q",
         [](const std::string& root) {
             Picture(root + "in/good.pict");
             test::WriteFile(root + "in/text.pict", "this is not a picture\n");
             // The first half of a picture whose header gives its whole size (the low 16
             // bits of it, as PICT stores them).
             std::string whole = PictureBytes();
             const size_t size = whole.size() - 512;
             whole[512] = static_cast<char>((size >> 8) & 0xFF);
             whole[513] = static_cast<char>(size & 0xFF);
             test::WriteFile(root + "in/half.pict", whole.substr(0, 512 + size / 2));
         },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "png"},
         {"good.png"},
         {"Files not converted: 2", "  @/in/half.pict: truncated",
          "  @/in/text.pict: not a PICT picture"},
         2},
        {"nothing found goes to standard error",
         [](const std::string& root) { std::filesystem::create_directories(root + "in"); },
         {"-q", "-i", "@/in", "-o", "@/out"},
         {},
         {"Conversion stopped", "No input file(s) found. Please, add valid file(s) and try again!"},
         1},
        {"a 4-bit output of a colour picture has colours",
         [](const std::string& root) { Picture(root + "in/rose.pict"); },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "bmp", "--bmp-bpp=4"},
         {"rose.bmp"},
         {},
         0,
         [](const std::string& root, const Outcome&) {
             const std::string file = root + "out/rose.bmp";
             EXPECT_EQ(test::Identify(file, "%z"), "4");
             EXPECT_NE(test::Identify(file, "%[type]"), "Grayscale");
             const int colours = std::stoi(test::Identify(file, "%k"));
             EXPECT_GT(colours, 4);
             EXPECT_LE(colours, 16);
         }},
        {"an 8-bit BMP with the used colours and RLE has matching header sizes",
         [](const std::string& root) { Picture(root + "in/rose.pict"); },
         {"-q", "-i", "@/in", "-o", "@/out", "-c", "bmp", "--bmp-bpp=8", "--bmp-compression=rle",
          "--bmp-color-table=exact"},
         {"rose.bmp"},
         {},
         0,
         [](const std::string& root, const Outcome&) {
             const std::string bytes = test::ReadFile(root + "out/rose.bmp");
             ASSERT_GT(bytes.size(), 54u);
             auto u32 = [&](size_t at) {
                 uint32_t value = 0;
                 std::memcpy(&value, bytes.data() + at, 4);
                 return value;
             };
             EXPECT_EQ(u32(2), bytes.size());             // file size
             EXPECT_EQ(u32(10) + u32(34), bytes.size());  // pixel offset + image size
             EXPECT_EQ(u32(10), 54 + 4 * u32(46));        // the colour table in use
             EXPECT_EQ(u32(30), 1u);                      // RLE8
             EXPECT_EQ(test::Identify(root + "out/rose.bmp", "%m %w %h"), "BMP3 70 46");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string root = RootOf(folder);
        const std::string at = root.substr(0, root.size() - 1);
        std::filesystem::create_directories(root + "out");
        row.setup(root);
        Lines args;
        for (const std::string& arg : row.args) {
            args.push_back(Expand(arg, at));
        }
        const Outcome r = RunTessaro(root, args);
        EXPECT_EQ(FilesIn(root + "out"), row.files);
        const Lines err = SplitLines(r.err);
        ASSERT_EQ(err.size(), row.err.size()) << r.err;
        for (size_t i = 0; i < err.size(); ++i) {
            const std::string expected = Expand(row.err[i], at);
            EXPECT_TRUE(err[i] == expected || err[i].rfind(expected + ": ", 0) == 0)
                << err[i] << "\n  expected: " << expected;
        }
        EXPECT_EQ(r.exitCode, row.exitCode);
        if (row.check) {
            row.check(root, r);
        }
    }
}

// A save that runs into the file-size limit fails that file, keeps the earlier output of that
// name and leaves nothing else: for every writer whose output here is larger than the limit,
// while the decoder's intermediate picture (four times smaller) is not.
TEST(Outputs, AFileSizeLimitFailsTheSaveAndKeepsTheEarlierFile) {
    constexpr rlim_t kLimit = 30000;
    const char* formats[] = {"bmp", "dds", "exr", "hdr", "ico", "jxr",  "pcx",  "pfm",
                             "pgm", "png", "ppm", "psd", "tga", "tiff", "webp", "xpm"};
    TempFolder folder;
    const std::string root = RootOf(folder);
    Picture(root + "in/big.pict");
    for (const char* ext : formats) {
        SCOPED_TRACE(ext);
        const std::string out = root + "out-" + ext;
        std::filesystem::create_directories(out);
        const std::string earlier = out + "/big." + ext;
        test::WriteFile(earlier, "the earlier output");
        const Outcome r =
            RunTessaro(root,
                       {"-q", "-i", root + "in/big.pict", "-o", out, "-c", ext, "--width=400",
                        "--width-unit=percent", "--height=400", "--height-unit=percent"},
                       kLimit);
        EXPECT_EQ(SplitLines(r.err), Lines({"Files not converted: 1",
                                            "  " + root + "in/big.pict: file size limit reached",
                                            "Conversion stopped"}));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(FilesIn(out), Lines({std::string("big.") + ext}));
        EXPECT_EQ(test::ReadFile(earlier), "the earlier output");
    }
}

// A full disk: the output folder is a small tmpfs of its own, mounted in a mount namespace
// that only a child process sees, so nothing is left mounted whatever happens. Needs the
// right to make such a namespace (root, as in CI); skipped otherwise.
TEST(Outputs, AFullDiskFailsTheSaveAndKeepsTheEarlierFile) {
    TempFolder folder;
    const std::string root = RootOf(folder);
    Picture(root + "in/big.pict");
    const std::string disk = root + "disk";
    std::filesystem::create_directories(disk);
    const char* formats[] = {"png", "tiff", "tga", "psd", "ppm"};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
            _exit(77);
        }
        for (const char* ext : formats) {
            const std::string earlier = disk + "/big." + ext;
            test::WriteFile(earlier, "the earlier output");
            const Outcome r = RunTessaro(
                root, {"-q", "-i", root + "in/big.pict", "-o", disk, "-c", ext, "--width=400",
                       "--width-unit=percent", "--height=400", "--height-unit=percent"});
            if (r.exitCode != 2) {
                _exit(10);
            }
            if (r.err.find("big.pict: disk full\n") == std::string::npos) {
                _exit(11);
            }
            if (FilesIn(disk) != Lines({std::string("big.") + ext})) {
                _exit(12);
            }
            if (test::ReadFile(earlier) != "the earlier output") {
                _exit(13);
            }
            unlink(earlier.c_str());
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no small file system can be mounted here (needs a mount namespace)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: exit code, 11: reason, 12: files left in the folder, 13: earlier file changed";
}

// Whether a process other than `self` has `part` in its command line.
bool ProcessMentions(const std::string& part, pid_t self) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == self) {
            continue;
        }
        std::string command = test::ReadFile(entry.path().string() + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Whether a run is writing into `folder`: its hidden batch folder or a hidden file is there.
// The batch folder stands for the whole conversion, so the moment is not missed however short
// each save is on this machine.
bool IsBeingWritten(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string()[0] == '.') {
            return true;
        }
    }
    return false;
}

// `count` copies of ImageMagick's wizard resized to `size`, as in/w0.pict, in/w1.pict, ...
void WizardCopies(const std::string& root, const std::string& size, int count) {
    std::filesystem::create_directories(root + "in");
    test::MakePict("wizard:", root + "in/w0.pict", {"-resize", size});
    for (int i = 1; i < count; ++i) {
        std::filesystem::copy_file(root + "in/w0.pict",
                                   root + "in/w" + std::to_string(i) + ".pict");
    }
}

// SIGINT, SIGTERM and SIGHUP, arriving while an external decoder runs or while an output is
// being written, end the run as the signal does and leave neither a decoder running, nor a
// scratch file, nor a partial output: every output left is the whole picture.
TEST(Outputs, AnInterruptLeavesNoPartialFileAndNoDecoder) {
    TempFolder folder;
    const std::string root = RootOf(folder);
    // Pictures for the native decoder, large enough for a save to take a while.
    WizardCopies(root, "300%", 4);
    // What an uninterrupted run writes.
    std::filesystem::create_directories(root + "reference");
    ASSERT_EQ(
        RunTessaro(root, {"-q", "-i", root + "in/w0.pict", "-o", root + "reference", "-c", "png"})
            .exitCode,
        0);
    const std::string reference = test::ReadFile(root + "reference/w0.png");
    // A picture the native decoder leaves to the external converter (a "same" rectangle
    // repeating none given before it), and a converter that never ends, found on PATH before
    // the real one.
    std::filesystem::create_directories(root + "vector");
    test::WriteFile(root + "vector/v.pict", HandedOnPicture());
    std::filesystem::create_directories(root + "bin");
    test::WriteFile(root + "bin/convert", "#!/bin/sh\nwhile :; do sleep 1; done\n");
    chmod((root + "bin/convert").c_str(), 0755);

    const std::string scratchBase = root + "scratch";
    std::filesystem::create_directories(scratchBase);
    const std::string tmpdir = "TMPDIR=" + scratchBase;
    const std::string path =
        "PATH=" + root + "bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    const struct {
        int signal;
        bool
            duringSave;  // while the batch writes its outputs, else while the external decoder runs
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
                 {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.duringSave ? " during a save" : " during a decode"));
        const std::string out =
            root + "out" + std::to_string(c.signal) + (c.duringSave ? "s" : "d");
        std::filesystem::create_directories(out);
        Lines args = {TESSARO_EXECUTABLE,
                      "-q",
                      "-i",
                      root + (c.duringSave ? "in" : "vector"),
                      "-o",
                      out,
                      "-c",
                      "png"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            putenv(const_cast<char*>(tmpdir.c_str()));
            putenv(const_cast<char*>(path.c_str()));
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        bool sent = false;
        while (!sent && waitpid(pid, &status, WNOHANG) == 0) {
            if (c.duringSave ? IsBeingWritten(out) : ProcessMentions(scratchBase, pid)) {
                kill(pid, c.signal);
                sent = true;
            }
        }
        EXPECT_TRUE(sent) << "the run ended before the moment to interrupt it";
        if (sent) {
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        }
        // The decoder is killed with the run; the system may take a moment to remove it.
        for (int wait = 0; wait < 500 && ProcessMentions(scratchBase, 0); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(ProcessMentions(scratchBase, 0));
        std::string left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratchBase)) {
            left += " " + entry.path().string().substr(scratchBase.size());
        }
        EXPECT_TRUE(left.empty()) << "left in the scratch folder:" << left;
        for (const std::string& name : FilesIn(out)) {
            EXPECT_NE(name[0], '.') << name;
            EXPECT_TRUE(test::ReadFile(out + "/" + name) == reference) << name << " is not whole";
        }
    }
}

// Everything a run writes to a pseudo-terminal that stands for standard output and error.
std::string RunOnTerminal(const Lines& args) {
    Lines argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(raw[0], raw.data());
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EIO once the program has ended and closed the terminal
        }
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

// The progress line is drawn on a terminal, and only there, and never with -q or -d; it is
// erased at the end, so the final lines read as without it.
TEST(Outputs, TheProgressLineIsForATerminalOnly) {
    TempFolder folder;
    const std::string root = RootOf(folder);
    WizardCopies(root, "200%", 6);
    const Lines run = {"-i", root + "in", "-o", root + "out", "-c", "png"};
    std::filesystem::create_directories(root + "out");

    const std::string shown = RunOnTerminal(run);
    // Files done of the total, percent, elapsed time, and the file in hand (files done later
    // add the time left); then erased. How many files are done by the first drawing depends
    // on the machine's load.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r\\[[0-6]/6\\] [0-9]+%  0:[0-9]{2} elapsed")))
        << shown;
    EXPECT_NE(shown.find(".pict\x1b[K"), std::string::npos) << shown;
    const size_t erased = shown.rfind("\r\x1b[K");
    ASSERT_NE(erased, std::string::npos);
    EXPECT_EQ(shown.substr(erased + 4), "Conversion complete\r\nFiles converted: 6 of 6\r\n");

    for (const char* option : {"-q", "-d"}) {
        Lines args = run;
        args.push_back(option);
        EXPECT_EQ(RunOnTerminal(args).find('\r' + std::string("[")), std::string::npos) << option;
    }
    // Not a terminal: nothing of it.
    const Outcome piped = RunTessaro(root, run);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.exitCode, 0);
}

// The size and depth tokens of a text watermark give this file's values: the picture drawn
// with "%width% x %height% at %bpp%" is the one drawn with the numbers written out.
TEST(Outputs, WatermarkTokensShowThisFilesSizeAndDepth) {
    TempFolder folder;
    const std::string root = RootOf(folder);
    Picture(root + "in/rose.pict");
    const struct {
        const char* text;
        const char* out;
    } runs[] = {{"%width% x %height% at %bpp%", "tokens"},
                {"70 x 46 at 24", "numbers"},
                {"0 x 0 at 0", "zeros"}};
    for (const auto& run : runs) {
        std::filesystem::create_directories(root + run.out);
        const Outcome r =
            RunTessaro(root, {"-q", "-i", root + "in/rose.pict", "-o", root + run.out, "-c", "png",
                              "--png-bpp=24", std::string("--wm-text=") + run.text,
                              "--wm-font=DejaVu Sans", "--wm-font-size=9"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(test::DifferentPixels(root + "tokens/rose.png", root + "numbers/rose.png"), 0);
    EXPECT_GT(test::DifferentPixels(root + "tokens/rose.png", root + "zeros/rose.png"), 0);
}

// A decoder's picture larger than any real PICT (here a converter that claims 30000 x 30000
// pixels in a few bytes) is refused before it is loaded.
TEST(Outputs, ADecodedPictureBeyondThePixelLimitIsRefused) {
    TempFolder folder;
    const std::string root = RootOf(folder);
    std::filesystem::create_directories(root + "in");
    std::filesystem::create_directories(root + "out");
    test::WriteFile(root + "in/v.pict", HandedOnPicture());
    std::filesystem::create_directories(root + "bin");
    // The last argument is "TGA:" and the Targa's path; the header is that of a 24-bit
    // picture of 30000 x 30000 pixels.
    test::WriteFile(root + "bin/convert",
                    "#!/bin/sh\n"
                    "for last; do :; done\n"
                    "printf '\\000\\000\\002\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                    "\\060\\165\\060\\165\\030\\040' > \"${last#TGA:}\"\n");
    chmod((root + "bin/convert").c_str(), 0755);
    const std::string path =
        "PATH=" + root + "bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    const test::CommandResult r =
        test::RunIn(root, {"/usr/bin/env", path, TESSARO_EXECUTABLE, "-q", "-i", root + "in/v.pict",
                           "-o", root + "out", "-c", "png"});
    EXPECT_EQ(SplitLines(r.err),
              Lines({"Files not converted: 1",
                     "  " + root + "in/v.pict: picture too large: 30000 x 30000 pixels",
                     "Conversion stopped"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(FilesIn(root + "out"), Lines{});
}

}  // namespace
}  // namespace tessaro
