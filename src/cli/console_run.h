// The conversion run of the command line: checks the paths, the output format and the
// setting values, prints the debug report, imports the input and converts it.
#pragma once

#include <string>

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// Runs the conversion that `state` (InputFolder, OutputFolder, OutputExt as given on the
// command line, SpecialMode) and `settings` describe. Status lines are left out when `quiet`;
// debug lines ("DEBUG" mode) and "Error: " lines never are. Returns the exit code: 0 when
// every file found was converted, 1 when a check failed or nothing was found, 2 when some or
// all files failed to convert.
int RunConsoleConversion(RunState& state, ConverterSettings& settings, bool quiet);
// The same on the process-wide records.
int RunConsoleConversion(bool quiet);

// True when `path` names a file by its form: reading backwards, a "." comes before any "/" or
// blank, is not the path's first character nor follows a "/", and is not the last character.
bool HasExtension(const std::string& path);

// The debug text of a gamma value: two decimals whatever the locale, or the words
// "+Infinity", "-Infinity", "NaN".
std::string FormatGamma(float gamma);

}  // namespace tessaro
