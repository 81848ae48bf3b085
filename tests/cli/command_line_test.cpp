/*
 * Tests the command-line layer. It covers the version text and title, the splitting of a parameter
 * into an upper-case name and a value, and the joining of quoted values spread over several
 * parameters. ScanParameters is tested through the helper Scan, which applies command-line
 * defaults first so that every case starts from the same settings. The cases cover run options,
 * setting options, profiles and each error message, and stop the scan at the first fault. The help
 * lines and the console run's path and gamma helpers come last.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/console_run.h"
#include "test_support.h"

namespace tessaro {
namespace {

TEST(Version, TextAndTitle) {
    // The last digit is the patch number and is shown only when it is not 0: 240 gives "2.4", 241
    // gives "2.4.1".
    EXPECT_EQ(VersionText(240), "2.4");
    EXPECT_EQ(VersionText(241), "2.4.1");
    EXPECT_EQ(VersionText(310), "3.1");
    EXPECT_EQ(ProductTitle(), "Tessaro 2.4");
}

TEST(Parameters, NamesAndValues) {
    // Only the "--" form splits at "=": the name before it is upper-cased and the value after the
    // first "=" keeps any later ones ("/a=b"). A short option stays whole, and its value is the
    // whole trimmed parameter. A plain word has an empty name, and an index past the end gives two
    // empty strings.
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
    // An opening quote joins the following parameters with single blanks up to the one that ends
    // in a quote, and i moves to that parameter, 2.
    EXPECT_EQ(JoinQuotedValue(p, i, p[1]), "/tmp/my pictures/");
    EXPECT_EQ(i, 2u);
    i = 4;  // a quote that is never closed takes every remaining parameter
    // The quote is never closed here, so both remaining parameters are joined and i stops at the
    // last index, 5.
    EXPECT_EQ(JoinQuotedValue(p, i, p[4]), "open end");
    EXPECT_EQ(i, 5u);
    i = 0;
    // Quotes at both ends come off, even doubled; i stays put because the value closes within its
    // own parameter.
    EXPECT_EQ(JoinQuotedValue(p, i, "\"\"jpg\"\""), "jpg");
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(JoinQuotedValue(p, i, "a\"b\"c"), "a\"b\"c");  // inner quotes stay
}

struct Scanned {
    ScanResult result;
    RunState state;
    ConverterSettings settings;
};

// true selects the command-line defaults, so KeepAspectRatio starts at 0 and JpgQuality at 95, as
// the tests below expect.
Scanned Scan(const Parameters& params) {
    Scanned s;
    ApplyDefaults(s.settings, true);
    s.result = ScanParameters(params, s.state, s.settings);
    return s;
}

TEST(Scan, RunOptionsAndSwitches) {
    // "-I" works like "-i" and its quoted folder is joined. "--debug" sets SpecialMode to "DEBUG",
    // -q and -P set quiet and pause, and the plain word "stray" becomes a second input.
    Scanned s = Scan({"-I", "\"/tmp/a", "b/\"", "--OUTPUT=/out", "-c", "\"png\"", "-q", "-P",
                      "--debug", "stray"});
    EXPECT_EQ(s.result.error, "");
    EXPECT_EQ(s.state.CommandLineMode, 1);
    EXPECT_EQ(s.state.InputFolder, "/tmp/a b/");
    EXPECT_EQ(s.result.inputs, std::vector<std::string>({"/tmp/a b/", "stray"}));
    EXPECT_EQ(s.state.OutputFolder, "/out");
    EXPECT_EQ(s.state.OutputExt, "png");
    EXPECT_EQ(s.state.SpecialMode, "DEBUG");
    EXPECT_TRUE(s.result.quiet);
    EXPECT_TRUE(s.result.pause);
}

TEST(Scan, SettingOptionsTakeEffectInOrder) {
    // A later option overwrites an earlier one, so quality 70 wins. Setting a brightness turns
    // colour correction on, and setting text turns the watermark on. Setting options alone leave
    // CommandLineMode at 0.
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
    // Each of these lacks a value: the option comes last, the next parameter is another option,
    // the value after "=" is empty, or the value is itself an option.
    const Parameters faults[] = {
        {"-i"},
        {"-i", "-o", "/out"},
        {"--input", "-o", "/out"},
        {"--jpg-quality", "--width=5"},
        {"--jpg-quality"},
        {"--jpg-quality="},
        {"--width=--height=5"},
        {"-o", "/out", "-c"},
        {"--profile"},
    };
    for (const Parameters& params : faults) {
        EXPECT_EQ(Scan(params).result.error, "Incorrect number of parameters") << params[0];
    }
    // A profile must name an existing file, and the message says whether nothing or a folder is
    // there.
    EXPECT_EQ(Scan({"--profile=/no/such/profile.ini"}).result.error,
              "Invalid profile file: /no/such/profile.ini (no such file)");
    EXPECT_EQ(Scan({"--profile=/tmp"}).result.error,
              "Invalid profile file: /tmp (a folder, not a file)");
    // The scan stops at the fault: later options are not read.
    Scanned s = Scan({"--width=5", "--height", "--jpg-quality=50"});
    // The width set before the fault stays, but the quality after it is never read, so the default
    // 95 remains.
    EXPECT_EQ(s.settings.ImageWidth, 5);
    EXPECT_EQ(s.settings.JpgQuality, 95);
    // A value beginning with a single "-" is a value for a setting option.
    EXPECT_EQ(Scan({"--contrast=-5"}).settings.ImageContrast, -5);
}

TEST(Scan, AProfileTakesEffectAtItsPlace) {
    test::TempFolder folder;
    // The file name has a blank in it, so the quoted path must later be joined over two
    // parameters.
    const std::string profile = folder / "my profile.ini";
    test::WriteFile(profile, "[CLI]\n--jpg-quality = 20\n--greyscale = no\n");
    Scanned before = Scan({"--profile=" + profile, "--jpg-quality=50"});
    EXPECT_EQ(before.result.error, "");
    // The profile takes effect where it stands: the later --jpg-quality=50 overrides its 20.
    EXPECT_EQ(before.settings.JpgQuality, 50);
    EXPECT_EQ(before.settings.DoImageGreyscale, 1);
    Scanned after =
        Scan({"--jpg-quality=50", "--PROFILE=\"" + folder.Path() + "my", "profile.ini\""});
    EXPECT_EQ(after.result.error, "");
    // Here the profile comes last, so its 20 replaces the 50. The option name is matched in any
    // case and the split quoted path is joined.
    EXPECT_EQ(after.settings.JpgQuality, 20);
}

TEST(Scan, InputJoinedByEqualsNamesNoOption) {
    Scanned s = Scan({"-i=/tmp/x.pict"});
    // Only "--" options split at "=", so "-i=..." is read as one unknown option, and no run
    // starts.
    EXPECT_EQ(s.result.error,
              "Unknown option -i=/tmp/x.pict; \"tessaro -h\" and \"man tessaro\" list the options");
    EXPECT_EQ(s.state.CommandLineMode, 0);
}

TEST(Scan, WhatIsNotUnderstoodStopsTheScanSayingWhatWouldBeRight) {
    const struct {
        Parameters params;
        const char* error;
    } faults[] = {
        {{"-i", "/tmp/", "--widht=100"}, "Unknown option --widht; did you mean --width?"},
        {{"--JPG-QUALTY", "80"}, "Unknown option --JPG-QUALTY; did you mean --jpg-quality?"},
        {{"--flip-horizontl"}, "Unknown option --flip-horizontl; did you mean --flip-horizontal?"},
        {{"-x"}, "Unknown option -x; \"tessaro -h\" and \"man tessaro\" list the options"},
        {{"--no-such-option"},
         "Unknown option --no-such-option; \"tessaro -h\" and \"man tessaro\" list the options"},
        {{"-i", "/tmp/", "-v"}, "-v is taken only as the first parameter"},
        {{"--dither=floyd"},
         "Invalid value floyd for --dither (accepted: fs, bayer4, bayer8, bayer16, cluster6, "
         "cluster8, cluster16)"},
        {{"--wm-text-size", "big"}, "Invalid value big for --wm-text-size (accepted: fixed)"},
        {{"--wm-font-color=red"},
         "Invalid colour red for --wm-font-color (six hexadecimal digits RRGGBB, as ff0000 for "
         "red)"},
        {{"--fr-solid-top-color=#336699"},
         "Invalid colour #336699 for --fr-solid-top-color (six hexadecimal digits RRGGBB, as "
         "ff0000 for red)"},
        {{"--jobs=0"}, "Invalid jobs value: 0 (allowed 1..64)"},
        {{"--jobs", "many"}, "Invalid jobs value: many (allowed 1..64)"},
        {{"--existing=maybe"}, "Invalid existing value: maybe (accepted: overwrite, skip, rename)"},
        {{"--shard=4/4"},
         "Invalid shard value: 4/4 (K/N, N parts numbered from 0: 0/4, 1/4, 2/4, "
         "3/4)"},
        {{"--shard=1/0"},
         "Invalid shard value: 1/0 (K/N, N parts numbered from 0: 0/4, 1/4, 2/4, "
         "3/4)"},
    };
    for (const auto& fault : faults) {
        // A name close to a known long option gets a suggestion in lower case, even when typed in
        // upper case. Other unknown names point to the help. Choice values list what is accepted,
        // colours need six hex digits and no "#", jobs must lie in 1..64, and a shard K must lie
        // below N, with the same fixed examples in each shard message.
        EXPECT_EQ(Scan(fault.params).result.error, fault.error) << fault.params[0];
    }
}

TEST(Scan, LongOptionsTakeTheNextParameterWhereItCannotBeAnOption) {
    // A long option without "=" takes the next parameter as its value, even "-5" or ".5". The
    // dither value matches in any case, so "Bayer8" becomes 2, its place in the accepted list.
    Scanned s = Scan({"--jpg-quality", "80", "--brightness", "-5", "--gamma", ".5", "--wm-text",
                      "\"two", "words\"", "--dither", "Bayer8", "--input", "/tmp/in", "--shard",
                      "2/3", "--report", "/tmp/r.jsonl", "--wm-font-color", "FF00aa"});
    EXPECT_EQ(s.result.error, "");
    EXPECT_EQ(s.settings.JpgQuality, 80);
    EXPECT_EQ(s.settings.ImageBrightness, -5);
    EXPECT_FLOAT_EQ(s.settings.ImageGamma, 0.5f);
    EXPECT_EQ(s.settings.WatermarkText, "two words");
    EXPECT_EQ(s.settings.ImageDitherAlgorithm, 2);
    // The colour is stored with its letter case as typed.
    EXPECT_EQ(s.settings.WatermarkFontColor, "FF00aa");
    EXPECT_EQ(s.result.inputs, std::vector<std::string>({"/tmp/in"}));
    EXPECT_EQ(s.result.shard.index, 2u);
    EXPECT_EQ(s.result.shard.count, 3u);
    EXPECT_EQ(s.result.reportPath, "/tmp/r.jsonl");
}

TEST(Scan, EveryInputAndPlainWordJoinsOneRunInOrder) {
    // Every -i value and every plain word goes into one list of inputs in the order given; the -o
    // between them does not split the run.
    Scanned run = Scan({"-i", "a.pict", "b.pict", "-o", "/out", "-i", "c/", "d.pct"});
    EXPECT_EQ(run.result.error, "");
    EXPECT_EQ(run.state.CommandLineMode, 1);
    EXPECT_EQ(run.result.inputs, std::vector<std::string>({"a.pict", "b.pict", "c/", "d.pct"}));
    // Words with an option make a run too; words alone (a desktop opening files) do not.
    Scanned words = Scan({"x.pict", "-c", "png"});
    EXPECT_EQ(words.state.CommandLineMode, 1);
    EXPECT_EQ(words.result.inputs, std::vector<std::string>({"x.pict"}));
    Scanned alone = Scan({"x.pict", "y.pict"});
    EXPECT_EQ(alone.state.CommandLineMode, 0);
    // Plain words with no option start no run and are returned as ignored.
    EXPECT_EQ(alone.result.ignored, std::vector<std::string>({"x.pict", "y.pict"}));
}

TEST(Help, UsageLinesNameTheProgramAndExampleFormats) {
    // The display name drops the folders and a ".exe" ending.
    EXPECT_EQ(ProgramDisplayName("/usr/bin/conv.exe"), "conv");
    EXPECT_EQ(ProgramDisplayName("./tessaro"), "tessaro");
    const std::vector<std::string> lines = HelpLines("conv");
    // The help has 50 lines, and the name passed in appears in the usage and example lines.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[1], "Usage: conv -i <filename> [options]");
    EXPECT_EQ(lines[3], "  conv -i example.pic");
    EXPECT_EQ(lines[8], "  conv -i /tmp/ -o /tmp/converted -c bmp --jpg-quality=95");
    EXPECT_EQ(lines[37], "  -v, --version             Display version information and exit");
    // After the options: every output format, and where every option is described.
    const std::vector<std::string> tail(lines.begin() + 44, lines.end());
    // The tail lists the 23 image formats in catalogue order, then svg and pdf, wrapped over two
    // lines.
    EXPECT_EQ(tail, std::vector<std::string>({
                        "Output formats (-c, in any letter case; jpeg, jpe and tif also):",
                        " ",
                        "  bmp dds exr gif hdr ico j2k jng jp2 jpg jxr pbm pcx pfm pgm png ppm psd "
                        "tga",
                        "  tiff wbmp webp xpm svg pdf",
                        " ",
                        "Every option and its values: man tessaro",
                    }));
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
    // Gamma is printed with two decimals, and NaN is printed as "NaN".
    EXPECT_EQ(FormatGamma(1.0f), "1.00");
    EXPECT_EQ(FormatGamma(9.99f), "9.99");
    EXPECT_EQ(FormatGamma(0.125f), "0.12");  // halfway rounds to even
    EXPECT_EQ(FormatGamma(NAN), "NaN");
}

}  // namespace
}  // namespace tessaro
