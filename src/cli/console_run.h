// The conversion run of the command line: checks the paths, the output format and the
// setting values, prints the debug report, imports the input and converts it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// What the command line asks of a run besides the settings.
struct ConsoleRunOptions {
    bool quiet = false;
    // The inputs in order (files, list files, folders); empty: state.InputFolder alone.
    std::vector<std::string> inputs;
    std::string reportPath;   // "" for no record, "-" for standard output
    uint32_t shardIndex = 0;  // the run takes the items whose ShardOf is shardIndex ...
    uint32_t shardCount = 1;  // ... of shardCount parts
};

// Runs the conversion of several inputs, each classified and imported as the single input
// below is, into one queue, of which it converts the items of its shard. With a report path
// it writes the record of every item it took (see cli/run_report.h).
int RunConsoleConversion(RunState& state, ConverterSettings& settings,
                         const ConsoleRunOptions& options);

// Runs the conversion that `state` (InputFolder, OutputFolder, OutputExt as given on the
// command line, SpecialMode) and `settings` describe. Status lines are left out when `quiet`;
// debug lines ("DEBUG" mode) and "Error: " lines never are. Returns the exit code: 0 when
// every file found was converted, 1 when a check failed or nothing was found, 2 when some or
// all files failed to convert.
int RunConsoleConversion(RunState& state, ConverterSettings& settings, bool quiet);
// The same on the process-wide records.
int RunConsoleConversion(bool quiet);

// The part (0 to count - 1) that an item with shard key `key` belongs to: a 64-bit FNV-1a
// hash of the key's bytes, mixed, modulo `count`. The same on every machine and in every run.
uint32_t ShardOf(std::string_view key, uint32_t count);
// The shard key of a queued item: its folder relative to its input root (when the outputs
// keep subfolders) and its file name without the extension. Items whose outputs could take
// one name thus fall into one part, which gives them the names one whole run gives them.
std::string ShardKey(const std::string& path, const std::string& subfolder, bool keepSubfolders);

// True when `path` names a file by its form: reading backwards, a "." comes before any "/" or
// blank, is not the path's first character nor follows a "/", and is not the last character.
bool HasExtension(const std::string& path);

// The debug text of a gamma value: two decimals whatever the locale, or the words
// "+Infinity", "-Infinity", "NaN".
std::string FormatGamma(float gamma);

}  // namespace tessaro
