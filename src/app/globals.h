// The process-wide records. Procedures take them as parameters; only the front ends and the
// entry points named after the records' owners reach for these.
#pragma once

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

ConverterSettings& TheSettings();
RunState& TheRunState();

}  // namespace tessaro
