/*
 * Tests how settings are saved to and loaded from the configuration file. A fixed set of settings
 * must give a byte-exact golden file. Hand-made files check how values are read, clamped and
 * carried across format versions. Missing, broken or unwritable files must fall back to the
 * defaults and leave an existing file untouched. Every test works in its own TempFolder, writes a
 * file with WriteFile or SaveConfiguration, reads it back with LoadConfiguration, and compares
 * fields through SettingFields. Dates default to the current time, so comparisons allow them a few
 * seconds.
 */
#include "persist/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "persist/ini.h"
#include "platform/paths.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Fixed dates take the place of the clock-based defaults, so the saved text is the same on every
// run.
constexpr int32_t kFixedUpdateDate = 1700000000;
constexpr int32_t kFixedCustomTimestamp = 1600000000;

// Settings with fixed dates and a few values away from the defaults, so that the file they
// give never changes.
ConverterSettings GoldenSettings() {
    ConverterSettings s;
    ApplyDefaults(s, false, {1920, 1080});
    s.Cfg = 5;  // written as the current version regardless
    s.UpdateDate = kFixedUpdateDate;
    s.CustomTimestamp = kFixedCustomTimestamp;
    s.OutputFormatExt = "png";
    s.JpgQuality = 80;
    s.ImageBrightness = -20;
    s.ImageGamma = 2.2f;
    s.WatermarkText = "Caf\xC3\xA9 %filename%";
    s.RecentOutFolders = "/tmp/a\t/tmp/b";
    return s;
}

// Renders any field as text so one comparison covers every type: strings as they are, floats
// through FormatIniFloat at six decimals (so two NaNs compare equal), and every other field as the
// integer ReadIntegerField gives.
std::string FieldText(const ConverterSettings& s, const SettingField& field) {
    if (auto text = std::get_if<std::string ConverterSettings::*>(&field.member)) {
        return s.**text;
    }
    if (auto real = std::get_if<float ConverterSettings::*>(&field.member)) {
        return FormatIniFloat(s.**real);
    }
    return std::to_string(ReadIntegerField(s, field));
}

bool IsDate(const SettingField& field) { return field.type == FieldType::Date; }

// Every field equal, except `Cfg` (compared separately) and dates, which may differ by the
// seconds a test takes when `datesNearNow` is set.
void ExpectSameSettings(const ConverterSettings& actual, const ConverterSettings& expected,
                        bool datesNearNow = false) {
    // Walks the shared field list, so a newly added setting is compared here without any change to
    // this function.
    for (const SettingField& field : SettingFields()) {
        // Cfg is skipped because a save writes the current version and a failed load sets one of
        // its own, so it seldom matches the settings it is compared with.
        if (std::string(field.name) == "Cfg") {
            continue;
        }
        if (datesNearNow && IsDate(field)) {
            // Dates come from the clock at load time; five seconds of tolerance covers a slow run.
            EXPECT_NEAR(ReadIntegerField(actual, field), LocalNowSeconds(), 5) << field.name;
            continue;
        }
        EXPECT_EQ(FieldText(actual, field), FieldText(expected, field)) << field.name;
    }
}

ConverterSettings FrontEndDefaults() {
    ConverterSettings s;
    // An empty screen size gives the uncentred geometry of 100, 100 and 510 by 330, the same
    // geometry a load keeps when the file exists.
    ApplyDefaults(s, false, {});
    return s;
}

TEST(ConfigurationFile, WrittenFileMatchesTheGoldenFileByteForByte) {
    TempFolder folder;
    const std::string path = folder / "config.ini";
    ASSERT_TRUE(SaveConfiguration(GoldenSettings(), path));
    const std::string written = ReadFile(path);
    // TESSARO_PERSIST_DATA names the folder that holds the golden file; any change to key order,
    // spacing or line ends fails here.
    EXPECT_EQ(written, ReadFile(std::string(TESSARO_PERSIST_DATA) + "/config.ini"));
    // The mark and an empty CR LF line come first, then the General group with the version key as
    // its first key.
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF\r\n[General]\r\nCFG = 19\r\n"));

    ConverterSettings loaded;
    ASSERT_TRUE(LoadConfiguration(loaded, path));
    EXPECT_EQ(loaded.Cfg, 19);
    ExpectSameSettings(loaded, GoldenSettings());
}

