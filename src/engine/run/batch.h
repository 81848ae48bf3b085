// The batch worker that converts every queued file and publishes its progress.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/run/progress.h"

namespace tessaro {

// The conversion of one file: converts state.CurrentFile, sets state.OutputPath and returns
// true when the output was saved.
using ConvertFunction = std::function<bool(RunState&, const ConverterSettings&)>;

// Converts every file of state.Queue, in queue order, with `convert`, and publishes progress
// in `progress` (whose Running flag the starter has set, see ResetProgress). After each
// converted file it draws a new RandomNumber, raises FileCounter (both carry over to the
// next run) and applies settings.FileTimestamp to the output. With CommandLineMode set and
// SpecialMode "DEBUG" it writes the trace lines to `trace`. The queue is not changed.
// A file whose conversion throws counts as failed like any other, and the batch goes on;
// state.FailureReason tells why the last file failed ("" after a converted one).
// Returns the number of files converted, which is also left in progress.ResultCount.
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                    const ConvertFunction& convert, std::ostream& trace);
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress);

// BatchWorker on TheRunState(), TheSettings() and TheProgressState() with the real
// conversion and the trace on standard output; the body of the conversion thread.
int BatchWorkerThread();

}  // namespace tessaro
