// The batch worker that converts every queued file, and the progress record it shares with
// the displays (the progress dialog polls it, the command line reads it at the end). The
// folder, list and export workers of the input list use the same record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// Progress of the one worker that runs at a time. `Mutex` guards every field except the
// atomics; each locked section is short and never blocks.
struct ProgressState {
    std::mutex Mutex;
    int32_t CurrentIndex = 0;  // 1-based number of the item in hand (failed files included)
    std::string CurrentItem;   // full path of the file in hand
    int64_t LastDuration = 0;  // milliseconds the previous file took; 0 before the first and
                               // after a failed file, otherwise at least 1000
    int32_t ResultCount = 0;   // files converted / added / rows written, set at the end
    // Cleared by a stop request; the worker takes no further item once it is clear. Read
    // without the mutex.
    std::atomic<bool> Running{false};
    // True from BeginProgress until the worker has published its result, so a poller can
    // tell that the worker has ended without joining its thread.
    std::atomic<bool> Active{false};

    // The pause gate: while `Paused`, the worker waits before taking its next item.
    bool Paused = false;
    std::condition_variable GateOpened;
};

// A copy of the guarded fields, taken under the mutex.
struct ProgressSnapshot {
    int32_t CurrentIndex = 0;
    std::string CurrentItem;
    int64_t LastDuration = 0;
    int32_t ResultCount = 0;
};

// Prepares a run of a worker: CurrentIndex 0, CurrentItem empty, LastDuration 0, the gate
// open, Running and Active set. ResultCount is kept, because the list imports add to it.
void BeginProgress(ProgressState& progress);
// BeginProgress with ResultCount set to 0, as a conversion run starts.
void ResetProgress(ProgressState& progress);
ProgressSnapshot ReadProgress(ProgressState& progress);
// A stop request: clears Running under the mutex and opens the gate. The item in hand is
// finished; no further item is started.
void RequestStop(ProgressState& progress);
// Closes the gate: the worker finishes the item in hand and then waits. Call RequestStop or
// ResumeWorker afterwards.
void PauseWorker(ProgressState& progress);
void ResumeWorker(ProgressState& progress);
// Worker side: returns once the gate is open or Running has been cleared.
void WaitAtPauseGate(ProgressState& progress);
// Worker side, last step: publishes `count` (added to ResultCount when `accumulate`, else
// stored) and clears Active.
void FinishProgress(ProgressState& progress, int32_t count, bool accumulate);

// The conversion of one file: converts state.CurrentFile, sets state.OutputPath and returns
// true when the output was saved.
using ConvertFunction = std::function<bool(RunState&, const ConverterSettings&)>;

// Converts every file of state.Queue, in queue order, with `convert`, and publishes progress
// in `progress` (whose Running flag the starter has set, see ResetProgress). After each
// converted file it draws a new RandomNumber, raises FileCounter (both carry over to the
// next run) and applies settings.FileTimestamp to the output. With CommandLineMode set and
// SpecialMode "DEBUG" it writes the trace lines to `trace`. The queue is not changed.
// Returns the number of files converted, which is also left in progress.ResultCount.
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                    const ConvertFunction& convert, std::ostream& trace);
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress);

// The progress record of the process.
ProgressState& TheProgressState();
// BatchWorker on TheRunState(), TheSettings() and TheProgressState() with the real
// conversion and the trace on standard output; the body of the conversion thread.
int BatchWorkerThread();

}  // namespace tessaro
