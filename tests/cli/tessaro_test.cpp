// The tessaro program as a user runs it: real files, real output, compared line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::CommandResult;
using test::TempFolder;

// Splits text at each newline. A final newline adds no empty entry, but blank lines inside are
// kept. Example: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs tessaro with `args` in `folder` (the test's current folder when empty).
CommandResult Tessaro(const std::vector<std::string>& args, const std::string& folder = {}) {
    std::vector<std::string> argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    // RunIn runs the command in folder, with args after the program path unchanged.
    return test::RunIn(folder, argv);
}

// Runs tessaro with no display at all, as on a server: a start that opens the window must end
// with a message instead.
CommandResult TessaroWithoutDisplay(const std::vector<std::string>& args) {
    // A lock folder of its own: a window open elsewhere on this machine must not count.
    const TempFolder runtime;
    // env unsets every display variable and points XDG_RUNTIME_DIR at the temporary folder, which
    // lasts until the run returns.
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "WAYLAND_DISPLAY",
                                     "-u",
                                     "QT_QPA_PLATFORM",
                                     "XDG_RUNTIME_DIR=" + runtime.Path(),
                                     TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv);
}

// The exact message each start that needs a window gives when no display is set.
const std::string kNoDisplay =
    "Error: No display to show a window on (DISPLAY is not set; run under an X server or "
    "xvfb-run)\n";

// The four lines that open standard output on a run without -q; the last is a single space.
const std::vector<std::string> kBanner = {"Tessaro 2.4", "Copyright (c) 2024 Brunhalt",
                                          TESSARO_TEST_SITE_URL, " "};

TEST(TessaroProgram, HelpAndVersion) {
    const std::vector<std::string> help = HelpLines("tessaro");
    // Help is recognised in any letter case and wins over the -i that follows. Its output must
    // match HelpLines line for line.
    for (const char* option : {"-h", "-?", "--help", "-H", "--HeLp"}) {
        const CommandResult r = Tessaro({option, "-i", "/tmp/"});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_EQ(Lines(r.out), help) << option;
        EXPECT_EQ(r.err, "") << option;
    }
    // Version prints only the version and a newline.
    for (const char* option : {"-v", "--version", "-V"}) {
        const CommandResult r = Tessaro({option});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "2.4\n");
        EXPECT_EQ(r.err, "");
    }
    // Only the first parameter is an action; later it is a fault. A start that names no
    // input opens the window, which needs a display; so do file names alone (as a desktop
    // passes the files it opens with the program).
    const struct {
        std::vector<std::string> args;
        std::string err;
    } windowStarts[] = {
        {{"-q", "-v"}, "Error: -v is taken only as the first parameter\n"},
        {{}, kNoDisplay},
        {{"/tmp/a.pict", "/tmp/b.pict"}, kNoDisplay},
    };
    // Each start runs with no display. -v after another parameter fails with its own message,
    // while no arguments or bare file names reach the display check.
    for (const auto& start : windowStarts) {
        const CommandResult r = TessaroWithoutDisplay(start.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, start.err);
    }
}

TEST(TessaroProgram, ScanErrorsEndWithOneErrorLine) {
    // A missing value, or a next parameter that is itself an option, counts as a wrong number of
    // parameters. So does an empty value after = on the command line, unlike an empty value in a
    // profile.
    const std::vector<std::vector<std::string>> faults = {
        {"--jpg-quality"},           {"-i"}, {"-i", "-o", "/tmp/"}, {"--input", "-o", "/tmp/"},
        {"-i", "/tmp/", "--width="},
    };
    for (const auto& args : faults) {
        const CommandResult r = Tessaro(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "Error: Incorrect number of parameters\n") << args[0];
    }
    // A profile that cannot be read stops the run with nothing on standard output.
    const CommandResult profile = Tessaro({"-i", "/tmp/", "--profile=/no/such/file.ini"});
    EXPECT_EQ(profile.exitCode, 1);
    EXPECT_EQ(profile.out, "");
    EXPECT_EQ(profile.err, "Error: Invalid profile file: /no/such/file.ini (no such file)\n");
    // An option that is not one of ours converts nothing: it names the nearest one.
    TempFolder in;
    test::MakePict("rose:", in / "rose.pict");
    // --widht is not an option, so the run stops, names --width, and leaves the rose unconverted.
    const CommandResult typo = Tessaro({"-i", in.Path(), "--widht=100", "--height=100"});
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_EQ(typo.out, "");
    EXPECT_EQ(typo.err, "Error: Unknown option --widht; did you mean --width?\n");
    EXPECT_FALSE(test::Exists(in / "rose.bmp"));
}

