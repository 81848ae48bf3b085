// The set-up of a conversion run that every front end shares: the run fields that follow from
// the output format and the settings.
#pragma once

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// Prepares the run fields of state.OutputExt from `settings`: FormatId (the catalogue's id),
// OutputBpp (the format's depth setting), AutoBpp (set when that setting is 0, automatic) and
// SaveFlags. Returns false, leaving the fields as they were, when OutputExt names no output
// format. The settings' values are not checked here (see app/value_checks.h).
bool PrepareRunOutput(RunState& state, const ConverterSettings& settings);

}  // namespace tessaro
