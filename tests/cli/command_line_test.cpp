#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/console_run.h"
#include "test_support.h"

namespace tessaro {
namespace {

TEST(Version, TextAndTitle) {
    EXPECT_EQ(VersionText(240), "2.4");
    EXPECT_EQ(VersionText(241), "2.4.1");
    EXPECT_EQ(VersionText(310), "3.1");
    EXPECT_EQ(ProductTitle(), "Tessaro 2.4");
}

TEST(Parameters, NamesAndValues) {
    const Parameters p = {"--jpg-quality=95", " -i ", "-i=/tmp/x", "file.pict", "--Input=/a=b",
                          "--png-interlaced", "-"};
    const struct {
        size_t index;
        const char* name;
        const char* value;
    } cases[] = {
        {0, "--JPG-QUALITY", "95"},
        {1, "-I", "-i"},
        {2, "-I=/TMP/X", "-i=/tmp/x"},
        {3, "", "file.pict"},
        {4, "--INPUT", "/a=b"},
        {5, "--PNG-INTERLACED", "--png-interlaced"},
        {6, "-", "-"},
        {7, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParameterName(p, c.index), c.name) << c.index;
        EXPECT_EQ(ParameterValue(p, c.index), c.value) << c.index;
    }
}

TEST(Parameters, QuoteJoining) {
    const Parameters p = {"-i", "\"/tmp/my", "pictures/\"", "-d", "\"open", "end"};
    size_t i = 1;
    EXPECT_EQ(JoinQuotedValue(p, i, p[1]), "/tmp/my pictures/");
    EXPECT_EQ(i, 2u);
    i = 4;  // a quote that is never closed takes every remaining parameter
    EXPECT_EQ(JoinQuotedValue(p, i, p[4]), "open end");
    EXPECT_EQ(i, 5u);
    i = 0;
    EXPECT_EQ(JoinQuotedValue(p, i, "\"\"jpg\"\""), "jpg");
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(JoinQuotedValue(p, i, "a\"b\"c"), "a\"b\"c");  // inner quotes stay
}

struct Scanned {
    ScanResult result;
    RunState state;
    ConverterSettings settings;
};

Scanned Scan(const Parameters& params) {
    Scanned s;
    ApplyDefaults(s.settings, true);
    s.result = ScanParameters(params, s.state, s.settings);
    return s;
}

TEST(Scan, RunOptionsAndSwitches) {
    Scanned s = Scan({"-I", "\"/tmp/a", "b/\"", "--OUTPUT=/out", "-c", "\"png\"", "-q", "-P",
                      "--debug", "stray", "--no-such-option", "-v"});
    EXPECT_EQ(s.result.error, "");
    EXPECT_EQ(s.state.CommandLineMode, 1);
    EXPECT_EQ(s.state.InputFolder, "/tmp/a b/");
    EXPECT_EQ(s.state.OutputFolder, "/out");
    EXPECT_EQ(s.state.OutputExt, "png");
    EXPECT_EQ(s.state.SpecialMode, "DEBUG");
    EXPECT_TRUE(s.result.quiet);
    EXPECT_TRUE(s.result.pause);
}

TEST(Scan, SettingOptionsTakeEffectInOrder) {
    Scanned s = Scan({"--jpg-quality=$50", "--WM-TEXT=\"two", "words\"", "--brightness=-20",
                      "--png-interlaced=0", "--jpg-quality=70"});
    EXPECT_EQ(s.result.error, "");
    EXPECT_EQ(s.settings.JpgQuality, 70);
    EXPECT_EQ(s.settings.WatermarkText, "two words");
    EXPECT_EQ(s.settings.WatermarkDoWatermark, 1);
    EXPECT_EQ(s.settings.ImageBrightness, -20);
    EXPECT_EQ(s.settings.DoImageColorCorrection, 1);
    EXPECT_EQ(s.settings.PngInterlaced, 1);
    EXPECT_EQ(s.state.CommandLineMode, 0);
}

TEST(Scan, MissingValuesStopTheScan) {
    const Parameters faults[] = {
        {"-i"},
        {"-i", "-o", "/out"},
        {"--input", "/tmp/"},
        {"--jpg-quality"},
        {"--jpg-quality="},
        {"--width=--height=5"},
        {"-o", "/out", "-c"},
        {"--profile"},
    };
    for (const Parameters& params : faults) {
        EXPECT_EQ(Scan(params).result.error, "Incorrect number of parameters") << params[0];
    }
    EXPECT_EQ(Scan({"--profile=/no/such/profile.ini"}).result.error, "Invalid profile file");
    // The scan stops at the fault: later options are not read.
    Scanned s = Scan({"--width=5", "--height", "--jpg-quality=50"});
    EXPECT_EQ(s.settings.ImageWidth, 5);
    EXPECT_EQ(s.settings.JpgQuality, 95);
    // A value beginning with a single "-" is a value for a setting option.
    EXPECT_EQ(Scan({"--contrast=-5"}).settings.ImageContrast, -5);
}

TEST(Scan, AProfileTakesEffectAtItsPlace) {
    test::TempFolder folder;
    const std::string profile = folder / "my profile.ini";
    test::WriteFile(profile, "[CLI]\n--jpg-quality = 20\n--greyscale = no\n");
    Scanned before = Scan({"--profile=" + profile, "--jpg-quality=50"});
    EXPECT_EQ(before.result.error, "");
    EXPECT_EQ(before.settings.JpgQuality, 50);
    EXPECT_EQ(before.settings.DoImageGreyscale, 1);
    Scanned after =
        Scan({"--jpg-quality=50", "--PROFILE=\"" + folder.Path() + "my", "profile.ini\""});
    EXPECT_EQ(after.result.error, "");
    EXPECT_EQ(after.settings.JpgQuality, 20);
}

TEST(Scan, InputJoinedByEqualsNamesNoOption) {
    Scanned s = Scan({"-i=/tmp/x.pict"});
    EXPECT_EQ(s.result.error, "");
    EXPECT_EQ(s.state.CommandLineMode, 0);
}

TEST(Help, UsageLinesNameTheProgramAndExampleFormats) {
    EXPECT_EQ(ProgramDisplayName("/usr/bin/conv.exe"), "conv");
    EXPECT_EQ(ProgramDisplayName("./tessaro"), "tessaro");
    const std::vector<std::string> lines = HelpLines("conv");
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[1], "Usage: conv -i <filename> [options]");
    EXPECT_EQ(lines[3], "  conv -i example.pic");
    EXPECT_EQ(lines[8], "  conv -i /tmp/ -o /tmp/converted -c bmp --jpg-quality=95");
    EXPECT_EQ(lines[37], "  -v, --version             Display version information and exit");
}

TEST(ConsoleRun, PathFormAndGammaText) {
    const struct {
        const char* path;
        bool file;
    } cases[] = {
        {"x.pict", true},   {"/tmp/a.b/x.pic", true}, {"/tmp/a.b/", false},
        {"/tmp/a.b", true}, {".hidden", false},       {"/tmp/.hidden", false},
        {"/tmp/x.", false}, {"my file.pct", true},    {"a.b c", false},
        {"..", false},      {"../x.pict", true},      {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasExtension(c.path), c.file) << c.path;
    }
    EXPECT_EQ(FormatGamma(1.0f), "1.00");
    EXPECT_EQ(FormatGamma(9.99f), "9.99");
    EXPECT_EQ(FormatGamma(0.125f), "0.12");  // halfway rounds to even
    EXPECT_EQ(FormatGamma(NAN), "NaN");
}

}  // namespace
}  // namespace tessaro
