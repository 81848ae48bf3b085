/*
 * Runs BatchWorker over real PICT files through the real conversion pipeline and checks what it
 * publishes and writes. The fixture resets run state, makes an output folder, fixes the filename
 * mask to %filename%-%n%.%ext% and PNG output, and wraps ConvertFile in a recording function that
 * snapshots progress and counters at each call. The tests cover %n% numbering, the debug trace,
 * stopping and pausing from another thread, counters that carry over between runs, kept
 * subfolders, exceptions and failure reasons, decoder notes, and timestamp modes. The allocation
 * and thread-start cases fork a child with a capped address space, so the limit never reaches the
 * test process.
 */
#include "engine/run/batch.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/run/input_list.h"
#include "engine/run/pipeline.h"
#include "engine/save/save.h"
#include "engine/save/writer_rows.h"
#include "platform/file_times.h"
#include "platform/paths.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;

// What the conversion saw when it was called for one file.
struct Call {
    // The path the worker published as CurrentItem when this file's conversion began.
    std::string item;  // CurrentItem as published
    // CurrentIndex at the call; the first file is 1.
    int32_t index = 0;
    // LastDuration from the progress snapshot: 0 at the start of a run and after a failed file.
    int64_t lastDuration = 0;
    // run.FileCounter at the call, the number that %n% in the mask will take.
    int32_t fileCounter = 0;
    // run.RandomNumber at the call; the tests expect it within 1 to 99999.
    int32_t randomNumber = 0;
};

class BatchWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done first, so the fields set below are not wiped by the reset.
        ResetRunState(state);
        // The real pipeline: ImageMagick on PATH, the fallback loader from the build.
        state.ProgramFolder = FolderOf(TESSARO_PICTLOAD_PATH);
        state.ScratchFolder = scratch.Path();
        state.OutputFolder = WithTrailingSlash(folder / "out");
        // The output folder must not exist yet; each test gets a fresh temporary folder.
        ASSERT_EQ(mkdir(state.OutputFolder.c_str(), 0755), 0);
        ApplyDefaults(settings, true);
        // %n% is padded to five digits, as the expected names such as f1-00001.png show.
        settings.FilenameMask = "%filename%-%n%.%ext%";
        // Subfolders and timestamp changes are off by default; individual tests switch them on.
        settings.KeepSubfolders = 0;
        settings.FileTimestamp = 0;
        state.OutputExt = "png";
        state.FormatId = FIF_PNG;
        state.AutoBpp = 1;
        // Computed after ApplyDefaults, because the flags are derived from the settings.
        state.SaveFlags = ComputeSaveFlags("png", settings);
        ResetProgress(progress);
    }

    // Queues `count` real PICT files named f1.pict, f2.pict, ...; those listed in `broken`
    // hold text instead of a picture.
    void QueueFiles(int count, std::initializer_list<int> broken = {}) {
        // "rose:" is an ImageMagick built-in image of 70 x 46 pixels, which the size checks later
        // rely on.
        for (int i = 1; i <= count; ++i) {
            const std::string path = folder / ("f" + std::to_string(i) + ".pict");
            if (std::find(broken.begin(), broken.end(), i) != broken.end()) {
                test::WriteFile(path, "this is not a picture\n");
            } else {
                test::MakePict("rose:", path);
            }
            ASSERT_TRUE(AddInputFile(state, path));
        }
    }

    // The conversion under test, recording what it sees.
    ConvertFunction Recording() {
        // Progress is read before converting, so the snapshot is what the worker published for
        // this file. The work is then handed to ConvertFile, so real output is written. `calls` is
        // filled on the worker thread and read only after the worker ends.
        return [this](RunState& run, const ConverterSettings& s) {
            const ProgressSnapshot now = ReadProgress(progress);
            calls.push_back({now.CurrentItem, now.CurrentIndex, now.LastDuration, run.FileCounter,
                             run.RandomNumber});
            return ConvertFile(run, s);
        };
    }

    // Runs the worker on the calling thread and returns how many files were converted.
    int32_t Run() { return BatchWorker(state, settings, progress, Recording(), trace); }

    std::string Out(const std::string& name) { return state.OutputFolder + name; }

    TempFolder folder;
    TempFolder scratch;
    RunState state;
    ConverterSettings settings;
    ProgressState progress;
    std::vector<Call> calls;
    std::ostringstream trace;
};

