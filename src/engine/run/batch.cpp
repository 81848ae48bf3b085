#include "engine/run/batch.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <new>

#include "app/codes.h"
#include "app/globals.h"
#include "app/text.h"
#include "engine/run/pipeline.h"
#include "engine/run/placement.h"
#include "engine/run/signatures.h"
#include "engine/steps/naming.h"
#include "platform/file_times.h"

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
        if (const std::optional<int64_t> time = FileModificationTime(input)) {
            SetFileModificationTime(output, *time);
        }
    } else if (settings.FileTimestamp == kTimestampCustom) {
        SetFileModificationTime(output, LocalDateToUnixTime(settings.CustomTimestamp));
    }
}

// Runs the conversion of one file as a boundary: whatever it throws (a failed allocation for
// a huge picture, a library's exception) fails that file alone, with the exception's text as
// the reason, and the batch goes on.
bool ConvertOneFile(const ConvertFunction& convert, RunState& state,
                    const ConverterSettings& settings) {
    state.FailureReason.clear();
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

}  // namespace

int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress,
                    const ConvertFunction& convert, std::ostream& trace) {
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
            state.Outcomes.push_back(
                {entry.path, skipped ? state.OutputPath : std::string(),
                 skipped ? FileOutcome::Result::Skipped : FileOutcome::Result::Failed,
                 state.FailureReason, false});
            if (tracing && !skipped) {
                trace << "[ERROR] Unable to convert the file!" << std::endl;
            }
            previousDuration = 0;
            continue;
        }
        NoteOutputWritten(state, state.OutputPath);
        state.Outcomes.push_back({entry.path, state.OutputPath, FileOutcome::Result::Converted,
                                  std::string(), state.OutputRenamed});
        if (tracing) {
            trace << "[OK] Saving As: " << DisplayText(state.OutputPath) << std::endl;
        }
        ++converted;
        const int64_t duration = MillisecondClock() - started;
        state.RandomNumber = DrawRandomNumber();
        ++state.FileCounter;
        ApplyFileTimestamp(entry.path, state.OutputPath, settings);
        previousDuration = std::max(duration, kMinimumShownDuration);
    }
    FinishProgress(progress, converted, false);
    return converted;
}

int32_t BatchWorker(RunState& state, const ConverterSettings& settings, ProgressState& progress) {
    return BatchWorker(state, settings, progress, ConvertFile, std::cout);
}

int BatchWorkerThread() {
    BatchWorker(TheRunState(), TheSettings(), TheProgressState());
    return 0;
}

}  // namespace tessaro
