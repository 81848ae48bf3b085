/*
 * Picks the path each output is written to, so that no output lands on a file the run reads and no
 * two outputs of a run share a path. BeginOutputRecord must run first: it clears the record and
 * stores the device and inode of every queued input, or of its container file for an item.
 * PlaceOutput then checks each wanted path against that record, and NoteOutputWritten adds each
 * written path so later outputs step aside from it.
 */
#include "engine/run/placement.h"

#include <sys/stat.h>

#include "containers/item_ref.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

// Enough for any batch; past it the file is refused rather than searched for ever.
constexpr int kLargestCounter = 100000;

// Matching by device and inode as well as by queued text also catches another spelling of an
// input, or a hard link to it.
bool IsInputOfRun(const RunState& state, const std::string& path) {
    if (state.Queue.Contains(path)) {
        return true;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 &&
           state.RunInputs.count(
               {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}) != 0;
}

// lstat counts a dangling link as taken, where stat would not.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

void BeginOutputRecord(RunState& state) {
    state.RunOutputs.clear();
    state.RunInputs.clear();
    for (const ConversionQueue::Entry& entry : state.Queue.Entries()) {
        // An item inside a container protects the container file.
        const auto ref = containers::SplitItemRef(entry.path);
        const std::string& path = ref ? ref->container : entry.path;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            state.RunInputs.insert(
                {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
        }
    }
}

Placement PlaceOutput(const RunState& state, const std::string& wanted) {
    if (IsInputOfRun(state, wanted)) {
        return {PlacementAction::Refuse, wanted, false};
    }
    // Example: "out/a.png" is tried first, then "out/a (2).png", and so on. With Existing neither
    // Skip nor Rename, an existing file is written over.
    for (int n = 1; n <= kLargestCounter; ++n) {
        const std::string candidate = n == 1 ? wanted : WithCounter(wanted, n);
        if (state.RunOutputs.count(candidate) != 0 || (n > 1 && IsInputOfRun(state, candidate))) {
            continue;
        }
        if (Exists(candidate)) {
            if (state.Existing == ExistingOutputs::Skip) {
                return {PlacementAction::Skip, candidate, n > 1};
            }
            if (state.Existing == ExistingOutputs::Rename) {
                continue;
            }
        }
        return {PlacementAction::Write, candidate, n > 1};
    }
    return {PlacementAction::Refuse, wanted, false};
}

void NoteOutputWritten(RunState& state, const std::string& path) { state.RunOutputs.insert(path); }

std::string WithCounter(const std::string& path, int n) {
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    const size_t dot = name.rfind('.');
    const std::string counter = " (" + std::to_string(n) + ")";
    // A name without a dot, or with a leading dot only (".cfg"), gets the counter at its end:
    // ".cfg (2)".
    if (dot == std::string::npos || dot == 0) {
        return path + counter;
    }
    return folder + name.substr(0, dot) + counter + name.substr(dot);
}

}  // namespace tessaro
