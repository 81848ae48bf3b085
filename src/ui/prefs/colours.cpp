/*
 * Converts between six-digit colour texts and packed 0xRRGGBB values and names the values for
 * display. Display names come from a fixed table pairing colour texts with language-table keys of
 * the "Preferences" group; any other value is shown as "Color #" and its hexadecimal text.
 * SplitListEntries reads the comma-separated lists that the preference rows keep their fonts and
 * colours in.
 */
#include "ui/prefs/colours.h"

#include <cstdio>

#include "app/text.h"
#include "engine/steps/steps.h"
#include "persist/language.h"

namespace tessaro {
namespace {

struct NamedColour {
    const char* text;
    const char* key;
};

// The texts here are upper case, as ColourTextFromValue writes them, because the lookup compares
// texts exactly.
constexpr NamedColour kNamedColours[] = {
    {"000000", "Black"},  {"C0C0C0", "Silver"}, {"808080", "Gray"},   {"FFFFFF", "White"},
    {"800000", "Maroon"}, {"FF0000", "Red"},    {"800080", "Purple"}, {"FF00FF", "Fuchsia"},
    {"008000", "Green"},  {"00FF00", "Lime"},   {"808000", "Olive"},  {"FFFF00", "Yellow"},
    {"000080", "Navy"},   {"0000FF", "Blue"},   {"008080", "Teal"},   {"00FFFF", "Aqua"},
    {"FF8000", "Orange"}, {"804000", "Brown"},  {"8000FF", "Violet"},
};

}  // namespace

uint32_t ColourValueFromText(std::string_view text) {
    const Colour colour = ParseHexColor(text);
    return static_cast<uint32_t>(colour.red) << 16 | static_cast<uint32_t>(colour.green) << 8 |
           colour.blue;
}

std::string ColourTextFromValue(uint32_t value) {
    // Eight bytes take the six digits and the terminator; bits above the lowest 24 are masked off.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF);
    return text;
}

std::string ColourDisplayName(uint32_t value) {
    const std::string text = ColourTextFromValue(value);
    for (const NamedColour& named : kNamedColours) {
        if (text == named.text) {
            return GetText("Preferences", named.key);
        }
    }
    return GetText("Preferences", "Color") + " #" + text;
}

std::vector<std::string> SplitListEntries(std::string_view list) {
    std::vector<std::string> entries;
    size_t begin = 0;
    while (true) {
        const size_t comma = list.find(',', begin);
        const std::string_view entry = list.substr(
            begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // "" gives one empty entry, and "a,,b" three, the middle one empty.
        entries.emplace_back(TrimChars(entry, " "));
        if (comma == std::string_view::npos) {
            break;
        }
        begin = comma + 1;
    }
    return entries;
}

}  // namespace tessaro