TEST(TessaroProgram, EachCheckStopsTheRunWithItsMessage) {
    TempFolder in;
    test::MakePict("rose:", in / "rose.pict");
    test::WriteFile(in / "empty.pict", "");
    const std::string folder = in.Path();
    // The list that follows every rejected conversion type.
    const std::string formats =
        " (valid: bmp, dds, exr, gif, hdr, ico, j2k, jng, jp2, jpg, jxr, pbm, pcx, pfm, pgm, png, "
        "ppm, psd, tga, tiff, wbmp, webp, xpm, svg, pdf; any letter case; jpeg, jpe, tif also)";
    // In each message @ stands for the input folder. The cases show that a value that is not a
    // number is reported as 0 and NaN shows as nan. An output path that is a file is shown with a
    // slash added, and a file that converts as input can still be refused as a watermark.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-i", folder + "missing.pict"}, "Invalid input file: @missing.pict (no such file)"},
        {{"-i", folder + "empty.pict"}, "Invalid input file: @empty.pict (empty file)"},
        {{"-i", folder + "missing.d"}, "Invalid input file: @missing.d (no such file)"},
        {{"-i", folder + "rose.pict", "-i", folder + "missing.pict"},
         "Invalid input file: @missing.pict (no such file)"},
        {{"-i", folder + "missing/"}, "Invalid input folder: @missing/ (no such folder)"},
        {{"-i", folder, "-o", folder + "missing/"},
         "Invalid output folder: @missing/ (no such folder; it is not created)"},
        {{"-i", folder + "rose.pict", "-o", folder + "rose.pict"},
         "Invalid output folder: @rose.pict/ (not a folder)"},
        {{"-i", folder + "rose.pict", "/tmp/"},
         "Inputs in different folders need an output folder (-o PATH)"},
        {{"-i", folder, "-c", "jpg2"}, "Invalid conversion type: jpg2" + formats},
        {{"-i", folder, "-c", "PICT"}, "Invalid conversion type: PICT" + formats},
        {{"-i", folder, "--bmp-bpp=7"},
         "Invalid bmp-bpp value: 7 (allowed 0 for automatic, 1, 4, 8, 16, 24, 32)"},
        {{"-i", folder, "-c", "psd", "--psd-bpp=24"},
         "Invalid psd-bpp value: 24 (allowed 0 for automatic, 32)"},
        {{"-i", folder, "-c", "JPEG", "--jpg-quality=0"},
         "Invalid jpg-quality value: 0 (allowed 1..100)"},
        {{"-i", folder, "-c", "jpg", "--jpg-quality=abc"},
         "Invalid jpg-quality value: 0 (allowed 1..100)"},
        {{"-i", folder, "-c", "webp", "--webp-quality=101"},
         "Invalid webp-quality value: 101 (allowed 1..100)"},
        {{"-i", folder, "--width=100"},
         "Invalid height value: 0 (resizing needs a width and a height, neither of them 0)"},
        {{"-i", folder, "--height=5", "--width=abc"},
         "Invalid width value: 0 (resizing needs a width and a height, neither of them 0)"},
        {{"-i", folder, "--brightness=101"}, "Invalid brightness value: 101 (allowed -100..100)"},
        {{"-i", folder, "--contrast", "-101"}, "Invalid contrast value: -101 (allowed -100..100)"},
        {{"-i", folder, "--gamma=10"}, "Invalid gamma value: 10 (allowed 0.01..9.99)"},
        {{"-i", folder, "--gamma=NaN"}, "Invalid gamma value: nan (allowed 0.01..9.99)"},
        {{"-i", folder, "--gamma=0.001"}, "Invalid gamma value: 0.001 (allowed 0.01..9.99)"},
        {{"-i", folder, "--vector-scale=9"}, "Invalid vector-scale value: 9 (allowed 0.01..8)"},
        {{"-i", folder, "--vector-scale=0"}, "Invalid vector-scale value: 0 (allowed 0.01..8)"},
        {{"-i", folder, "--wm-image=" + folder + "missing.png"},
         "Invalid watermark image: @missing.png (no such file)"},
        {{"-i", folder, "--wm-image=" + folder + "empty.pict"},
         "Invalid watermark image: @empty.pict (empty file)"},
        {{"-i", folder, "--wm-image=" + folder}, "Invalid watermark image: @ (a folder)"},
        // A file that holds no picture the watermark can draw stops the run as well.
        {{"-i", folder, "--wm-image=" + folder + "rose.pict"},
         "Invalid watermark image: @rose.pict (not a picture it can read)"},
        {{"-i", folder, "--report=" + folder + "missing/report.jsonl"},
         "Invalid report file: @missing/report.jsonl (no such folder)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // -q keeps standard output empty, so only the error line is compared.
        args.push_back("-q");
        const CommandResult r = Tessaro(args);
        // Every case has at least two arguments, so args[2] exists for the trace.
        SCOPED_TRACE(args[1] + " " + args[2]);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        std::string message = c.message;
        // Replaces each @ with the folder, then searches past the inserted text so an @ inside the
        // folder path is not replaced again.
        for (size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at)) {
            message.replace(at, 1, folder);
            at += folder.size();
        }
        EXPECT_EQ(r.err, "Error: " + message + "\n");
    }
    // None of the failing runs wrote an output file.
    EXPECT_FALSE(test::Exists(folder + "rose.bmp"));
    // Without quiet the banner and "Preparing..." come first, on standard output.
    const CommandResult loud = Tessaro({"-i", folder, "-c", "jpg2"});
    std::vector<std::string> expected = kBanner;
    expected.push_back("Preparing...");
    EXPECT_EQ(Lines(loud.out), expected);
    EXPECT_EQ(loud.err, "Error: Invalid conversion type: jpg2" + formats + "\n");
}