// File 2 is broken. f1 takes number 1, f2 fails and leaves the counter at 2, and f3 takes 2; the
// counter then ends at 3, the next free number.
TEST_F(BatchWorkerTest, FailedFileIsCountedButNotNumbered) {
    QueueFiles(3, {2});
    state.CommandLineMode = 1;
    state.SpecialMode = "DEBUG";
    std::thread worker([&] { Run(); });
    worker.join();

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].index, 1);
    EXPECT_EQ(calls[1].index, 2);
    EXPECT_EQ(calls[2].index, 3);
    EXPECT_EQ(calls[1].item, folder / "f2.pict");
    // A failed file resets the duration shown for the next one, and a converted file shows at
    // least 1000.
    EXPECT_EQ(calls[0].lastDuration, 0) << "nothing converted before the first file";
    EXPECT_GE(calls[1].lastDuration, 1000) << "a converted file shows at least a second";
    EXPECT_EQ(calls[2].lastDuration, 0) << "the file before failed";
    EXPECT_EQ(calls[1].fileCounter, 2);
    EXPECT_EQ(calls[2].fileCounter, 2) << "a failed file leaves %n% alone";
    for (const Call& call : calls) {
        EXPECT_GE(call.randomNumber, 1);
        EXPECT_LE(call.randomNumber, 99999);
    }
    // ResultCount counts converted files only, while CurrentIndex counted all three.
    EXPECT_EQ(ReadProgress(progress).ResultCount, 2);
    EXPECT_FALSE(progress.Active);
    EXPECT_EQ(state.FileCounter, 3);
    EXPECT_EQ(test::Identify(Out("f1-00001.png"), "%w %h"), "70 46");
    EXPECT_EQ(test::Identify(Out("f3-00002.png"), "%w %h"), "70 46");
    EXPECT_FALSE(test::Exists(Out("f2-00002.png")));
    EXPECT_EQ(state.Queue.Count(), 3u) << "the queue is kept for another run";

    const std::string expected =
        "Processing: " + folder / "f1.pict" + "\n" + "File Format: [ERROR] UNRECOGNIZED\n" +
        "[OK] Saving As: " + Out("f1-00001.png") + "\n" + "Processing: " + folder / "f2.pict" +
        "\n" + "File Format: [ERROR] UNRECOGNIZED\n" + "[ERROR] Unable to convert the file!\n" +
        "Processing: " + folder / "f3.pict" + "\n" + "File Format: [ERROR] UNRECOGNIZED\n" +
        "[OK] Saving As: " + Out("f3-00002.png") + "\n";
    // Every file logs the same File Format line, whether or not it is later converted.
    EXPECT_EQ(trace.str(), expected);
}

// The trace is written only when CommandLineMode is 1 and SpecialMode is exactly "DEBUG"; a mode
// of "" or "T" stays silent. The progress is reset before each run, and each run converts the
// single file.
TEST_F(BatchWorkerTest, TraceNeedsCommandLineAndDebugMode) {
    QueueFiles(1);
    const struct {
        int8_t commandLine;
        const char* mode;
    } quiet[] = {{0, "DEBUG"}, {1, ""}, {1, "T"}};
    for (const auto& c : quiet) {
        state.CommandLineMode = c.commandLine;
        state.SpecialMode = c.mode;
        ResetProgress(progress);
        EXPECT_EQ(Run(), 1);
    }
    EXPECT_EQ(trace.str(), "");
}

