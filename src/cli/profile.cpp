#include "cli/profile.h"

#include "app/text.h"
#include "cli/options.h"
#include "persist/ini.h"

namespace tessaro {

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
        std::string_view value = TrimChars(entry.value, " \t");
        if (std::string_view(option->name) == "--FILENAME-MASK") {
            // Quotes keep blanks at the ends of a mask visible and deliberate.
            value = TrimChars(value, "\"");
        }
        ApplySettingOption(settings, *option, value);
    }
    return true;
}

}  // namespace tessaro
