// A batch on several workers against the same batch on one: outputs, names, trace and counts
// must not tell them apart; pause and stop keep their meaning.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/run/batch.h"
#include "engine/run/input_list.h"
#include "engine/run/pipeline.h"
#include "engine/run/run_setup.h"
#include "gui_fixture.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;

// Every file in a folder tree, by path relative to it, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(item.path(), folder).string();
        contents[relative] = item.is_regular_file() ? test::ReadFile(item.path()) : "<folder>";
    }
    return contents;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

class ParallelBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetRunState(state);
        state.ProgramFolder = FolderOf(TESSARO_PICTLOAD_PATH);
        state.ScratchFolder = scratch.Path();
        state.CommandLineMode = 1;
        state.SpecialMode = "DEBUG";
        ApplyDefaults(settings, true);
        settings.KeepSubfolders = 0;
        settings.FileTimestamp = 0;
    }

    void UseFormat(const std::string& ext) {
        state.OutputExt = ext;
        ASSERT_TRUE(PrepareRunOutput(state, settings));
    }

    // Converts the queue into a new folder `name` with `workers`; returns the count and leaves
    // the trace (with that folder's path replaced by "OUT/") in `trace`.
    int32_t ConvertInto(const std::string& name, int workers, const ConvertFunction& convert,
                        std::string& trace) {
        state.OutputFolder = WithTrailingSlash(folder / name);
        EXPECT_EQ(mkdir(state.OutputFolder.c_str(), 0755), 0);
        state.FileCounter = 7;
        state.RandomNumber = 4242;
        ProgressState progress;
        ResetProgress(progress);
        std::ostringstream out;
        const int32_t converted = BatchWorker(state, settings, progress, convert, out, workers);
        EXPECT_EQ(ReadProgress(progress).ResultCount, converted);
        trace = Replace(out.str(), state.OutputFolder, "OUT/");
        return converted;
    }

    TempFolder folder;
    TempFolder scratch;
    RunState state;
    ConverterSettings settings;
};

// Real pictures of the corpus and of ImageMagick with broken files among them, numbered by
// the mask and by a text watermark: one worker and four give the same files, byte for byte,
// the same trace and the same counts. The broken files are held back until later files are
// converted, so that those were converted with a counter the failure makes wrong.
TEST_F(ParallelBatch, SameOutputsNamesTraceAndCountsAsOneWorker) {
    test::RequireGuiApplication();
    const std::string input = WithTrailingSlash(folder / "in");
    ASSERT_EQ(mkdir(input.c_str(), 0755), 0);
    std::vector<std::string> paths;
    const auto add = [&](const std::string& name) {
        paths.push_back(input + name);
        return input + name;
    };
    test::MakePict("rose:", add("a-rose.pict"));
    test::WriteFile(add("b-broken.pict"), "this is not a picture\n");
    test::MakePict("xc:red[40x30]", add("c-red.pct"));
    test::MakePict("gradient:[64x48]", add("d-gradient.pic"));
    test::WriteFile(add("e-cut.pict"), test::ReadFile(input + "a-rose.pict").substr(0, 700));
    test::MakePict("logo:[160x120]", add("f-logo.pict"));
    const std::string corpus = test::CorpusDir();
    if (!corpus.empty()) {
        for (const char* name : {"tm-mire16.pict", "tm-8.pict", "qdv-Graypatterns.pict",
                                 "noheader-psharp-pal1.pict"}) {
            std::filesystem::copy_file(corpus + "/valid/" + name, add(std::string("g-") + name));
        }
        std::filesystem::copy_file(corpus + "/malformed/gmfuzz-id_000094.pict",
                                   add("h-malformed.pict"));
    } else {
        std::cout << "corpus absent: made pictures only\n";
    }
    test::MakePict("rose:", add("i-rose-again.pict"));
    for (const std::string& path : paths) {
        ASSERT_TRUE(AddInputFile(state, path)) << path;
    }
    const auto broken = [](const std::string& path) {
        return path.find("broken") != std::string::npos || path.find("cut") != std::string::npos ||
               path.find("malformed") != std::string::npos;
    };

    settings.FilenameMask = "%filename%-%n%.%ext%";
    settings.WatermarkDoWatermark = 1;
    settings.WatermarkText = "No. %n%";
    settings.WatermarkFont = "Arial";
    settings.WatermarkFontSize = 10;
    settings.WatermarkFontColor = "FFFFFF";
    settings.WatermarkBackColor = "000080";
    settings.WatermarkTextOpacity = 255;
    settings.WatermarkBackOpacity = 255;

    // A broken file on several workers waits until three other files are converted.
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    const ConvertFunction late = [&](RunState& run, const ConverterSettings& s) {
        if (broken(run.CurrentFile)) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished >= 3; });
        }
        const bool ok = ConvertFile(run, s);
        std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
        return ok;
    };

    for (const std::string ext : {"png", "pcx", "tiff"}) {
        SCOPED_TRACE(ext);
        UseFormat(ext);
        std::string serialTrace;
        std::string parallelTrace;
        finished = 0;
        const int32_t serial = ConvertInto(ext + "-serial", 1, ConvertFile, serialTrace);
        const int32_t serialCounter = state.FileCounter;
        const std::string serialReason = state.FailureReason;
        const int32_t parallel = ConvertInto(ext + "-parallel", 4, late, parallelTrace);

        const size_t failing =
            static_cast<size_t>(std::count_if(paths.begin(), paths.end(), broken));
        EXPECT_EQ(serial, static_cast<int32_t>(paths.size() - failing));
        EXPECT_EQ(parallel, serial);
        EXPECT_EQ(state.FileCounter, serialCounter);
        EXPECT_EQ(state.FailureReason, serialReason);
        EXPECT_EQ(parallelTrace, serialTrace);
        const auto serialFiles = FolderContents(folder / (ext + "-serial"));
        const auto parallelFiles = FolderContents(folder / (ext + "-parallel"));
        ASSERT_EQ(serialFiles.size(), static_cast<size_t>(serial));
        for (auto s = serialFiles.begin(), p = parallelFiles.begin();
             s != serialFiles.end() && p != parallelFiles.end(); ++s, ++p) {
            EXPECT_EQ(p->first, s->first);
            EXPECT_TRUE(p->second == s->second) << s->first << " differs";
        }
        EXPECT_EQ(parallelFiles.size(), serialFiles.size()) << "nothing else is left behind";
        EXPECT_TRUE(serialFiles.count("a-rose-00007." + ext) == 1);
        EXPECT_TRUE(serialFiles.count("c-red-00008." + ext) == 1) << "the failed file is skipped";
    }
}