// The conversion blocks until the main thread has seen CurrentIndex reach 1 and has already called
// RequestStop. Stop is therefore set before file 1 finishes, which must complete it and start no
// second file.
TEST_F(BatchWorkerTest, StopDuringFirstFileFinishesItAndStartsNoOther) {
    QueueFiles(10);
    std::promise<void> stopRequested;
    std::future<void> stopSeen = stopRequested.get_future();
    ConvertFunction convert = [&](RunState& run, const ConverterSettings& s) {
        stopSeen.wait();  // the window asks to stop while this file is in hand
        return Recording()(run, s);
    };
    std::thread worker([&] { BatchWorker(state, settings, progress, convert, trace); });
    while (ReadProgress(progress).CurrentIndex != 1) {
        std::this_thread::yield();
    }
    // RequestStop comes before set_value, so the worker cannot finish file 1 and take file 2
    // before stop is set.
    RequestStop(progress);
    stopRequested.set_value();
    worker.join();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(ReadProgress(progress).ResultCount, 1);
    EXPECT_TRUE(test::Exists(Out("f1-00001.png")));
    EXPECT_FALSE(test::Exists(Out("f2-00002.png")));
}

// The conversion pauses the worker after the first file, then signals. Waiting 200 ms must leave
// CurrentIndex at 1, and resuming lets files 2 and 3 run.
TEST_F(BatchWorkerTest, PauseGateHoldsTheNextFileUntilResumedOrStopped) {
    QueueFiles(3);
    std::promise<void> firstDone;
    ConvertFunction convert = [&](RunState& run, const ConverterSettings& s) {
        const bool ok = Recording()(run, s);
        if (calls.size() == 1) {
            PauseWorker(progress);  // the window shows its question now
            firstDone.set_value();
        }
        return ok;
    };
    std::thread worker([&] { BatchWorker(state, settings, progress, convert, trace); });
    firstDone.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadProgress(progress).CurrentIndex, 1) << "no file starts while paused";
    ResumeWorker(progress);
    worker.join();
    EXPECT_EQ(calls.size(), 3u);

    // Paused, then stopped: the worker leaves the gate and takes nothing more.
    calls.clear();
    ResetProgress(progress);
    // Paused before the worker starts, the worker waits at the gate from the outset, and
    // RequestStop alone must release it without converting anything.
    PauseWorker(progress);
    std::thread paused([&] { BatchWorker(state, settings, progress, convert, trace); });
    RequestStop(progress);
    paused.join();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ReadProgress(progress).ResultCount, 0);
}

// FileCounter survives between runs: the second run numbers its files 3 and 4 and leaves the
// counter at 5. calls[2] is the first file of the second run, so its duration is 0 even though the
// file before it was converted.
TEST_F(BatchWorkerTest, CountersCarryOverBetweenRuns) {
    QueueFiles(2);
    EXPECT_EQ(Run(), 2);
    ResetProgress(progress);
    EXPECT_EQ(Run(), 2);
    for (const char* name : {"f1-00001.png", "f2-00002.png", "f1-00003.png", "f2-00004.png"}) {
        EXPECT_TRUE(test::Exists(Out(name))) << name;
    }
    EXPECT_EQ(state.FileCounter, 5);
    EXPECT_EQ(calls[2].lastDuration, 0) << "a new run starts without a previous duration";
}

TEST_F(BatchWorkerTest, ScannedSubfoldersAreKeptInTheOutput) {
    const std::string root = folder / "in/";
    for (const std::string& sub : {root, root + "a", root + "a/b"}) {
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    }
    test::MakePict("rose:", root + "top.pic");
    test::MakePict("rose:", root + "a/b/deep.pic");
    state.InputFolder = root;
    ASSERT_EQ(ScanFolder(state, root), 2);
    settings.KeepSubfolders = 1;
    EXPECT_EQ(Run(), 2);
    EXPECT_TRUE(test::Exists(Out("a/b/deep-00001.png")));
    EXPECT_TRUE(test::Exists(Out("top-00002.png")));
}