TEST(ConfigurationFile, LatinOneFileLoadsIntactAndIsWrittenBackAsUtf8) {
    TempFolder folder;
    const std::string path = folder / "config.ini";
    // There is no mark, so the bytes are read as Latin-1; the two trailing spaces after the text
    // are dropped because Text is one of the keys trimmed on load.
    WriteFile(path, "[General]\r\nCFG = 19\r\n[Watermark]\r\nText = Caf\xE9 cr\xE8me  \r\n");
    ConverterSettings s;
    ASSERT_TRUE(LoadConfiguration(s, path));
    EXPECT_EQ(s.WatermarkText, "Caf\xC3\xA9 cr\xC3\xA8me");
    ASSERT_TRUE(SaveConfiguration(s, path));
    const std::string written = ReadFile(path);
    // Saving adds the mark back, so the next load reads the file as UTF-8.
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF\r\n[General]\r\n"));
    EXPECT_NE(written.find("\r\nText = Caf\xC3\xA9 cr\xC3\xA8me\r\n"), std::string::npos);
}

// One hand-made file and the checks run on the settings loaded from it; name labels failures
// through SCOPED_TRACE.
struct LoadCase {
    const char* name;
    std::string file;
    std::function<void(const ConverterSettings&)> check;
};

TEST(ConfigurationFile, HandMadeFilesFollowTheReadingRules) {
    const int32_t int32Max = std::numeric_limits<int32_t>::max();
    // The version cases cover the migrations: below 11 a mask lacking %ext% in any letter case
    // gains .%ext%, and below 14 a nonzero RAW Load As rises by two, so 1 becomes 3 while 0 stays
    // Auto.
    const LoadCase cases[] = {
        {"keys and groups in any letter case",
         "[adjustment]\r\nimage gamma = 2.5\r\n[OUTPUT]\r\njpg QUALITY = 70\r\nformat = gif\r\n",
         [](const ConverterSettings& s) {
             EXPECT_FLOAT_EQ(s.ImageGamma, 2.5f);
             EXPECT_EQ(s.JpgQuality, 70);
             EXPECT_EQ(s.OutputFormatExt, "gif");
             EXPECT_EQ(s.InputFormatExt, "pic") << "Format is looked up per group";
         }},
        {"malformed numbers",
         "[General]\r\nSave Window Position = 300\r\n[Interface]\r\nUI Size = -1x\r\n"
         "[Output]\r\nJPG Quality = 80abc\r\nWEBP Quality = best\r\n"
         "[Adjustment]\r\nImage Gamma = fast\r\nImage Brightness = 99999999999\r\n",
         [int32Max](const ConverterSettings& s) {
             // Numbers come from their leading digits: 300 is read as 127, -1x as -1, 80abc as 80
             // and words as 0, and 99999999999 saturates at the int32 maximum instead of wrapping.
             EXPECT_EQ(s.SaveWindowPosition, 127);
             EXPECT_EQ(s.UiSize, -1);
             EXPECT_EQ(s.JpgQuality, 80);
             EXPECT_EQ(s.WebpQuality, 0);
             EXPECT_EQ(s.ImageGamma, 0.0f);
             EXPECT_EQ(s.ImageBrightness, int32Max);
         }},
        {"trailing spaces trimmed only where listed",
         "[Interface]\r\nUI Theme = dark  \r\n[Transform]\r\nImage Rotation Back Color = FF8000 "
         "\r\n"
         "[Advanced]\r\nFilename Mask = %filename%.%ext%   \r\n"
         "[File]\r\nRecent Out Folders = /a\t/b \r\n",
         [](const ConverterSettings& s) {
             // UI Theme and Recent Out Folders keep their trailing spaces; the colour and the mask
             // lose them.
             EXPECT_EQ(s.UiTheme, "dark  ");
             EXPECT_EQ(s.ImageRotationBackColor, "FF8000");
             EXPECT_EQ(s.FilenameMask, "%filename%.%ext%");
             EXPECT_EQ(s.RecentOutFolders, "/a\t/b ");
         }},
        {"missing keys", "[General]\r\nLanguage = en\r\n",
         [](const ConverterSettings& s) {
             // A file without CFG loads as version 0; absent geometry falls back to 100, 100 and
             // 510 by 330, and absent dates to the current time.
             EXPECT_EQ(s.Cfg, 0);
             EXPECT_EQ(s.X, 100);
             EXPECT_EQ(s.Y, 100);
             EXPECT_EQ(s.Width, 510);
             EXPECT_EQ(s.Height, 330);
             EXPECT_EQ(s.KeepAspectRatio, 1);
             EXPECT_NEAR(s.UpdateDate, LocalNowSeconds(), 5);
             EXPECT_NEAR(s.CustomTimestamp, LocalNowSeconds(), 5);
         }},
        {"mask before version 11 gains the extension",
         "[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %filename%\r\n",
         [](const ConverterSettings& s) {
             // Version 10 is below 11, so %filename% gains .%ext%; the loaded Cfg stays 10 rather
             // than being raised to the current version.
             EXPECT_EQ(s.FilenameMask, "%filename%.%ext%");
             EXPECT_EQ(s.Cfg, 10);
         }},
        {"mask without a version gains the extension",
         "[Advanced]\r\nFilename Mask = %filename%_small\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.FilenameMask, "%filename%_small.%ext%"); }},
        {"mask naming the extension in capitals is left alone",
         "[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %FILENAME%.%EXT%\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.FilenameMask, "%FILENAME%.%EXT%"); }},
        {"mask of version 11 is left alone",
         "[General]\r\nCFG = 11\r\n[Advanced]\r\nFilename Mask = %filename%\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.FilenameMask, "%filename%"); }},
        {"RAW load choice before version 14 moves up by two",
         "[General]\r\nCFG = 13\r\n[Input]\r\nRAW Load As = 1\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.RawLoadAs, 3); }},
        {"RAW Auto before version 14 stays Auto",
         "[General]\r\nCFG = 13\r\n[Input]\r\nRAW Load As = 0\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.RawLoadAs, 0); }},
        {"RAW load choice of version 14 is kept",
         "[General]\r\nCFG = 14\r\n[Input]\r\nRAW Load As = 1\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.RawLoadAs, 1); }},
        {"colour models before version 19 win over the colour modes",
         "[General]\r\nCFG = 18\r\n[Input]\r\nPSD Color Mode = 0\r\nPSD Color Model = 1\r\n"
         "[Output]\r\nTIFF Color Mode = 0\r\nTIFF Color Model = 2\r\n",
         [](const ConverterSettings& s) {
             // At CFG 18 the nonzero models 1 and 2 replace the modes of 0.
             EXPECT_EQ(s.PsdColorMode, 1);
             EXPECT_EQ(s.TiffColorMode, 2);
         }},
        {"colour model 0 before version 19 keeps the colour mode",
         "[General]\r\nCFG = 18\r\n[Input]\r\nPSD Color Mode = 2\r\nPSD Color Model = 0\r\n",
         [](const ConverterSettings& s) { EXPECT_EQ(s.PsdColorMode, 2); }},
        {"colour models of version 19 are ignored",
         "[General]\r\nCFG = 19\r\n[Input]\r\nPSD Color Model = 1\r\n"
         "[Output]\r\nTIFF Color Model = 1\r\n",
         [](const ConverterSettings& s) {
             // From version 19 on, the model keys are not read, so the modes keep their default of
             // 0.
             EXPECT_EQ(s.PsdColorMode, 0);
             EXPECT_EQ(s.TiffColorMode, 0);
         }},
    };
    TempFolder folder;
    const std::string path = folder / "config.ini";
    // All cases share one path; each case rewrites the file and loads into fresh settings, so no
    // case sees the values of another.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.file);
        ConverterSettings s;
        ASSERT_TRUE(LoadConfiguration(s, path));
        c.check(s);
    }
}

TEST(ConfigurationFile, WindowPositionNotSavedGivesBareGroupAndDefaultGeometry) {
    TempFolder folder;
    const std::string path = folder / "config.ini";
    ConverterSettings s = GoldenSettings();
    // With the position not saved, the Window group is written with no keys, only blank comment
    // lines around it, whatever the geometry holds.
    s.SaveWindowPosition = 0;
    s.IsMaximized = 1;
    s.X = 7;
    s.Y = 9;
    s.Width = 800;
    s.Height = 600;
    ASSERT_TRUE(SaveConfiguration(s, path));
    EXPECT_NE(ReadFile(path).find("; \r\n[Window]\r\n; \r\n[Interface]\r\n"), std::string::npos);

    ConverterSettings loaded;
    // Even with a screen size, an existing file gives the fixed 100, 100 and 510 by 330 geometry;
    // centring happens only when no file exists, as the next test shows.
    ASSERT_TRUE(LoadConfiguration(loaded, path, {1920, 1080}));
    EXPECT_EQ(loaded.SaveWindowPosition, 0);
    EXPECT_EQ(loaded.IsMaximized, 0);
    EXPECT_EQ(loaded.X, 100);
    EXPECT_EQ(loaded.Y, 100);
    EXPECT_EQ(loaded.Width, 510);
    EXPECT_EQ(loaded.Height, 330);
}

TEST(ConfigurationFile, UnusableFilesGiveTheDefaults) {
    TempFolder folder;

    ConverterSettings missing = GoldenSettings();
    // A missing file returns false and resets every field to the defaults, including Cfg, which
    // becomes the current version 19 rather than the 0 of a file without CFG.
    EXPECT_FALSE(LoadConfiguration(missing, folder / "missing.ini"));
    EXPECT_EQ(missing.Cfg, 19);
    ExpectSameSettings(missing, FrontEndDefaults(), true);
    EXPECT_FALSE(LoadConfiguration(missing, folder / "missing.ini", {1920, 1080}));
    // With a screen size, a first start centres the window: (1920 - 510) / 2 = 705.
    EXPECT_EQ(missing.X, (1920 - 510) / 2) << "a first start centres the window";

    ConverterSettings directory = GoldenSettings();
    // A folder at the path cannot be read and counts as a missing file.
    EXPECT_FALSE(LoadConfiguration(directory, folder.Path()));
    ExpectSameSettings(directory, FrontEndDefaults(), true);

    // Binary data: no group of the file matches, so every key takes its default.
    std::string noise(64 * 1024, '\0');
    // A fixed seed writes the same noise on every run.
    std::mt19937 random(12345);
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }
    // Empty and random files still count as read and return true, unlike a missing file, so Cfg is
    // 0 instead of 19.
    for (const std::string& bytes : {std::string(), noise, std::string("\xEF\xBB\xBF") + noise}) {
        WriteFile(folder / "odd.ini", bytes);
        ConverterSettings odd = GoldenSettings();
        EXPECT_TRUE(LoadConfiguration(odd, folder / "odd.ini"));
        EXPECT_EQ(odd.Cfg, 0);
        ExpectSameSettings(odd, FrontEndDefaults(), true);
    }

    // Cut in the middle of a key: what came before is read, the rest takes the defaults.
    const std::string full = ConfigurationText(GoldenSettings());
    // The cut ends six characters into JPG Quality, leaving the broken line JPG Qu; CFG, the
    // update date and Format come earlier and survive, while JPG Quality and later keys fall back
    // to 95 and 1.0.
    WriteFile(folder / "cut.ini", full.substr(0, full.find("JPG Quality") + 6));
    ConverterSettings cut;
    EXPECT_TRUE(LoadConfiguration(cut, folder / "cut.ini"));
    EXPECT_EQ(cut.Cfg, 19);
    EXPECT_EQ(cut.UpdateDate, kFixedUpdateDate);
    EXPECT_EQ(cut.OutputFormatExt, "png");
    EXPECT_EQ(cut.JpgQuality, 95);
    EXPECT_FLOAT_EQ(cut.ImageGamma, 1.0f);
    EXPECT_EQ(cut.WatermarkText, FrontEndDefaults().WatermarkText);
    // CustomTimestamp is written after the cut, so it takes the clock value like any missing date.
    EXPECT_NEAR(cut.CustomTimestamp, LocalNowSeconds(), 5);
}

// The settings folder cannot be made (a file stands where it belongs): the run keeps its
// defaults and saving quietly does nothing.
TEST(ConfigurationFile, FolderThatCannotBeCreatedOnlyLosesThisRunsSettings) {
    TempFolder folder;
    WriteFile(folder / "Brunhalt", "a file in the way");
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    // XDG_CONFIG_HOME is restored right after BuildConfigPath, so the rest of the process sees its
    // original environment.
    const std::string path = BuildConfigPath();
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    // The path lies below the file Brunhalt, so its folder can never be created.
    EXPECT_EQ(path, folder / "Brunhalt/vorlent/config.ini");

    ConverterSettings s;
    EXPECT_FALSE(LoadConfiguration(s, path));
    ExpectSameSettings(s, FrontEndDefaults(), true);
    EXPECT_FALSE(SaveConfiguration(GoldenSettings(), path));
    // The failed save must leave the file that stands in the way untouched.
    EXPECT_EQ(ReadFile(folder / "Brunhalt"), "a file in the way");
}

// A save that fails part-way (here the file-size limit stops the writing) leaves the old
// file as it was and no temporary file beside it.
TEST(ConfigurationFile, FailedSaveKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "config.ini";
    ASSERT_TRUE(SaveConfiguration(GoldenSettings(), path));
    const std::string before = ReadFile(path);

    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead
    // of killing the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ConverterSettings changed = GoldenSettings();
    changed.JpgQuality = 10;
    const bool saved = SaveConfiguration(changed, path);
    // The limit and the handler are restored before any check, so later tests run under normal
    // conditions.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), before);
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++count;
    }
    // Only config.ini may remain; a leftover temporary file would make the count 2.
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace tessaro
