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

// How many files a batch converts at once unless told otherwise: one per core, at most
// kMaxDefaultBatchWorkers, at least 1.
constexpr int kMaxDefaultBatchWorkers = 16;
int DefaultBatchWorkers();
// The most workers a run takes when asked for more.
constexpr int kMaxBatchWorkers = 64;

// Converts every file of state.Queue, in queue order, with `convert`, and publishes progress
// in `progress` (whose Running flag the starter has set, see ResetProgress). After each
// converted file it draws a new RandomNumber, raises FileCounter (both carry over to the
// next run) and applies settings.FileTimestamp to the output. With CommandLineMode set and
// SpecialMode "DEBUG" it writes the trace lines to `trace`. The queue is not changed.
// A file whose conversion throws counts as failed like any other, and the batch goes on;
// state.FailureReason tells why the last file failed ("" after a converted one).
// Returns the number of files converted, which is also left in progress.ResultCount.
//
// With `workers` above 1 up to that many files are converted at once, each on its own copy
// of `state` that writes into a private folder inside the output folder; the results are then
// committed one by one in queue order, which makes every naming decision (%n%, %rnd%, the
// output name) and every trace line exactly what one worker would have given: a file whose
// watermark text showed a counter that a failure before it made wrong is converted again
// before it is committed. `convert` must then be safe to call on several threads at once
// and must write its output nowhere but under state.OutputFolder. Progress keeps its
// meaning: CurrentIndex only rises (the highest file taken), LastDuration is the run's
// time per committed file so far (at least 1000; 0 after a failed file), the pause gate holds
// every worker before its next file, and a stop lets the files in hand finish and be
// committed, leaving nothing else behind. A run that cannot make its private folder (or whose
// mask names folders) converts with one worker.
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                    const ConvertFunction& convert, std::ostream& trace, int workers = 1);
// The real conversion with state.BatchWorkers workers (0: DefaultBatchWorkers()) and the
// trace on standard output.
int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress);

// BatchWorker on TheRunState(), TheSettings() and TheProgressState() with the real
// conversion, the default number of workers and the trace on standard output; the body of
// the conversion thread.
int BatchWorkerThread();

}  // namespace tessaro
