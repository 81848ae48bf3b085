#include "engine/run/batch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "app/codes.h"
#include "app/globals.h"
#include "app/text.h"
#include "engine/run/input_list.h"
#include "engine/run/pipeline.h"
#include "engine/run/placement.h"
#include "engine/run/signatures.h"
#include "engine/steps/naming.h"
#include "platform/fd.h"
#include "platform/file_times.h"
#include "platform/interrupt_undo.h"
#include "platform/memory.h"

namespace tessaro {
namespace {

// The shortest duration shown for a converted file, so that a remaining-time estimate never
// reads as nothing.
constexpr int64_t kMinimumShownDuration = 1000;

int64_t MillisecondClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Original: the input's modification time; custom: CustomTimestamp. Failures are not
// reported: the output is there, only its date is not the one asked for.
void ApplyFileTimestamp(const std::string& input, const std::string& output,
                        const ConverterSettings& settings) {
    if (settings.FileTimestamp == kTimestampOriginal) {
        // A picture inside a container has the container's time.
        const std::string container = ContainerOfItem(input);
        if (const std::optional<int64_t> time =
                FileModificationTime(container.empty() ? input : container)) {
            SetFileModificationTime(output, *time);
        }
    } else if (settings.FileTimestamp == kTimestampCustom) {
        SetFileModificationTime(output, LocalDateToUnixTime(settings.CustomTimestamp));
    }
}

// The debug trace's line on what the file's picture shows otherwise than it asks, if anything.
void TraceDecodeNotes(std::ostream& trace, const RunState& state) {
    if (!state.DecodeNotes.empty()) {
        trace << "[NOTE] " << state.DecodeNotes << std::endl;
    }
}

// Records the outcome of the file just converted (or not) from what its conversion left in
// `state`, and tells the run's observer.
void RecordOutcome(RunState& state, const std::string& input, FileOutcome::Result result,
                   int64_t milliseconds) {
    FileOutcome outcome;
    outcome.input = input;
    outcome.result = result;
    if (result != FileOutcome::Result::Failed) {
        outcome.output = state.OutputPath;
    }
    if (result == FileOutcome::Result::Converted) {
        outcome.renamed = state.OutputRenamed;
        outcome.width = state.OutputWidth;
        outcome.height = state.OutputHeight;
        outcome.xDpi = state.OutputXDpi;
        outcome.yDpi = state.OutputYDpi;
    } else {
        outcome.reason = state.FailureReason;
    }
    // A failed picture's notes say what was left out of it, too.
    outcome.notes = state.DecodeNotes;
    outcome.milliseconds = milliseconds;
    state.Outcomes.push_back(std::move(outcome));
    if (state.OutcomeRecorded) {
        state.OutcomeRecorded(state.Outcomes.back());
    }
}

// Runs the conversion of one file as a boundary: whatever it throws (a failed allocation for
// a huge picture, a library's exception) fails that file alone, with the exception's text as
// the reason, and the batch goes on.
bool ConvertOneFile(const ConvertFunction& convert, RunState& state,
                    const ConverterSettings& settings) {
    state.FailureReason.clear();
    state.DecodeNotes.clear();
    bool converted = false;
    try {
        converted = convert(state, settings);
    } catch (const std::bad_alloc&) {
        state.FailureReason = "out of memory";
        return false;
    } catch (const std::exception& error) {
        state.FailureReason = std::string("exception: ") + error.what();
        return false;
    } catch (...) {
        state.FailureReason = "exception of an unknown kind";
        return false;
    }
    if (converted) {
        state.FailureReason.clear();
    } else if (state.FailureReason.empty()) {
        state.FailureReason = "conversion failed";
    }
    return converted;
}

// ---- Several workers ---------------------------------------------------------------------

// How many files beyond those in hand may wait, converted, for their turn to be committed.
constexpr size_t kWaitingPerWorker = 2;

// One file taken from the queue and what its conversion left.
struct FileJob {
    size_t index = 0;
    bool done = false;         // the conversion has returned
    bool converted = false;    // ... and saved an output under `folder`
    RunState run;              // the file's own copy of the run record, after the conversion
    std::string folder;        // private folder the conversion wrote into (trailing "/")
    std::string signature;     // the input's format name, for the trace
    int64_t taken = 0;         // clock when it was taken
    int64_t milliseconds = 0;  // time its conversions took
};

// What the workers of one run share. `mutex` guards everything but `state`, which only the
// committing worker touches (the commit role is handed over under `mutex`).
struct SharedRun {
    SharedRun(RunState& state, const ConverterSettings& settings, ProgressState& progress,
              const ConvertFunction& convert, std::ostream& trace)
        : state(state), settings(settings), progress(progress), convert(convert), trace(trace) {}

