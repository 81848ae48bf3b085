/*
 * Keeps the queue's vector and path index in step, draws %rnd% values, and resets a RunState for a
 * new run.
 */
#include "app/run_state.h"

#include <random>

#include "app/formats.h"
#include "platform/paths.h"

namespace tessaro {

bool ConversionQueue::Add(const std::string& path, const std::string& subfolder) {
    // emplace inserts only a new path, recording the position its entry is about to take at the
    // vector's end; a duplicate changes neither container.
    if (!index_.emplace(path, entries_.size()).second) {
        return false;
    }
    entries_.push_back({path, subfolder});
    return true;
}

bool ConversionQueue::Remove(const std::string& path) {
    auto found = index_.find(path);
    if (found == index_.end()) {
        return false;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(found->second));
    index_.erase(found);
    // Erasing shifts every later entry down one place, so the stored position of each remaining
    // entry is rewritten.
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_[entries_[i].path] = i;
    }
    return true;
}

void ConversionQueue::Clear() {
    entries_.clear();
    index_.clear();
}

int32_t DrawRandomNumber() {
    // One generator per thread, seeded once from random_device, so concurrent callers share no
    // state; values are uniform over 1..99999 inclusive.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>{1, 99999}(generator);
}

void ResetRunState(RunState& state) {
    state.ProgramFolder = ProgramFolder();
    state.CurrentFile.clear();
    state.InputFolder.clear();
    state.CurrentSubfolder.clear();
    state.CurrentItem = {};
    state.OutputPath.clear();
    state.TempPath.clear();
    state.OutputFolder.clear();
    state.OutputExt.clear();
    state.RandomNumber = DrawRandomNumber();
    state.FileCounter = 1;
    state.SourceBpp = 0;
    state.FormatId = 0;
    state.OutputBpp = 0;
    state.SaveFlags = 0;
    state.AutoBpp = 0;
    state.PendingRebuild = 0;
    state.PreferencesStartPage = 0;
    state.CommandLineMode = 0;
    state.Queue.Clear();
    state.FailureReason.clear();
    state.Outcomes.clear();
    state.RunOutputs.clear();
    state.RunInputs.clear();
    state.MissingListEntries.clear();
    state.ContainerProblems.clear();
    state.AcceptedExtensions = DeriveAcceptedExtensions();
}

}  // namespace tessaro
