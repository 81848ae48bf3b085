// Conversion of one input picture into one output file.
#pragma once

#include <string>

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// Converts state.CurrentFile into the run's output format under the name the mask gives.
// Preconditions for the run: OutputFolder, OutputExt, FormatId, OutputBpp, AutoBpp, SaveFlags;
// for the file: CurrentFile, CurrentSubfolder. Returns true when the output was saved.
bool ConvertFile(RunState& state, const ConverterSettings& settings);

// The steps switched on in `settings` that change pixels only ("frame, watermark"), which a
// picture drawn as vectors in an SVG or PDF document does not take; "" when none is on.
std::string StepsNotDrawnAsVectors(const ConverterSettings& settings);

// ConvertFile on the process-wide records.
bool ConvertCurrentFile();

}  // namespace tessaro
