// The progress record a worker shares with the displays (the progress dialog polls it, the
// command line reads it at the end), with its pause gate. The batch worker and the folder,
// list and export workers of the input list use the same record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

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

// The progress record of the process.
ProgressState& TheProgressState();
}  // namespace tessaro
