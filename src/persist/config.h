// The window front end's configuration file: ConverterSettings between runs.
//
// The file's groups and keys are the settings field table (SettingFields()); loading, the
// defaults of missing keys and saving are all derived from it.
#pragma once

#include <string>

#include "app/settings.h"

namespace tessaro {

// Version of the configuration format that SaveConfiguration writes as "CFG".
inline constexpr int32_t kConfigurationVersion = 19;

// Fills `settings` from the file at `path`. When the file cannot be opened or read, applies
// the window front end's defaults (window centred on `desktop`, 100/100 when it is unknown)
// and returns false. Otherwise every key is read from the file; a missing key takes the
// front-end default, except that "X" and "Y" read as 100, "Update Date" and "Custom
// Timestamp" as now, and "CFG" as 0. Values stored by older versions (by the "CFG" read) are
// then upgraded; `Cfg` keeps the value read. Returns true. Never fails on malformed content.
bool LoadConfiguration(ConverterSettings& settings, const std::string& path,
                       DesktopSize desktop = {});

// Writes `settings` to `path`, replacing the whole file; "CFG" is always written as
// kConfigurationVersion. The old file survives a failed or interrupted save. Returns false
// when the file could not be written (nothing is reported; the front end carries on).
bool SaveConfiguration(const ConverterSettings& settings, const std::string& path);

// The exact bytes SaveConfiguration writes for `settings`.
std::string ConfigurationText(const ConverterSettings& settings);

}  // namespace tessaro