TEST_F(BatchWorkerTest, AnExceptionFailsOnlyItsOwnFile) {
    QueueFiles(3, {});
    state.CommandLineMode = 1;
    state.SpecialMode = "DEBUG";
    // The second file throws; the third file throws something that is not an exception class.
    const ConvertFunction convert = [&](RunState& run, const ConverterSettings& s) -> bool {
        if (run.CurrentFile == folder / "f2.pict") {
            throw std::runtime_error("boom");
        }
        if (run.CurrentFile == folder / "f3.pict") {
            throw 42;
        }
        return ConvertFile(run, s);
    };
    std::thread worker([&] { BatchWorker(state, settings, progress, convert, trace); });
    worker.join();

    EXPECT_EQ(ReadProgress(progress).ResultCount, 1);
    EXPECT_FALSE(progress.Active);
    // FailureReason after the run is that of the last failed file, f3.
    EXPECT_EQ(state.FailureReason, "exception of an unknown kind");
    const std::string expected =
        "Processing: " + folder / "f1.pict" + "\n" + "File Format: [ERROR] UNRECOGNIZED\n" +
        "[OK] Saving As: " + Out("f1-00001.png") + "\n" + "Processing: " + folder / "f2.pict" +
        "\n" + "File Format: [ERROR] UNRECOGNIZED\n" + "[ERROR] Unable to convert the file!\n" +
        "Processing: " + folder / "f3.pict" + "\n" + "File Format: [ERROR] UNRECOGNIZED\n" +
        "[ERROR] Unable to convert the file!\n";
    EXPECT_EQ(trace.str(), expected) << "the trace lines are those of any failure";

    // A thrown exception's text is the reason.
    state.Queue.Clear();
    ASSERT_TRUE(state.Queue.Add(folder / "f2.pict", ""));
    ResetProgress(progress);
    EXPECT_EQ(BatchWorker(state, settings, progress, convert, trace), 0);
    EXPECT_EQ(state.FailureReason, "exception: boom");
}

// File 1 is not a picture. Its reason is read right after ConvertFile, and the conversion of file
// 2 that follows clears FailureReason again.
TEST_F(BatchWorkerTest, FailureReasonsComeFromTheDecoderAndAreClearedBySuccess) {
    QueueFiles(2, {1});
    ConverterSettings copy = settings;
    const ConvertFunction convert = [&](RunState& run, const ConverterSettings& s) {
        const bool converted = ConvertFile(run, s);
        calls.push_back({run.FailureReason, 0, 0, 0, 0});
        return converted;
    };
    EXPECT_EQ(BatchWorker(state, copy, progress, convert, trace), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].item, "not a PICT picture");
    EXPECT_EQ(state.FailureReason, "");
}

