// Text of pictures: Mac font numbers and names mapped to installed free faces with the same
// metrics, Mac Roman characters to Unicode, and a line of text drawn as a coverage mask.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "draw/mask.h"

namespace tessaro::pict {

// The classic Mac name of font number `id` ("Geneva" for 1 and 3), or empty for an unknown id.
std::string_view MacFontName(int id);

// The installed family that draws the Mac font `name` (or, when `name` is empty, number `id`):
// the metric-compatible free face of the font map when it is installed, else the family the
// font configuration offers for the name, else a plain sans-serif face. Empty only when no
// face at all is installed.
std::optional<std::string> FamilyForMacFont(int id, std::string_view name);

// The characters of a line of Mac Roman text as UTF-8, control characters dropped.
std::string TextToUtf8(std::string_view macRoman);

}  // namespace tessaro::pict
