/*
 * Checks the table of setting options and the parsers behind it. Every entry of SettingOptions()
 * must have a unique upper-case "--" name and a ConverterSettings field whose type fits its kind.
 * The tests reach options through FindSettingOption with upper-case names, then pass them to
 * ApplySettingOption, which writes a field and can also turn on the step that field belongs to.
 * Integer, float and keyword parsing are pinned to fixed cases, and the manual page must mention
 * each option.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "app/formats.h"
#include "app/value_checks.h"
#include "test_support.h"

namespace tessaro {
namespace {

// Integer, Switch and Keyword options, and every companion field, must point at an int8_t or
// int32_t member.
bool HoldsInteger(const SettingField& field) {
    return std::holds_alternative<int8_t ConverterSettings::*>(field.member) ||
           std::holds_alternative<int32_t ConverterSettings::*>(field.member);
}

TEST(OptionTable, HasEveryOptionOnceWithFieldsOfTheRightType) {
    std::set<std::string> names;
    int textOptions = 0;
    for (const SettingOption& option : SettingOptions()) {
        SCOPED_TRACE(option.name);
        EXPECT_TRUE(names.insert(option.name).second) << "duplicate";
        const std::string name = option.name;
        // rfind at position 0 returns 0 only when the name starts with "--".
        EXPECT_EQ(name.rfind("--", 0), 0u);
        // Names are stored upper case, so FindSettingOption only matches upper-cased input, as
        // checked at the end of this test.
        EXPECT_EQ(UpperAscii(name), name);
        const SettingField* field = FindFieldByName(option.field);
        ASSERT_NE(field, nullptr) << option.field;
        switch (option.kind) {
            case OptionKind::Integer:
            case OptionKind::Switch:
                EXPECT_TRUE(HoldsInteger(*field));
                EXPECT_EQ(option.keywords, KeywordSet::None);
                break;
            case OptionKind::Keyword:
                EXPECT_TRUE(HoldsInteger(*field));
                EXPECT_NE(option.keywords, KeywordSet::None);
                break;
            case OptionKind::Float:
                EXPECT_TRUE(std::holds_alternative<float ConverterSettings::*>(field->member));
                break;
            case OptionKind::Text:
                ++textOptions;
                EXPECT_TRUE(
                    std::holds_alternative<std::string ConverterSettings::*>(field->member));
                break;
        }
        // A companion is a second field named by the option; it has to exist and be integer-like.
        if (option.companion != nullptr) {
            const SettingField* companion = FindFieldByName(option.companion);
            ASSERT_NE(companion, nullptr) << option.companion;
            EXPECT_TRUE(HoldsInteger(*companion));
        }
        // A depth check names its format, and that format is in the catalogue.
        if (name.ends_with("-BPP")) {
            const std::string ext = [&] {
                // This drops the leading "--" and the trailing "-BPP": "--BMP-BPP" has 9
                // characters, so substr(2, 3) gives "BMP", which is then lowered to "bmp".
                std::string lower = name.substr(2, name.size() - 6);
                for (char& c : lower) {
                    c = static_cast<char>(std::tolower(c));
                }
                return lower;
            }();
            EXPECT_NE(FindOutputFormat(ext), nullptr);
            EXPECT_EQ(DepthCheckMessage(ext), "Invalid " + ext + "-bpp value");
        }
    }
    // Every value check belongs to a setting option.
    for (const ValueCheck& check : ValueChecks()) {
        EXPECT_NE(FindSettingOption(check.option), nullptr) << check.option;
    }
    // These counts and the index 23 pin the table's layout, so adding, removing or reordering an
    // option means updating them.
    EXPECT_EQ(SettingOptions().size(), 108u);
    EXPECT_EQ(textOptions, 11);
    EXPECT_EQ(FindSettingOption("--JPG-QUALITY"), &SettingOptions()[23]);
    EXPECT_EQ(FindSettingOption("--jpg-quality"), nullptr);  // callers upper-case first
    EXPECT_EQ(FindSettingOption("--INPUT"), nullptr);        // run options are not settings
}

// A "$" prefix reads hex and "%" reads binary: "$50" is 80, "%101" is 5, and "%102" stops at the
// 2, giving 2. Leading blanks and a sign are accepted and trailing text is ignored, so "1e3" is 1.
// No digits gives 0, and values outside int32_t are clamped to its limits.
TEST(OptionValues, Integers) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"95", 95},
        {"$50", 80},
        {"%101", 5},
        {"-$10", -16},
        {" \t+7", 7},
        {"-12abc", -12},
        {"abc", 0},
        {"", 0},
        {"$", 0},
        {"%102", 2},
        {"1e3", 1},
        {"$fF", 255},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIntegerValue(c.text), c.value) << c.text;
    }
}

// Trailing text is ignored ("3x" is 3) and no number gives 0. The short "inf" also gives 0, while
// the spelled-out infinities and "nan" are parsed.
TEST(OptionValues, Floats) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1.5", 1.5f}, {"9.99", 9.99f}, {"-0.25", -0.25f}, {"2e-1", 0.2f}, {"abc", 0.0f},
        {"", 0.0f},    {"3x", 3.0f},    {".5", 0.5f},      {"inf", 0.0f},  {"+2", 2.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ParseFloatValue(c.text), c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(ParseFloatValue("nan")));
    EXPECT_EQ(ParseFloatValue("+INFINITY"), INFINITY);
    EXPECT_EQ(ParseFloatValue("-infinity"), -INFINITY);
}

// Keyword lookup ignores case and surrounding blanks, and an unknown word gives 0. Two words can
// share a code: "ZIP" and "rle" are both 1.
TEST(OptionValues, KeywordsBothWays) {
    EXPECT_EQ(KeywordCode(KeywordSet::ResizeFilter, "lanczos"), 5);
    EXPECT_EQ(KeywordCode(KeywordSet::ResizeFilter, "  Box "), 0);
    EXPECT_EQ(KeywordCode(KeywordSet::Compression, "ZIP"), 1);
    EXPECT_EQ(KeywordCode(KeywordSet::Compression, "rle"), 1);
    EXPECT_EQ(KeywordCode(KeywordSet::Compression, "LOGLUV"), 8);
    EXPECT_EQ(KeywordCode(KeywordSet::RawLoad, "48HS"), 4);
    EXPECT_EQ(KeywordCode(KeywordSet::Dither, "nothing"), 0);
    EXPECT_EQ(KeywordCode(KeywordSet::SizeMode, "STRETCH"), 0);

    EXPECT_EQ(KeywordText(KeywordSet::Position, 8), "bottomright");
    EXPECT_EQ(KeywordText(KeywordSet::Unit, 0), "pixels");
    EXPECT_EQ(KeywordText(KeywordSet::Unit, 7), "");
    EXPECT_EQ(KeywordText(KeywordSet::WatermarkKind, 2), "image");
    const struct {
        const char* ext;
        int32_t code;
        const char* text;
    } compression[] = {
        {"png", 2, "zlib6"}, {"bmp", 1, "rle"},     {"tga", 1, "rle"},
        {"exr", 4, "b44"},   {"tiff", 8, "logluv"}, {"bmp", 2, ""},
        {"png", 4, ""},      {"jpg", 0, ""},        {"png", -1, ""},
    };
    // With an extension, a compression code is read in that format's own list. A code outside that
    // list, or a negative one, gives "".
    for (const auto& c : compression) {
        EXPECT_EQ(KeywordText(KeywordSet::Compression, c.code, c.ext), c.text)
            << c.ext << " " << c.code;
    }
}

// A fatal ASSERT here only returns from this helper, so the calling test goes on after an unknown
// name.
void Apply(ConverterSettings& settings, const char* name, const char* value) {
    const SettingOption* option = FindSettingOption(name);
    ASSERT_NE(option, nullptr) << name;
    ApplySettingOption(settings, *option, value);
}

// Setting a value also turns on its step: the width turns on resizing and INVERT turns on colour
// correction. A switch becomes 1 even when given "0". An unknown dither word still turns dithering
// on, with algorithm 0. A frame colour alone leaves the frame off, but a frame size turns it on.
TEST(OptionEffects, ValuesSwitchTheirStepsOn) {
    ConverterSettings s;
    ApplyDefaults(s, true);
    Apply(s, "--JPG-QUALITY", "$50");
    EXPECT_EQ(s.JpgQuality, 80);
    Apply(s, "--JPG-QUALITY", "abc");
    EXPECT_EQ(s.JpgQuality, 0);
    Apply(s, "--PNG-INTERLACED", "0");
    EXPECT_EQ(s.PngInterlaced, 1);
    Apply(s, "--DITHER", "no-such-word");
    EXPECT_EQ(s.DoImageDither, 1);
    EXPECT_EQ(s.ImageDitherAlgorithm, 0);
    Apply(s, "--INVERT", "");
    EXPECT_EQ(s.DoImageColorCorrection, 1);
    EXPECT_EQ(s.ImageInvert, 1);
    Apply(s, "--WIDTH", "800");
    EXPECT_EQ(s.DoImageResize, 1);
    EXPECT_EQ(s.ImageWidth, 800);
    EXPECT_EQ(s.ImageHeight, 0);
    Apply(s, "--FR-SOLID-LEFT-COLOR", "FF0000");
    EXPECT_EQ(s.FrameDoFrame, 0);
    Apply(s, "--FR-SOLID-TOP", "4");
    EXPECT_EQ(s.FrameDoFrame, 1);
    Apply(s, "--NO-SUBFOLDERS", "");
    EXPECT_EQ(s.KeepSubfolders, 0);
    Apply(s, "--GAMMA", "9.99");
    EXPECT_FLOAT_EQ(s.ImageGamma, 9.99f);
    Apply(s, "--FILE-TIMESTAMP-CUSTOM", "-3600");
    EXPECT_EQ(s.CustomTimestamp, -3600);
}

// The watermark kind is 1 for text and 2 for image, and the last one given wins. Both texts are
// kept, and a size that is not a number gives 0.
TEST(OptionEffects, TheLaterWatermarkKindWins) {
    ConverterSettings s;
    ApplyDefaults(s, true);
    Apply(s, "--WM-TEXT", "hello %filename%");
    EXPECT_EQ(s.WatermarkDoWatermark, 1);
    Apply(s, "--WM-IMAGE", "/tmp/logo.png");
    EXPECT_EQ(s.WatermarkDoWatermark, 2);
    EXPECT_EQ(s.WatermarkText, "hello %filename%");
    EXPECT_EQ(s.WatermarkImage, "/tmp/logo.png");
    Apply(s, "--WM-TEXT-SIZE", "anything");
    EXPECT_EQ(s.WatermarkTextSize, 0);
}

TEST(OptionTable, TheManualDescribesEveryOption) {
    const std::string manual = test::ReadFile(TESSARO_SOURCE_DIR "/docs/tessaro.1");
    ASSERT_FALSE(manual.empty());
    for (const SettingOption& option : SettingOptions()) {
        std::string written;  // as the page writes it: lower case, "-" escaped
        for (char c : std::string(option.name)) {
            if (c == '-') {
                written += "\\-";
            } else {
                written += static_cast<char>(std::tolower(c));
            }
        }
        // The name must be followed by its value or end there: "--width" is not "--width-unit".
        bool found = false;
        // Every occurrence is tried until one is followed by a separator, because the first match
        // may only be a prefix of a longer option.
        for (size_t at = manual.find(written); at != std::string::npos && !found;
             at = manual.find(written, at + 1)) {
            // At the very end of the page this reads the string's terminating '\0', which counts
            // as not found.
            const char next = manual[at + written.size()];
            found = next == '=' || next == ' ' || next == '\n' || next == ',';
        }
        EXPECT_TRUE(found) << option.name;
    }
}

}  // namespace
}  // namespace tessaro
