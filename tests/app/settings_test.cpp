/*
 * Tests the settings table and the defaults. Each group and key pair must be unique, each field
 * name must appear once, and each field type must match the type of the member it points at.
 * Lookup ignores letter case. The last two tests check the values ApplyDefaults gives for the
 * window front end and for the command line, including the window position worked out from the
 * desktop size.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessaro {
namespace {

TEST(SettingsTable, KeysAreUniquePerGroupAndFieldsAppearOnce) {
    std::set<std::string> keys;
    std::set<std::string> names;
    for (const SettingField& field : SettingFields()) {
        // The key is group and key joined by "/", so one key may appear in two groups.
        std::string key = std::string(field.group) + "/" + field.key;
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
        EXPECT_TRUE(names.insert(field.name).second) << "duplicate field " << field.name;
        // Text, Colour and ColourList fields must point at string members, and Flag, Code and Byte
        // fields at int8_t members; any other pairing fails in either direction.
        const bool isText = std::holds_alternative<std::string ConverterSettings::*>(field.member);
        const bool textType = field.type == FieldType::Text || field.type == FieldType::Colour ||
                              field.type == FieldType::ColourList;
        EXPECT_EQ(isText, textType) << field.name;
        const bool isNarrow = std::holds_alternative<int8_t ConverterSettings::*>(field.member);
        const bool narrowType = field.type == FieldType::Flag || field.type == FieldType::Code ||
                                field.type == FieldType::Byte;
        EXPECT_EQ(isNarrow, narrowType) << field.name;
    }
    // The count pins the table at 139 fields, so adding or removing a field must change this
    // number.
    EXPECT_EQ(SettingFields().size(), 139u);
}

TEST(SettingsTable, LooksUpKeysWithoutRegardToCase) {
    // Group and key both match in any case, but a key under the wrong group ("Image Gamma" under
    // Output) gives null.
    const SettingField* gamma = FindSettingField("adjustment", "image gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_STREQ(gamma->name, "ImageGamma");
    EXPECT_STREQ(FindSettingField("INPUT", "FORMAT")->name, "InputFormatExt");
    EXPECT_STREQ(FindSettingField("Output", "Format")->name, "OutputFormatExt");
    EXPECT_STREQ(FindSettingField("Frame", "Solid Left Color")->name, "FrameSolidLeftColor");
    EXPECT_EQ(FindSettingField("Output", "Image Gamma"), nullptr);
}

TEST(SettingsDefaults, WindowFrontEndFirstStart) {
    ConverterSettings s;
    // false selects the window front end, and the 510 by 330 window is centred on the 1920 by 1080
    // desktop: X = 705, Y = 375.
    ApplyDefaults(s, false, {1920, 1080});
    EXPECT_EQ(s.Cfg, 19);
    EXPECT_EQ(s.Language, "en");
    EXPECT_EQ(s.X, (1920 - 510) / 2);
    EXPECT_EQ(s.Y, (1080 - 330) / 2);
    EXPECT_EQ(s.Width, 510);
    EXPECT_EQ(s.Height, 330);
    EXPECT_EQ(s.UiTheme, "handdrawn");
    EXPECT_EQ(s.UiSize, 2);
    EXPECT_EQ(s.InputFormatExt, "pic");
    EXPECT_EQ(s.OutputFormatExt, "bmp");
    EXPECT_EQ(s.JpgQuality, 95);
    EXPECT_EQ(s.WebpQuality, 100);
    EXPECT_EQ(s.RawToneMapping, 2);
    EXPECT_EQ(s.ImageResizeAlgorithm, 3);
    EXPECT_EQ(s.KeepAspectRatio, 1);
    EXPECT_FLOAT_EQ(s.ImageGamma, 1.0f);
    EXPECT_EQ(s.FilenameMask, "%filename%.%ext%");
    EXPECT_EQ(s.FrameSolidOpacity, 255);
    EXPECT_EQ(s.WatermarkBackOpacity, 1);
    EXPECT_EQ(s.WatermarkTextPosition, 8);
    EXPECT_EQ(s.WatermarkFontColor, "FFFFFF");
    EXPECT_EQ(s.WatermarkFonts, "Arial,Tahoma,Verdana");
    EXPECT_EQ(s.OutFoldersNumber, 5);
    EXPECT_EQ(s.KeepSubfolders, 1);
    EXPECT_FALSE(s.WatermarkText.empty());
    // Both dates start at the current local time; five seconds allow for a slow test run.
    EXPECT_NEAR(s.UpdateDate, LocalNowSeconds(), 5);
    EXPECT_NEAR(s.CustomTimestamp, LocalNowSeconds(), 5);
}

TEST(SettingsDefaults, CommandLineDoesNotKeepProportionsAndSmallDesktopsGive100) {
    ConverterSettings s;
    // true selects the command line, which sets KeepAspectRatio to 0; on a 500 by 330 desktop,
    // narrower than the window, X and Y both come out as 100.
    ApplyDefaults(s, true, {500, 330});
    EXPECT_EQ(s.KeepAspectRatio, 0);
    EXPECT_EQ(s.X, 100);
    EXPECT_EQ(s.Y, 100);
    // Without a desktop size the position is 100 as well.
    ApplyDefaults(s, true);
    EXPECT_EQ(s.X, 100);
}

}  // namespace
}  // namespace tessaro
