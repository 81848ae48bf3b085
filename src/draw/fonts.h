// Font resolution through the system's font configuration: which installed family draws a
// face the user names. Needs no Qt and no application object; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The installed family that draws `face`: the family itself when it is installed (letter
// case and blanks ignored), else the family the font configuration substitutes when it knows
// `face` as an alias ("Arial" gives a metric-compatible face) or as a generic name
// ("sans-serif"). Empty when no installed family or alias matches. Answers are remembered
// for the life of the process.
std::optional<std::string> ResolveFontFace(std::string_view face);

// True when two family names are the same for the font configuration: ASCII letter case and
// blanks ignored.
bool SameFamily(std::string_view a, std::string_view b);

}  // namespace tessaro
