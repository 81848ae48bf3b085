#include "cli/profile.h"

#include "cli/options.h"
#include "persist/ini.h"

namespace tessaro {
namespace {

std::string_view TrimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view TrimQuotes(std::string_view text) {
    const size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('"') - first + 1);
}

}  // namespace

bool LoadProfile(const std::string& path, ConverterSettings& settings) {
    const std::optional<IniFile> file = ReadIniFile(path);
    if (!file) {
        return false;
    }
    const IniGroup* group = FindIniGroup(*file, "CLI");
    if (group == nullptr) {
        return true;
    }
    for (const IniEntry& entry : group->entries) {
        const SettingOption* option = FindSettingOption(UpperAscii(entry.key));
        if (option == nullptr) {
            continue;  // run options and unknown keys
        }
        std::string_view value = TrimSpaces(entry.value);
        if (std::string_view(option->name) == "--FILENAME-MASK") {
            // Quotes keep blanks at the ends of a mask visible and deliberate.
            value = TrimQuotes(value);
        }
        ApplySettingOption(settings, *option, value);
    }
    return true;
}

}  // namespace tessaro