// Four workers whose files are held in hand until the test lets them go.
class HeldWorkers : public ParallelBatch {
  protected:
    void SetUp() override {
        ParallelBatch::SetUp();
        state.CommandLineMode = 0;
        state.SpecialMode.clear();
        UseFormat("png");
        settings.FilenameMask = "%filename%.%ext%";
        state.OutputFolder = WithTrailingSlash(folder / "out");
        ASSERT_EQ(mkdir(state.OutputFolder.c_str(), 0755), 0);
        const std::string picture = folder / "source.pict";
        test::MakePict("xc:blue[8x8]", picture);
        for (int i = 1; i <= 12; ++i) {
            const std::string path = folder / ("p" + std::to_string(100 + i) + ".pict");
            std::filesystem::copy_file(picture, path);
            ASSERT_TRUE(AddInputFile(state, path));
        }
        ResetProgress(progress);
    }

    ConvertFunction Held() {
        return [this](RunState& run, const ConverterSettings& s) {
            {
                std::unique_lock lock(mutex);
                ++inHand;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            return ConvertFile(run, s);
        };
    }

    void WaitInHand(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inHand >= count; });
    }

    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    // The outputs present, without the run's private folder.
    std::vector<std::string> Outputs() {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(state.OutputFolder)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ProgressState progress;
    std::mutex mutex;
    std::condition_variable changed;
    int inHand = 0;
    bool released = false;
};

TEST_F(HeldWorkers, PauseHoldsEveryWorkerBetweenFilesAndTheIndexOnlyRises) {
    std::atomic<bool> watching{true};
    std::atomic<bool> fell{false};
    std::thread watcher([&] {
        int32_t last = 0;
        while (watching) {
            const int32_t now = ReadProgress(progress).CurrentIndex;
            fell = fell || now < last;
            last = now;
            std::this_thread::yield();
        }
    });
    std::thread worker([&] { BatchWorker(state, settings, progress, Held(), std::cout, 4); });
    WaitInHand(4);
    EXPECT_EQ(ReadProgress(progress).CurrentIndex, 4) << "four files in hand at once";
    PauseWorker(progress);
    Release();
    // The files in hand finish and are committed; no worker takes another one.
    while (Outputs().size() < 5) {  // four outputs and the private folder
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadProgress(progress).CurrentIndex, 4);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(inHand, 4);
    }
    ResumeWorker(progress);
    worker.join();
    watching = false;
    watcher.join();
    EXPECT_FALSE(fell) << "CurrentIndex went down";
    EXPECT_EQ(ReadProgress(progress).ResultCount, 12);
    EXPECT_EQ(ReadProgress(progress).CurrentIndex, 12);
    EXPECT_EQ(Outputs().size(), 12u) << "the private folder is gone";
}

TEST_F(HeldWorkers, StopFinishesTheFilesInHandAndLeavesNothingElse) {
    std::thread worker([&] { BatchWorker(state, settings, progress, Held(), std::cout, 4); });
    WaitInHand(4);
    RequestStop(progress);
    Release();
    worker.join();
    EXPECT_EQ(ReadProgress(progress).ResultCount, 4);
    EXPECT_EQ(Outputs(),
              (std::vector<std::string>{"p101.png", "p102.png", "p103.png", "p104.png"}));
    EXPECT_EQ(state.FileCounter, 5);
}

