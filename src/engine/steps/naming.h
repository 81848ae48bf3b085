// Output names from the file-name mask, output placement, and the scratch save name.
#pragma once

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// `text` with every occurrence of `token` (matched without regard to case) replaced by the
// token's value for the current file of `state`.
std::string ExpandMaskToken(const std::string& text, std::string_view token, const RunState& state);
// The output file name the mask gives for the current file (literal text lower-cased).
std::string ExpandFilenameMask(const RunState& state, const ConverterSettings& settings);
// Watermark text with its tokens expanded, its own letters keeping their case. Only tokens that
// the text itself holds are expanded; nothing happens unless it holds more than one "%".
std::string ExpandWatermarkText(const std::string& text, const RunState& state);
// OutputFolder + CurrentSubfolder (when KeepSubfolders) + the expanded mask.
std::string BuildOutputPath(const RunState& state, const ConverterSettings& settings);
// OutputFolder + CurrentSubfolder (when KeepSubfolders) + scratch name + "." + OutputExt. The
// scratch name is "vorlent", a letter per digit of the local date value and five random letters,
// drawn again while a file of that name exists.
std::string BuildTempPath(const RunState& state, const ConverterSettings& settings);
// Creates OutputFolder + CurrentSubfolder level by level when KeepSubfolders is set.
void CreateOutputSubfolders(const RunState& state, const ConverterSettings& settings);

}  // namespace tessaro