// The virtual memory the process has mapped now, in bytes.
size_t MappedBytes() {
    // The first field of /proc/self/statm is the process's total mapped size in pages; if the file
    // cannot be read, pages stays 0.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A picture too large for the memory left makes the JPEG XR writer's row buffer fail to
// allocate. Run in a child process whose address space is capped just above what it uses:
// that file fails, the next one is converted, and the worker ends normally.
TEST_F(BatchWorkerTest, AFailedAllocationInAWriterFailsOnlyThatFile) {
    // Both queued paths are never created. The conversion ignores the input and saves in-memory
    // bitmaps instead.
    state.OutputExt = "jxr";
    state.FormatId = FIF_JXR;
    state.SaveFlags = ComputeSaveFlags("jxr", settings);
    state.AutoBpp = 0;
    state.CommandLineMode = 1;
    state.SpecialMode = "DEBUG";
    ASSERT_TRUE(state.Queue.Add(folder / "huge.pict", ""));
    ASSERT_TRUE(state.Queue.Add(folder / "small.pict", ""));

    // The child does all the work and reports through its exit code, which the parent checks after
    // waitpid.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 6000 x 4000 x 3 bytes: the writer's copy of the rows needs another 72 MB.
        Bitmap huge(FreeImage_Allocate(6000, 4000, 24));
        Bitmap small(FreeImage_Allocate(16, 16, 24));
        if (!huge || !small) {
            _exit(20);
        }
        // The cap is the current mapping plus 32 << 20 = 33,554,432 bytes. Both bitmaps are
        // allocated before the cap, so only the writer's extra 72 MB copy for the huge one exceeds
        // it.
        const rlimit limit{MappedBytes() + (32u << 20), MappedBytes() + (32u << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(21);
        }
        const ConvertFunction convert = [&](RunState& run, const ConverterSettings& s) {
            const bool isHuge = run.CurrentFile == folder / "huge.pict";
            run.OutputPath = Out(isHuge ? "huge.jxr" : "small.jxr");
            run.TempPath.clear();
            return SaveOutput(isHuge ? huge : small, run, s);
        };
        std::ostringstream childTrace;
        const int32_t converted = BatchWorker(state, settings, progress, convert, childTrace);
        if (converted != 1) {
            _exit(10);
        }
        const std::string text = childTrace.str();
        if (text.find("[ERROR] Unable to convert the file!\n") == std::string::npos ||
            text.find("[OK] Saving As: " + Out("small.jxr")) == std::string::npos) {
            _exit(12);
        }
        if (test::Exists(Out("huge.jxr")) || !test::Exists(Out("small.jxr"))) {
            _exit(13);
        }
        // Alone in the queue, the failed file is said to have run out of memory.
        state.Queue.Clear();
        state.Queue.Add(folder / "huge.pict", "");
        ResetProgress(progress);
        if (BatchWorker(state, settings, progress, convert, childTrace) != 0 ||
            state.FailureReason != "out of memory" || state.Outcomes.size() != 1 ||
            state.Outcomes[0].reason != "out of memory") {
            _exit(11);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An ended-by-signal child means the process crashed instead of failing the file.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "20/21: set-up, 10: count, 11: reason, 12: trace, 13: output files";
}

// Worker threads that cannot start (no memory for their stacks under an address-space limit)
// do not end the run: it converts every file with the workers it has. Run in a child process
// whose address space is capped just above what it uses, far below a thread's stack.
TEST_F(BatchWorkerTest, WorkersThatCannotStartLeaveTheRunToThoseThatDid) {
    // With 1.5 MiB of headroom, asking for 4 workers must still convert all 3 files. The
    // conversion writes one .txt per input, so the output folder must hold exactly 3 entries.
    QueueFiles(3);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const ConvertFunction convert = [&](RunState& run, const ConverterSettings&) {
            run.OutputPath = run.OutputFolder + FileNameOf(run.CurrentFile) + ".txt";
            test::WriteFile(run.OutputPath, "converted");
            return true;
        };
        const size_t headroom = size_t{3} << 19;  // 1.5 MiB
        const rlimit limit{MappedBytes() + headroom, MappedBytes() + headroom};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(21);
        }
        std::ostringstream childTrace;
        if (BatchWorker(state, settings, progress, convert, childTrace, 4) != 3) {
            _exit(10);
        }
        const auto outputs = std::distance(std::filesystem::directory_iterator(state.OutputFolder),
                                           std::filesystem::directory_iterator());
        _exit(outputs == 3 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "21: set-up, 10: count, 13: output files";
}

// The decoder's notes reach the file's outcome and the debug trace, for a converted file (a
// QuickTime record's stand-in left out) and for a failed one (a picture that draws nothing,
// which fails with that reason rather than being written blank).
TEST_F(BatchWorkerTest, DecoderNotesReachTheOutcomeAndTheTrace) {
    // One input is a JPEG-compressed PICT that converts with a note. The other is written byte by
    // byte and fails with "nothing drawn". Run returns 1, and each file's notes must appear in the
    // trace on the line just before its OK or ERROR line.
    const std::string jpeg = folder / "jpeg.pict";
    test::MakePict("rose:", jpeg, {"-compress", "JPEG"});
    const std::string hidden = folder / "hidden.pict";
    // A picture whose one rectangle is painted in the undocumented mode 23, which shows nothing.
    std::string picture(512, '\0');
    for (int word : {0, 0, 0, 4, 4, 0x0011, 0x02FF, 0x0C00, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0,      0,      0x0008, 23,     0x0031, 0, 0, 4, 4, 0x00FF}) {
        picture += static_cast<char>(word >> 8);
        picture += static_cast<char>(word & 0xFF);
    }
    test::WriteFile(hidden, picture);
    ASSERT_TRUE(AddInputFile(state, jpeg));
    ASSERT_TRUE(AddInputFile(state, hidden));
    state.CommandLineMode = 1;
    state.SpecialMode = "DEBUG";
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(state.Outcomes.size(), 2u);
    EXPECT_EQ(state.Outcomes[0].result, FileOutcome::Result::Converted);
    EXPECT_NE(state.Outcomes[0].notes.find("stand-in"), std::string::npos)
        << state.Outcomes[0].notes;
    EXPECT_EQ(state.Outcomes[1].result, FileOutcome::Result::Failed);
    EXPECT_NE(state.Outcomes[1].reason.find("nothing drawn"), std::string::npos)
        << state.Outcomes[1].reason;
    EXPECT_NE(state.Outcomes[1].notes.find("mode 23"), std::string::npos)
        << state.Outcomes[1].notes;
    const std::string text = trace.str();
    EXPECT_NE(text.find("[NOTE] " + state.Outcomes[0].notes + "\n[OK] Saving As:"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[NOTE] " + state.Outcomes[1].notes + "\n[ERROR]"), std::string::npos)
        << text;
}

// With nothing queued, the run returns 0, never calls the conversion, and FileCounter keeps its
// reset value of 1.
TEST_F(BatchWorkerTest, EmptyQueueConvertsNothing) {
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ReadProgress(progress).ResultCount, 0);
    EXPECT_EQ(state.FileCounter, 1);
}

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
  public:
    // An unset TZ is remembered as nullopt, so the destructor unsets it instead of setting it to
    // an empty value. tzset makes local time conversions see each change.
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

// EST5 is a fixed UTC-5 zone with no daylight time. Mode 1 copies the input's time. Mode 2 applies
// CustomTimestamp as local seconds since 1970, so 0 gives 18000 and 90000 gives 90000 + 18000 =
// 108000. Mode 0 keeps the save time, which is later than the 2009 input time.
TEST_F(BatchWorkerTest, TimestampModesOnWrittenFiles) {
    ScopedTimeZone zone("EST5");  // local 1970-01-01 00:00:00 is Unix time 18000
    QueueFiles(1);
    const std::string input = folder / "f1.pict";
    constexpr int64_t kInputTime = 1234567890;
    ASSERT_TRUE(SetFileModificationTime(input, kInputTime));
    const struct {
        int8_t mode;
        int32_t custom;
        int64_t expected;  // 0: the time of the save, left alone
    } cases[] = {
        {1, 0, kInputTime},
        {2, 0, 18000},
        {2, 86400 + 3600, 86400 + 3600 + 18000},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        settings.FileTimestamp = c.mode;
        settings.CustomTimestamp = c.custom;
        ResetProgress(progress);
        ASSERT_EQ(Run(), 1);
        // Each run takes a new %n%, so OutputPath is the file this run just wrote.
        const std::optional<int64_t> written = FileModificationTime(state.OutputPath);
        ASSERT_TRUE(written.has_value());
        if (c.expected != 0) {
            EXPECT_EQ(*written, c.expected);
        } else {
            EXPECT_GT(*written, kInputTime) << "the save's own time stays";
        }
    }
}

}  // namespace
}  // namespace tessaro
