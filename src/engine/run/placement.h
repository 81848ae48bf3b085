// Where a finished picture may be written without losing anything of the user's: never over
// an input of the run, never over another output of the same run, and over a file from before
// the run only as RunState::Existing allows.
#pragma once

#include <string>

#include "app/run_state.h"

namespace tessaro {

// Starts a run's record: forgets the outputs of an earlier run and notes the identity (device
// and inode) of every queued input that exists.
void BeginOutputRecord(RunState& state);

// What to do with one file's output.
enum class PlacementAction {
    Write,   // write to the placed path
    Skip,    // leave the existing file alone (ExistingOutputs::Skip)
    Refuse,  // the output would replace an input of the run
};

struct Placement {
    PlacementAction action = PlacementAction::Write;
    std::string path;      // where to write (Write) or the file left alone (Skip)
    bool renamed = false;  // path carries a " (n)" counter
};

// Places the output that was to be written at `wanted`. A name written earlier in this run,
// and with ExistingOutputs::Rename a name taken by any file, gets the first free counter
// " (2)", " (3)", ... before its extension. A name that is an input of the run is refused;
// under a counter it is passed over.
Placement PlaceOutput(const RunState& state, const std::string& wanted);

// Records that `path` was written in this run.
void NoteOutputWritten(RunState& state, const std::string& path);

// `path` with " (n)" inserted before the extension of its file name ("a.png" gives
// "a (2).png"; a name without extension, or with only a leading ".", gets it at the end).
std::string WithCounter(const std::string& path, int n);

}  // namespace tessaro
