/*
 * Operations on a shared ProgressState: a worker starts with BeginProgress or ResetProgress, waits
 * at the pause gate before each item and ends with FinishProgress, while displays take snapshots
 * and pause, resume or stop it.
 */
#include "engine/run/progress.h"

namespace tessaro {

void BeginProgress(ProgressState& progress) {
    std::lock_guard lock(progress.Mutex);
    progress.CurrentIndex = 0;
    progress.CurrentItem.clear();
    progress.LastDuration = 0;
    progress.Paused = false;
    progress.Running = true;
    progress.Active = true;
}

void ResetProgress(ProgressState& progress) {
    {
        std::lock_guard lock(progress.Mutex);
        progress.ResultCount = 0;
    }
    // Called once the block above has released the mutex, because BeginProgress takes the same
    // non-recursive mutex.
    BeginProgress(progress);
}

ProgressSnapshot ReadProgress(ProgressState& progress) {
    std::lock_guard lock(progress.Mutex);
    return {progress.CurrentIndex, progress.CurrentItem, progress.LastDuration,
            progress.ResultCount};
}

void RequestStop(ProgressState& progress) {
    {
        std::lock_guard lock(progress.Mutex);
        progress.Running = false;
        progress.Paused = false;
    }
    progress.GateOpened.notify_all();
}

void PauseWorker(ProgressState& progress) {
    std::lock_guard lock(progress.Mutex);
    progress.Paused = true;
}

void ResumeWorker(ProgressState& progress) {
    {
        std::lock_guard lock(progress.Mutex);
        progress.Paused = false;
    }
    progress.GateOpened.notify_all();
}

void WaitAtPauseGate(ProgressState& progress) {
    std::unique_lock lock(progress.Mutex);
    // The predicate is checked before waiting and again on each wake-up, so a resume or stop made
    // before the wait does not leave the worker blocked.
    progress.GateOpened.wait(lock, [&] { return !progress.Paused || !progress.Running; });
}

void FinishProgress(ProgressState& progress, int32_t count, bool accumulate) {
    std::lock_guard lock(progress.Mutex);
    // With accumulate, an earlier 3 plus a count of 5 gives 8; without it the result is 5.
    progress.ResultCount = accumulate ? progress.ResultCount + count : count;
    progress.Active = false;
}

ProgressState& TheProgressState() {
    static ProgressState progress;
    return progress;
}

}  // namespace tessaro