    RunState& state;
    const ConverterSettings& settings;
    ProgressState& progress;
    const ConvertFunction& convert;
    std::ostream& trace;
    bool tracing = false;
    std::vector<ConversionQueue::Entry> entries;
    RunState blank;       // the run record without its queue, which each file's copy starts from
    std::string staging;  // private folder inside the output folder (trailing "/")
    size_t window = 1;    // most files taken and not yet committed
    int64_t started = 0;

    std::mutex mutex;
    std::condition_variable room;                // a commit made room for another file
    std::vector<std::unique_ptr<FileJob>> jobs;  // by queue index; empty once committed
    size_t nextTake = 0;
    size_t nextCommit = 0;
    bool committing = false;
    int32_t committedConverted = 0;
    int32_t committedFiles = 0;
    int32_t firstCounter = 0;
    std::vector<int32_t> randoms;  // randoms[k]: %rnd% of the k-th file this run converts
};

// The %rnd% value of the k-th converted file of the run: drawn once each, in the order of k,
// as one worker draws them one after the other. Call with the mutex held.
int32_t RandomAt(SharedRun& run, size_t k) {
    while (run.randoms.size() <= k) {
        run.randoms.push_back(DrawRandomNumber());
    }
    return run.randoms[k];
}

// How many files before `index` the run will have converted, assuming that those not yet
// known to have failed succeed. Call with the mutex held.
int32_t ExpectedOrdinal(const SharedRun& run, size_t index) {
    int32_t ordinal = run.committedConverted;
    for (size_t i = run.nextCommit; i < index; ++i) {
        const FileJob* job = run.jobs[i].get();
        if (job == nullptr || !job->done || job->converted) {
            ++ordinal;
        }
    }
    return ordinal;
}

// Removes a folder and everything in it; errors are ignored (what is left is only scratch).
void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Converts the file of `job` on a fresh copy of the run record with the given counters,
// writing into job.folder. Thread-safe as long as `convert` is.
// `scratch` is the worker's own scratch folder, or "" for one made for the call.
void ConvertJob(SharedRun& run, FileJob& job, int32_t counter, int32_t random,
                const std::string& scratch) {
    const ConversionQueue::Entry& entry = run.entries[job.index];
    RemoveTree(job.folder);
    job.converted = false;
    job.run = run.blank;
    job.run.CurrentFile = entry.path;
    job.run.CurrentSubfolder = entry.subfolder;
    job.run.FileCounter = counter;
    job.run.RandomNumber = random;
    job.run.OutputFolder = job.folder;
    // Each worker has its own scratch folder: intermediate files have fixed names or are
    // named after the input, and two inputs of one name may be in hand at once.
    job.run.ScratchFolder = scratch;
    if (mkdir(job.folder.c_str(), 0700) != 0) {
        job.run.FailureReason = std::string("no private folder: ") + std::strerror(errno);
        return;
    }
    if (run.settings.KeepSubfolders != 0) {
        CreateOutputSubfolders(job.run, run.settings);
    }
    const int64_t started = MillisecondClock();
    job.converted = ConvertOneFile(run.convert, job.run, run.settings);
    job.milliseconds += MillisecondClock() - started;
}

// True when the picture of a file depends on the counters it was converted with: its
// watermark text shows %n% or %rnd% and they differ from `truth`.
bool PictureShowsCounters(const ConverterSettings& settings, const RunState& converted,
                          int32_t counter, int32_t random) {
    if (converted.FileCounter == counter && converted.RandomNumber == random) {
        return false;
    }
    RunState truth;
    truth.FileCounter = counter;
    truth.RandomNumber = random;
    RunState guess;
    guess.FileCounter = converted.FileCounter;
    guess.RandomNumber = converted.RandomNumber;
    for (const char* token : {"%n%", "%rnd%"}) {
        const std::string text = ExpandMaskToken(settings.WatermarkText, token, guess);
        if (text != ExpandMaskToken(settings.WatermarkText, token, truth)) {
            return true;
        }
    }
    return false;
}

// Commits one converted or failed file in queue order, as one worker finishes a file: moves
// its output into place under the name the true counters give, writes its trace lines,
// raises the counters and publishes the progress. Only the committing worker runs this.
void CommitJob(SharedRun& run, FileJob& job, int32_t counter, int32_t random, int32_t next,
               const std::string& scratch) {
    RunState& state = run.state;
    const ConversionQueue::Entry& entry = run.entries[job.index];
    state.CurrentFile = entry.path;
    state.CurrentSubfolder = entry.subfolder;
    if (run.settings.KeepSubfolders != 0) {
        CreateOutputSubfolders(state, run.settings);
    }
    if (run.tracing) {
        run.trace << "Processing: " << DisplayText(entry.path) << '\n'
                  << "File Format: " << job.signature << std::endl;
    }
    if (job.converted && PictureShowsCounters(run.settings, job.run, counter, random)) {
        ConvertJob(run, job, counter, random, scratch);
    }
    // The fields the conversion set for this file, as one worker leaves them.
    state.CurrentFile = job.run.CurrentFile;
    state.CurrentItem = job.run.CurrentItem;
    state.SourceBpp = job.run.SourceBpp;
    state.OutputBpp = job.run.OutputBpp;
    state.OutputWidth = job.run.OutputWidth;
    state.OutputHeight = job.run.OutputHeight;
    state.OutputXDpi = job.run.OutputXDpi;
    state.OutputYDpi = job.run.OutputYDpi;
    state.FailureReason = job.run.FailureReason;
    state.DecodeNotes = job.run.DecodeNotes;
    state.TempPath.clear();
    state.OutputSkipped = false;
    state.OutputRenamed = false;
    bool converted = job.converted;
    if (converted) {
        state.FileCounter = counter;
        state.RandomNumber = random;
        // The output's place is decided now, in queue order, against the files written so far.
        const Placement placement = PlaceOutput(state, BuildOutputPath(state, run.settings));
        state.OutputPath = placement.path;
        state.OutputRenamed = placement.renamed;
        if (placement.action == PlacementAction::Refuse) {
            state.FailureReason = "would overwrite an input";
            converted = false;
        } else if (placement.action == PlacementAction::Skip) {
            state.OutputSkipped = true;
            state.FailureReason = "output exists";
            converted = false;
        } else if (rename(job.run.OutputPath.c_str(), placement.path.c_str()) != 0) {
            // Another file system under the output folder, say: convert the file again where
            // it belongs, as one worker does.
            state.CurrentFile = entry.path;
            const int64_t started = MillisecondClock();
            converted = ConvertOneFile(run.convert, state, run.settings);
            job.milliseconds += MillisecondClock() - started;
        }
    }
    RemoveTree(job.folder);
    ++run.committedFiles;
    int64_t shownDuration = 0;
    if (!converted) {
        const bool skipped = state.OutputSkipped;
        RecordOutcome(state, entry.path,
                      skipped ? FileOutcome::Result::Skipped : FileOutcome::Result::Failed,
                      job.milliseconds);
        if (run.tracing && !skipped) {
            TraceDecodeNotes(run.trace, state);
            run.trace << "[ERROR] Unable to convert the file!" << std::endl;
        }
    } else {
        NoteOutputWritten(state, state.OutputPath);
        RecordOutcome(state, entry.path, FileOutcome::Result::Converted, job.milliseconds);
        if (run.tracing) {
            TraceDecodeNotes(run.trace, state);
            run.trace << "[OK] Saving As: " << DisplayText(state.OutputPath) << std::endl;
        }
        state.RandomNumber = next;
        state.FileCounter = counter + 1;
        ApplyFileTimestamp(entry.path, state.OutputPath, run.settings);
        // The run's throughput so far, so that a remaining-time estimate counts every worker.
        shownDuration = std::max((MillisecondClock() - run.started) / run.committedFiles,
                                 kMinimumShownDuration);
    }
    job.converted = converted;
    std::lock_guard lock(run.progress.Mutex);
    run.progress.LastDuration = shownDuration;
}

// Commits every file whose turn has come and whose conversion has returned, unless another
// worker is doing so already (it will see these files too). Called with the mutex held.
void CommitReady(SharedRun& run, std::unique_lock<std::mutex>& lock, const std::string& scratch) {
    if (run.committing) {
        return;
    }
    run.committing = true;
    while (run.nextCommit < run.nextTake && run.jobs[run.nextCommit] &&
           run.jobs[run.nextCommit]->done) {
        std::unique_ptr<FileJob> job = std::move(run.jobs[run.nextCommit]);
        const size_t ordinal = static_cast<size_t>(run.committedConverted);
        const int32_t counter = run.firstCounter + run.committedConverted;
        const int32_t random = RandomAt(run, ordinal);
        const int32_t next = job->converted ? RandomAt(run, ordinal + 1) : 0;
        lock.unlock();
        CommitJob(run, *job, counter, random, next, scratch);
        lock.lock();
        if (job->converted) {
            ++run.committedConverted;
        }
        ++run.nextCommit;
        run.room.notify_all();
    }
    run.committing = false;
}

// One worker: takes the next file while the run goes on and there is room, converts it and
// commits what is ready.
void RunWorker(SharedRun& run, size_t number) {
    std::string scratch;
    if (!run.state.ScratchFolder.empty()) {
        scratch = run.state.ScratchFolder + "worker" + std::to_string(number) + "/";
        if (mkdir(scratch.c_str(), 0700) != 0 && errno != EEXIST) {
            scratch.clear();
        }
    }
    // Whatever a conversion left in the worker's scratch folder goes with it.
    struct RemoveOnExit {
        const std::string& folder;
        ~RemoveOnExit() {
            if (!folder.empty()) {
                RemoveTree(folder);
            }
        }
    } removeOnExit{scratch};
    for (;;) {
        WaitAtPauseGate(run.progress);
        std::unique_lock lock(run.mutex);
        if (!run.progress.Running || run.nextTake >= run.entries.size()) {
            return;
        }
        if (run.nextTake >= run.nextCommit + run.window) {
            // Wait for a commit, then pass the gate again: the run may have been paused.
            run.room.wait(lock, [&] {
                return run.nextTake < run.nextCommit + run.window || !run.progress.Running;
            });
            continue;
        }
        auto job = std::make_unique<FileJob>();
        job->index = run.nextTake++;
        job->folder = run.staging + std::to_string(job->index) + "/";
        job->taken = MillisecondClock();
        const size_t ordinal = static_cast<size_t>(ExpectedOrdinal(run, job->index));
        const int32_t counter = run.firstCounter + static_cast<int32_t>(ordinal);
        const int32_t random = RandomAt(run, ordinal);
        FileJob& mine = *job;
        run.jobs[mine.index] = std::move(job);
        {
            std::lock_guard progressLock(run.progress.Mutex);
            run.progress.CurrentIndex = static_cast<int32_t>(mine.index) + 1;
            run.progress.CurrentItem = run.entries[mine.index].path;
        }
        lock.unlock();

        if (run.tracing) {
            mine.signature = IdentifySignature(run.entries[mine.index].path);
        }
        ConvertJob(run, mine, counter, random, scratch);

        lock.lock();
        mine.done = true;
        CommitReady(run, lock, scratch);
    }
}

constexpr const char* kStagingPrefix = ".tessaro-batch-";

// Removes the private folders that runs killed outright (SIGKILL, the out-of-memory killer, a
// power cut) left in `folder`: each run holds a lock on its folder while it runs, which ends
// with its process, so a folder whose lock can be taken has no owner any more. A folder of a
// run still going is left alone.
void RemoveOrphanedStagingFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.rfind(kStagingPrefix, 0) != 0) {
            continue;
        }
        const std::string path = entries->path().string();
        const Fd owned(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (owned && flock(owned.Get(), LOCK_EX | LOCK_NB) == 0) {
            RemoveTree(path);
        }
    }
}

