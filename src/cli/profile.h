// Profile files: the [CLI] group of an INI file, whose keys are the long names of the setting
// options.
#pragma once

#include <string>

#include "app/settings.h"

namespace tessaro {

// Applies every setting option of the [CLI] group of the file at `path` to `settings`, in
// file order. Keys are matched without regard to letter case; run options and unknown keys
// are ignored. False when the file cannot be read; a file without [CLI] applies nothing and
// succeeds.
bool LoadProfile(const std::string& path, ConverterSettings& settings);

}  // namespace tessaro
