#include "persist/config.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "app/formats.h"
#include "app/text.h"
#include "persist/ini.h"

namespace tessaro {
namespace {

bool IsCfg(const SettingField& field) {
    return field.member == FieldMember(&ConverterSettings::Cfg);
}

// The extension list whose formats have their keys written in a group, in writing order.
std::span<const char* const> FormatListOf(std::string_view group) {
    if (group == "Input") {
        return InputFormatList();
    }
    if (group == "Output") {
        return OutputExtensions();
    }
    return {};
}

int64_t ClampToField(const SettingField& field, int64_t value) {
    if (std::holds_alternative<int8_t ConverterSettings::*>(field.member)) {
        return std::clamp<int64_t>(value, std::numeric_limits<int8_t>::min(),
                                   std::numeric_limits<int8_t>::max());
    }
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

void StoreValue(ConverterSettings& settings, const SettingField& field, std::string value) {
    if (auto text = std::get_if<std::string ConverterSettings::*>(&field.member)) {
        if (field.trimTrailingSpaces) {
            value.erase(value.find_last_not_of(' ') + 1);
        }
        settings.** text = std::move(value);
    } else if (auto real = std::get_if<float ConverterSettings::*>(&field.member)) {
        settings.** real = ParseIniFloat(value);
    } else {
        WriteIntegerField(settings, field, ClampToField(field, ParseIniInteger(value)));
    }
}

std::string ValueText(const ConverterSettings& settings, const SettingField& field) {
    if (IsCfg(field)) {
        return std::to_string(kConfigurationVersion);
    }
    if (auto text = std::get_if<std::string ConverterSettings::*>(&field.member)) {
        return settings.**text;
    }
    if (auto real = std::get_if<float ConverterSettings::*>(&field.member)) {
        return FormatIniFloat(settings.**real);
    }
    return std::to_string(ReadIntegerField(settings, field));
}

// Brings values stored by older versions of the format up to date, by the "CFG" read.
void UpgradeOlderValues(ConverterSettings& settings, const IniFile& file) {
    // Before 11 the mask named no extension and one was always added. The mask's tokens match
    // in any letter case, so "%EXT%" already names it.
    if (settings.Cfg < 11 && !ContainsNoCase(settings.FilenameMask, "%ext%")) {
        settings.FilenameMask += ".%ext%";
    }
    // Before 14 the RAW load choices after Auto were numbered two lower.
    if (settings.Cfg < 14 && settings.RawLoadAs != 0) {
        settings.RawLoadAs += 2;
    }
    // Before 19 the colour-mode keys were called "Color Model".
    if (settings.Cfg < 19) {
        const SettingField* psd = FindSettingField("Input", "PSD Color Mode");
        const SettingField* tiff = FindSettingField("Output", "TIFF Color Mode");
        if (const int64_t old = ReadIniInteger(file, "Input", "PSD Color Model", 0); old != 0) {
            WriteIntegerField(settings, *psd, ClampToField(*psd, old));
        }
        if (const int64_t old = ReadIniInteger(file, "Output", "TIFF Color Model", 0); old != 0) {
            WriteIntegerField(settings, *tiff, ClampToField(*tiff, old));
        }
    }
}

void AppendField(std::string& text, const ConverterSettings& settings, const SettingField& field) {
    AppendIniKey(text, field.key, ValueText(settings, field));
}

// The keys of one group: its general keys in table order, then the keys of each format of the
// group's extension list, in list order.
void AppendGroupKeys(std::string& text, const ConverterSettings& settings,
                     std::span<const SettingField> fields) {
    for (const SettingField& field : fields) {
        if (field.formatExt == nullptr) {
            AppendField(text, settings, field);
        }
    }
    for (std::string_view ext : FormatListOf(fields.front().group)) {
        for (const SettingField& field : fields) {
            if (field.formatExt != nullptr && ext == field.formatExt) {
                AppendField(text, settings, field);
            }
        }
    }
}

}  // namespace

bool LoadConfiguration(ConverterSettings& settings, const std::string& path, DesktopSize desktop) {
    const std::optional<IniFile> file = ReadIniFile(path);
    if (!file) {
        ApplyDefaults(settings, false, desktop);
        return false;
    }
    // Missing keys: the front-end defaults with an unknown desktop (so "X" and "Y" are 100 and
    // the dates are now), and "CFG" 0, since only files older than the version key lack it.
    ConverterSettings loaded;
    ApplyDefaults(loaded, false, {});
    loaded.Cfg = 0;
    for (const SettingField& field : SettingFields()) {
        if (const std::string* value = FindIniValue(*file, field.group, field.key)) {
            StoreValue(loaded, field, *value);
        }
    }
    UpgradeOlderValues(loaded, *file);
    settings = std::move(loaded);
    return true;
}

std::string ConfigurationText(const ConverterSettings& settings) {
    std::string text = NewIniText();
    const std::span<const SettingField> fields = SettingFields();
    size_t begin = 0;
    while (begin < fields.size()) {
        const std::string_view group = fields[begin].group;
        size_t end = begin;
        while (end < fields.size() && group == fields[end].group) {
            ++end;
        }
        AppendIniGroup(text, group);
        // The window geometry is kept only on request; its group line is written regardless.
        if (group != "Window" || settings.SaveWindowPosition == 1) {
            AppendGroupKeys(text, settings, fields.subspan(begin, end - begin));
        }
        AppendIniComment(text, "");
        begin = end;
    }
    return text;
}

bool SaveConfiguration(const ConverterSettings& settings, const std::string& path) {
    return WriteIniFile(path, ConfigurationText(settings));
}

}  // namespace tessaro