// The private folder of a run with several workers, inside the output folder so that a
// finished output is moved into place by a rename, locked by `lock` for as long as the run
// holds it; "" when it cannot be made. Folders that killed runs left there are removed first.
std::string MakeStagingFolder(const std::string& outputFolder, Fd& lock) {
    RemoveOrphanedStagingFolders(outputFolder);
    std::string pattern =
        (outputFolder.empty() ? std::string("./") : outputFolder) + kStagingPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    lock = Fd(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock || flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        RemoveTree(pattern);
        return {};
    }
    return pattern + "/";
}

int32_t ParallelBatch(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                      const ConvertFunction& convert, std::ostream& trace, int workers,
                      const std::string& staging) {
    SharedRun run(state, settings, progress, convert, trace);
    run.tracing = state.CommandLineMode != 0 && state.SpecialMode == "DEBUG";
    run.entries = state.Queue.Entries();
    run.staging = staging;
    run.window = static_cast<size_t>(workers) * (1 + kWaitingPerWorker);
    run.started = MillisecondClock();
    run.jobs.resize(run.entries.size());
    run.firstCounter = state.FileCounter;
    run.randoms.push_back(state.RandomNumber);
    {
        // The copies of the run record each file starts from carry no queue.
        ConversionQueue queue = std::move(state.Queue);
        state.Queue.Clear();
        run.blank = state;
        state.Queue = std::move(queue);
    }
    // Nothing exists in a file's private folder: placing its output there writes it as it is;
    // the real placement is decided when the file is committed.
    run.blank.Existing = ExistingOutputs::Overwrite;
    run.blank.RunInputs.clear();
    run.blank.RunOutputs.clear();
    run.blank.Outcomes.clear();
    run.blank.OutcomeRecorded = nullptr;
    {
        std::lock_guard lock(progress.Mutex);
        progress.LastDuration = 0;
    }
    std::vector<std::thread> threads;
    const size_t count = std::min(static_cast<size_t>(workers), run.entries.size());
    for (size_t i = 1; i < count; ++i) {
        // A thread may not start (no memory for its stack under an address-space limit, a
        // process limit): the run goes on with the workers it has, this one at least.
        try {
            threads.emplace_back([&run, i] { RunWorker(run, i); });
        } catch (const std::system_error& error) {
            std::cerr << "Warning: " << i << " of " << count
                      << " workers started, converting with those (" << error.what() << ")"
                      << std::endl;
            break;
        } catch (const std::bad_alloc&) {
            std::cerr << "Warning: " << i << " of " << count
                      << " workers started, converting with those (out of memory)" << std::endl;
            break;
        }
    }
    RunWorker(run, 0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every file taken has been committed: the last worker to finish committed the rest.
    return run.committedConverted;
}

}  // namespace

int DefaultBatchWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxDefaultBatchWorkers)));
}

int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                    const ConvertFunction& convert, std::ostream& trace, int workers) {
    workers = std::clamp(workers, 1, kMaxBatchWorkers);
    KeepFreedMemoryForReuse();
    // A mask that names folders would need them inside the private folder too.
    if (workers > 1 && state.Queue.Count() > 1 &&
        settings.FilenameMask.find('/') == std::string::npos) {
        Fd lock;
        const std::string staging = MakeStagingFolder(state.OutputFolder, lock);
        if (!staging.empty()) {
            // An interrupted process removes it with what it holds.
            const int slot = RegisterScratchFolder(staging);
            BeginOutputRecord(state);
            state.Outcomes.clear();
            const int32_t converted =
                ParallelBatch(state, settings, progress, convert, trace, workers, staging);
            RemoveTree(staging);
            ReleaseScratchFolder(slot);
            FinishProgress(progress, converted, false);
            return converted;
        }
    }
    const bool tracing = state.CommandLineMode != 0 && state.SpecialMode == "DEBUG";
    BeginOutputRecord(state);
    state.Outcomes.clear();
    int32_t taken = 0;
    int32_t converted = 0;
    int64_t previousDuration = 0;
    // Entries are read by index: the queue is not changed during a run, and an index stays
    // valid even if a conversion were to touch the record.
    for (size_t next = 0;; ++next) {
        WaitAtPauseGate(progress);
        if (!progress.Running || next >= state.Queue.Count()) {
            break;
        }
        const ConversionQueue::Entry entry = state.Queue.Entries()[next];
        ++taken;
        state.CurrentFile = entry.path;
        state.CurrentSubfolder = entry.subfolder;
        {
            std::lock_guard lock(progress.Mutex);
            progress.CurrentIndex = taken;
            progress.CurrentItem = entry.path;
            progress.LastDuration = previousDuration;
        }
        if (settings.KeepSubfolders != 0) {
            CreateOutputSubfolders(state, settings);
        }
        if (tracing) {
            trace << "Processing: " << DisplayText(entry.path) << '\n'
                  << "File Format: " << IdentifySignature(entry.path) << std::endl;
        }
        const int64_t started = MillisecondClock();
        state.OutputSkipped = false;
        state.OutputRenamed = false;
        if (!ConvertOneFile(convert, state, settings)) {
            const bool skipped = state.OutputSkipped;
            RecordOutcome(state, entry.path,
                          skipped ? FileOutcome::Result::Skipped : FileOutcome::Result::Failed,
                          MillisecondClock() - started);
            if (tracing && !skipped) {
                TraceDecodeNotes(trace, state);
                trace << "[ERROR] Unable to convert the file!" << std::endl;
            }
            previousDuration = 0;
            continue;
        }
        NoteOutputWritten(state, state.OutputPath);
        const int64_t duration = MillisecondClock() - started;
        RecordOutcome(state, entry.path, FileOutcome::Result::Converted, duration);
        if (tracing) {
            TraceDecodeNotes(trace, state);
            trace << "[OK] Saving As: " << DisplayText(state.OutputPath) << std::endl;
        }
        ++converted;
        state.RandomNumber = DrawRandomNumber();
        ++state.FileCounter;
        ApplyFileTimestamp(entry.path, state.OutputPath, settings);
        previousDuration = std::max(duration, kMinimumShownDuration);
    }
    FinishProgress(progress, converted, false);
    return converted;
}

int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress) {
    const int workers = state.BatchWorkers > 0 ? state.BatchWorkers : DefaultBatchWorkers();
    return BatchWorker(state, settings, progress, ConvertFile, std::cout, workers);
}

int BatchWorkerThread() {
    BatchWorker(TheRunState(), TheSettings(), TheProgressState(), ConvertFile, std::cout,
                DefaultBatchWorkers());
    return 0;
}

}  // namespace tessaro
