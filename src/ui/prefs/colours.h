// Colour texts ("RRGGBB") as colour values, their display names, and comma-separated lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// 0xRRGGBB from a colour text, read as the conversion reads it (ParseHexColor): six characters
// as three hexadecimal pairs, each up to its first non-hexadecimal character; any other length
// is black.
uint32_t ColourValueFromText(std::string_view text);
// Six upper-case hexadecimal digits, red first.
std::string ColourTextFromValue(uint32_t value);
// The colour's name from the language table ("Black", "Orange"), or "Color #RRGGBB".
std::string ColourDisplayName(uint32_t value);

// The entries of a comma-separated list, each trimmed of spaces; empty entries are kept.
std::vector<std::string> SplitListEntries(std::string_view list);

}  // namespace tessaro
