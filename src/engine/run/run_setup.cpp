/*
 * Resolves the output format from the run's extension and copies its id, depth, save flags and
 * automatic-depth flag into the run.
 */
#include "engine/run/run_setup.h"

#include "app/formats.h"
#include "engine/save/writer_rows.h"

namespace tessaro {

bool PrepareRunOutput(RunState& state, const ConverterSettings& settings) {
    const OutputFormatInfo* format = FindOutputFormat(state.OutputExt);
    if (format == nullptr) {
        return false;
    }
    state.FormatId = format->id;
    // A pointer to member, so each format reads its own depth field of the settings.
    state.OutputBpp = settings.*format->depthSetting;
    state.SaveFlags = ComputeSaveFlags(state.OutputExt, settings);
    state.AutoBpp = state.OutputBpp == 0 ? 1 : 0;
    return true;
}

}  // namespace tessaro