TEST(TessaroProgram, PauseWaitsOnlyAtATerminalAndPromptsOnlyAfterARun) {
    // Standard input is a pipe here, so neither run may wait for a key.
    const CommandResult scanFault = Tessaro({"-p", "--jpg-quality"});
    EXPECT_EQ(scanFault.exitCode, 1);
    EXPECT_EQ(scanFault.out, "");
    EXPECT_EQ(scanFault.err, "Error: Incorrect number of parameters\n");
    // A fault found during the run prints the prompt but does not wait, since standard input is
    // not a terminal.
    const CommandResult runFault = Tessaro({"-i", "/no/such/file.pict", "-q", "--pause"});
    EXPECT_EQ(runFault.exitCode, 1);
    EXPECT_EQ(runFault.out, "Press any key to exit.\n");
    EXPECT_EQ(runFault.err, "Error: Invalid input file: /no/such/file.pict (no such file)\n");
}

// Runs tessaro with `args` under `env` and the given environment changes ("-u NAME" unsets).
CommandResult TessaroWithEnvironment(const std::vector<std::string>& environment,
                                     const std::vector<std::string>& args) {
    // A lock folder of its own: a window open elsewhere on this machine must not count.
    const TempFolder runtime;
    // Environment changes go to env first, then the run's own XDG_RUNTIME_DIR, then the program
    // and its args.
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back("XDG_RUNTIME_DIR=" + runtime.Path());
    argv.push_back(TESSARO_EXECUTABLE);
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv);
}

// True when some whole line of text equals line exactly.
bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text)) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

TEST(TessaroProgram, WindowModesWithoutADisplaySaySoAndStop) {
    // Each window mode is tried twice. First every display variable is unset. Then DISPLAY names a
    // display that does not answer and XAUTHORITY points nowhere.
    for (const char* option : {"-T", "-u", "-U"}) {
        const CommandResult r = TessaroWithEnvironment(
            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"}, {option, "/tmp"});
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "Error: No display to show a window on (DISPLAY is not set; run under an X "
                  "server or xvfb-run)\n");
        // A display that does not answer is no display either (Qt would abort).
        const CommandResult dead = TessaroWithEnvironment(
            {"-u", "QT_QPA_PLATFORM", "DISPLAY=:987", "XAUTHORITY=/nonexistent"}, {option});
        EXPECT_EQ(dead.exitCode, 1) << option;
        EXPECT_EQ(dead.out, "");
        // The message names the display that could not be reached.
        EXPECT_EQ(dead.err, "Error: Cannot connect to the display :987\n");
    }
}

TEST(TessaroProgram, ScreenshotModeWritesNothingForAMissingFolder) {
    TempFolder temp;
    const std::string missing = temp / "missing";
    // The offscreen platform lets the window start without a display, so the screenshot mode
    // reaches its folder check.
    const CommandResult r = TessaroWithEnvironment(
        {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + temp.Path()}, {"-t", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // The error is matched as one whole line among whatever else the offscreen start writes to
    // standard error.
    EXPECT_TRUE(HasLine(r.err, "Error: The folder for the screenshots does not exist: " + missing))
        << r.err;
    // The missing folder is not created, and no screenshot file appears in it.
    EXPECT_FALSE(test::Exists(missing));
    EXPECT_FALSE(test::Exists(missing + "/vorlent1.jpg"));
}

}  // namespace
}  // namespace tessaro