// A run killed outright leaves its private folder behind; the next run into the same folder
// removes it, as nothing holds its lock any more, and leaves alone the folder of a run still
// going, whose lock is held (here by the test), as each run holds its own.
TEST_F(HeldWorkers, FoldersOfKilledRunsAreRemovedThoseOfLiveRunsKept) {
    const std::string killed = state.OutputFolder + ".tessaro-batch-k1lled/";
    const std::string alive = state.OutputFolder + ".tessaro-batch-al1ve/";
    ASSERT_TRUE(std::filesystem::create_directories(killed + "3"));
    test::WriteFile(killed + "3/p104.png", "part of a picture");
    ASSERT_EQ(mkdir(alive.c_str(), 0700), 0);
    const Fd aliveLock(open(alive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(flock(aliveLock.Get(), LOCK_EX | LOCK_NB), 0);

    std::thread worker([&] { BatchWorker(state, settings, progress, Held(), std::cout, 2); });
    WaitInHand(2);
    std::string own;
    for (const std::string& name : Outputs()) {
        if (name.rfind(".tessaro-batch-", 0) == 0 && name != ".tessaro-batch-al1ve") {
            own = state.OutputFolder + name;
        }
    }
    EXPECT_NE(own, state.OutputFolder + ".tessaro-batch-k1lled") << "the orphan is removed first";
    EXPECT_FALSE(own.empty()) << "the run's own folder";
    const Fd ownLock(open(own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_NE(flock(ownLock.Get(), LOCK_EX | LOCK_NB), 0) << "the run holds its folder's lock";
    Release();
    worker.join();
    std::vector<std::string> expected = {".tessaro-batch-al1ve"};
    for (int i = 101; i <= 112; ++i) {
        expected.push_back("p" + std::to_string(i) + ".png");
    }
    EXPECT_EQ(Outputs(), expected);
}

// A run killed outright (SIGKILL) while it writes leaves nothing for the user to clean up: every
// picture in the output folder is whole, no scratch file is left, and the private folder it
// leaves holds no part of a picture and goes with the next run. Large pictures keep the workers
// writing when the kill comes; wherever it falls, the same must hold.
TEST_F(ParallelBatch, AKilledRunLeavesNothingToCleanUp) {
    UseFormat("png");
    settings.FilenameMask = "%filename%.%ext%";
    state.OutputFolder = WithTrailingSlash(folder / "out");
    ASSERT_EQ(mkdir(state.OutputFolder.c_str(), 0755), 0);
    const std::string picture = folder / "large.pict";
    test::MakePict("plasma:[1600x1200]", picture, {"-seed", "7"});
    const std::string size = test::Identify(picture, "%w %h");
    ASSERT_FALSE(size.empty());
    for (int i = 1; i <= 8; ++i) {
        const std::string path = folder / ("p" + std::to_string(i) + ".pict");
        std::filesystem::copy_file(picture, path);
        ASSERT_TRUE(AddInputFile(state, path));
    }
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(state.OutputFolder)) {
            names.push_back(item.path().filename().string());
        }
        return names;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProgressState progress;
        ResetProgress(progress);
        std::ostringstream trace;
        BatchWorker(state, settings, progress, ConvertFile, trace, 2);
        _exit(0);
    }
    // Killed once the first picture is out, or at the latest after ten seconds.
    for (int wait = 0; wait < 1000; ++wait) {
        const std::vector<std::string> now = entries();
        if (std::any_of(now.begin(), now.end(), [](const std::string& n) { return n[0] != '.'; })) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (const std::string& name : entries()) {
        const std::string path = state.OutputFolder + name;
        if (name.rfind(".tessaro-batch-", 0) == 0) {
            // Only pictures converted whole and waiting for their turn, never a part of one.
            for (const auto& item : std::filesystem::recursive_directory_iterator(path)) {
                if (item.is_regular_file()) {
                    EXPECT_EQ(test::Identify(item.path(), "%w %h"), size) << item.path();
                }
            }
            continue;
        }
        EXPECT_NE(name[0], '.') << "scratch file left behind: " << name;
        EXPECT_EQ(test::Identify(path, "%w %h"), size) << name << " is not whole";
    }
    // The next run into the folder removes what the killed one left.
    ProgressState progress;
    ResetProgress(progress);
    std::ostringstream trace;
    EXPECT_EQ(BatchWorker(state, settings, progress, ConvertFile, trace, 2), 8);
    const std::vector<std::string> after = entries();
    EXPECT_TRUE(
        std::none_of(after.begin(), after.end(), [](const std::string& n) { return n[0] == '.'; }));
    EXPECT_EQ(after.size(), 8u);
}

TEST_F(HeldWorkers, DefaultWorkersFollowTheCores) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_EQ(DefaultBatchWorkers(), std::clamp(cores, 1, kMaxDefaultBatchWorkers));
}

}  // namespace
}  // namespace tessaro
