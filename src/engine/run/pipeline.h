// Conversion of one input picture into one output file.
#pragma once

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// Converts state.CurrentFile into the run's output format under the name the mask gives.
// Preconditions for the run: OutputFolder, OutputExt, FormatId, OutputBpp, AutoBpp, SaveFlags;
// for the file: CurrentFile, CurrentSubfolder. Returns true when the output was saved.
bool ConvertFile(RunState& state, const ConverterSettings& settings);

// ConvertFile on the process-wide records.
bool ConvertCurrentFile();

}  // namespace tessaro
