// Conversion runs of the tessaro program on pictures made at test time, with the console
// output compared line by line.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pict_writer.h"
#include "test_support.h"

// The process environment, copied below for posix_spawn with TMPDIR replaced.
extern char** environ;

namespace tessaro {
namespace {

using test::CommandResult;
using test::TempFolder;
using Lines = std::vector<std::string>;
using test::SplitLines;

// Runs the program with `args` after its own path, in `folder` when given; an empty `folder` is
// passed on to test::RunIn as it is.
CommandResult Tessaro(const Lines& args, const std::string& folder = {}) {
    Lines argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunIn(folder, argv);
}

// Concatenates the parts in the order given, for building expected console output piece by piece.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The lines every run without -q prints first; the last entry is a line holding one space.
const Lines kBanner = {"Tessaro 2.4", "Copyright (c) 2024 Brunhalt", TESSARO_TEST_SITE_URL, " "};

// The report lines of a run with every step off and the given format lines.
Lines Report(const std::string& input, const std::string& output, const std::string& ext,
             const Lines& formatLines) {
    // Input, output and target extension come first, then the format's own lines, then the steps
    // at their defaults. Tests that change a step compare report lines through ReportOf instead.
    return Join({{"Input: " + input, "Output: " + output, "Conversion: " + ext},
                 formatLines,
                 {"Flip Horizontal: 0", "Flip Vertical: 0", "Greyscale: 0", "Frame: none",
                  "Watermark: none", "Filename Mask: %filename%.%ext%", "File Timestamp: current",
                  "Keep Subfolders: 1"}});
}

// The format lines of BMP, which is the conversion used when no -c is given.
const Lines kBmpLines = {"BMP BPP: 0", "BMP Compression: none", "BMP Color Table: auto"};

// The three debug lines for one file; an empty `output` stands for a file that failed, which gets
// the error line in place of the saving line.
Lines Trace(const std::string& input, const std::string& format, const std::string& output) {
    return {"Processing: " + input, "File Format: " + format,
            output.empty() ? "[ERROR] Unable to convert the file!" : "[OK] Saving As: " + output};
}

// PICT has no magic number at a fixed place, so the signature test does not name it.
const char kPictFormat[] = "[ERROR] UNRECOGNIZED";
// Same text as kPictFormat, so a good and a junk file print the same File Format line; the two
// names only keep the expectations readable.
const char kJunkFormat[] = "[ERROR] UNRECOGNIZED";

// Three inputs a, b, c in a folder; `bad` lists the ones holding no picture.
struct FolderRun {
    TempFolder in;
    TempFolder out;
    // Makes a.pict, b.pict and c.pict from the three sources in order. Each letter present in
    // `bad` gets a text file instead; for example, "b" leaves a and c as pictures.
    explicit FolderRun(const std::string& bad) {
        const char* sources[] = {"rose:", "logo:", "wizard:"};
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".pict";
            if (bad.find(name[0]) != std::string::npos) {
                test::WriteFile(in / name, "this is not a picture\n");
            } else {
                test::MakePict(sources[i], in / name, {"-resize", "64x64"});
            }
        }
    }
};

TEST(Conversion, FolderOfThreeFiles) {
    // Status lines go to standard output (and not under quiet); the failed files with their
    // reasons and "Conversion stopped" go to standard error, also under quiet.
    const struct {
        // The letters of the inputs that hold no picture.
        const char* bad;
        // The closing status lines on standard output; empty when nothing converted.
        Lines outcome;
        // Whether "Conversion stopped" closes standard error, which happens only when every file
        // failed.
        bool stopped;
        int exitCode;
    } cases[] = {
        {"", {"Conversion complete", "Files converted: 3 of 3"}, false, 0},
        {"b", {"Conversion complete", "Files converted: 2 of 3"}, false, 2},
        {"abc", {}, true, 2},
    };
    for (const auto& c : cases) {
        // Every failure below is tagged with the case's failing letters.
        SCOPED_TRACE(std::string("failing: ") + c.bad);
        FolderRun run(c.bad);
        Lines errors;
        const std::string bad = c.bad;
        if (!bad.empty()) {
            // Expected standard error: the count of failed files, then each path indented by two
            // spaces with its reason. For "b" that is two lines.
            errors.push_back("Files not converted: " + std::to_string(bad.size()));
            for (char name : bad) {
                errors.push_back("  " + run.in / (std::string(1, name) + ".pict") +
                                 ": not a PICT picture");
            }
        }
        if (c.stopped) {
            errors.push_back("Conversion stopped");
        }

        // No -c is given, so outputs are BMP files named after their inputs.
        const CommandResult plain = Tessaro({"-i", run.in.Path(), "-o", run.out.Path()});
        EXPECT_EQ(SplitLines(plain.out),
                  Join({kBanner,
                        {"Preparing...", "Importing...", "Import complete, new files added: 3",
                         "Converting..."},
                        c.outcome}));
        EXPECT_EQ(SplitLines(plain.err), errors);
        EXPECT_EQ(plain.exitCode, c.exitCode);
        for (char name : std::string("abc")) {
            const std::string output = run.out / (std::string(1, name) + ".bmp");
            const bool good = bad.find(name) == std::string::npos;
            EXPECT_EQ(test::Exists(output), good) << output;
            if (good) {
                // rfind with position 0 tests a prefix, so any identify format name starting with
                // "BMP" passes.
                EXPECT_EQ(test::Identify(output, "%m").rfind("BMP", 0), 0u);
            }
        }

        // -q silences standard output completely, yet the error lines stay the same.
        const CommandResult quiet = Tessaro({"-q", "-i", run.in.Path(), "-o", run.out.Path()});
        EXPECT_EQ(SplitLines(quiet.out), Lines{});
        EXPECT_EQ(SplitLines(quiet.err), errors);
        EXPECT_EQ(quiet.exitCode, c.exitCode);

        Lines trace;
        for (char name : std::string("abc")) {
            const std::string file = std::string(1, name);
            const bool good = bad.find(name) == std::string::npos;
            // Trace lines go in a, b, c order whatever fails, and a failed file gets the error
            // line instead of a saving line.
            trace = Join({trace, Trace(run.in / (file + ".pict"), good ? kPictFormat : kJunkFormat,
                                       good ? run.out / (file + ".bmp") : "")});
        }
        const Lines report = Report(run.in.Path(), run.out.Path(), "bmp", kBmpLines);
        const CommandResult debug = Tessaro({"-i", run.in.Path(), "-o", run.out.Path(), "-d"});
        EXPECT_EQ(SplitLines(debug.out),
                  Join({kBanner,
                        {"Preparing..."},
                        report,
                        {"Importing...", "Import complete, new files added: 3", "Converting..."},
                        trace,
                        c.outcome}));
        EXPECT_EQ(SplitLines(debug.err), errors);
        EXPECT_EQ(debug.exitCode, c.exitCode);
        const CommandResult quietDebug =
            Tessaro({"-i", run.in.Path(), "-o", run.out.Path(), "-d", "-q"});
        // Under -q together with -d, standard output still carries the report and the per-file
        // trace but neither the banner nor the status lines.
        EXPECT_EQ(SplitLines(quietDebug.out), Join({report, trace}));
        EXPECT_EQ(quietDebug.exitCode, c.exitCode);
    }
}

TEST(Conversion, DebugReportOfAPngRun) {
    TempFolder in;
    test::MakePict("rose:", in / "rose.pict");
    const std::string input = in / "rose.pict";
    // No -o is given, so the output lands beside the input and the report's Output line names the
    // input's folder. The upper-case option name is accepted, and its value is reported in lower
    // case.
    const CommandResult r = Tessaro({"-i", input, "-c", "png", "--PNG-COMPRESSION=ZLIB6", "-d"});
    EXPECT_EQ(SplitLines(r.out),
              Join({kBanner,
                    {"Preparing..."},
                    Report(input, in.Path(), "png",
                           {"PNG BPP: 0", "PNG Compression: zlib6", "PNG Interlaced: 0"}),
                    {"Importing...", "Import complete, new files added: 1", "Converting..."},
                    Trace(input, kPictFormat, in / "rose.png"),
                    {"Conversion complete", "Files converted: 1 of 1"}}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    // The rose built into ImageMagick is 70 by 46 pixels, so the size has to come through
    // unchanged.
    EXPECT_EQ(test::Identify(in / "rose.png", "%m %w %h"), "PNG 70 46");
}

// A transfer mode the decoder does not know is drawn as copy, and the debug trace says so
// before the file's saving line, from one worker and from several.
TEST(Conversion, DebugTraceNotesWhatWasDrawnOtherwise) {
    TempFolder in;
    // A 2 by 2 picture that sets a foreground colour and passes the value 25 after opcode 0x08.
    // The expected note line ties that number to the transfer mode.
    const std::string picture = test::PictWriter(2, {0, 0, 2, 2})
                                    .ForeColour({0xFFFF, 0, 0})
                                    .Op(0x08)
                                    .U16(25)
                                    .Op(0x31)
                                    .Rect({0, 0, 2, 2})
                                    .Finish();
    test::WriteFile(in / "a.pict", picture);
    test::WriteFile(in / "b.pict", picture);
    // The note must come out the same with one worker and with two.
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
        TempFolder out;
        const CommandResult r =
            Tessaro({"-q", "-d", "-i", in.Path(), "-o", out.Path(), "-c", "png", jobs});
        EXPECT_EQ(r.exitCode, 0) << jobs;
        const Lines lines = SplitLines(r.out);
        for (const char* name : {"a", "b"}) {
            // The note has to be the line just before its own file's saving line, so with two
            // workers each file's lines must stay together.
            const auto saving = std::find(lines.begin(), lines.end(),
                                          "[OK] Saving As: " + out / (std::string(name) + ".png"));
            ASSERT_NE(saving, lines.end()) << jobs << ' ' << name;
            ASSERT_NE(saving, lines.begin());
            EXPECT_EQ(*std::prev(saving), "[NOTE] transfer mode 25 drawn as copy") << jobs;
        }
    }
}

TEST(Conversion, VectorPictureWithTextConverts) {
    // Skipped unless the corpus of sample pictures is at hand.
    TESSARO_REQUIRE_CORPUS();
    // Shapes in several colours and a word drawn in a pattern of colours: the native decoder
    // draws them all, text included (ImageMagick would leave one blank colour).
    TempFolder out;
    const CommandResult r = Tessaro(
        {"-q", "-i", test::CorpusDir() + "/valid/tm-7.pict", "-o", out.Path(), "-c", "png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::Identify(out / "tm-7.png", "%w %h"), "500 300");
    // "%k" is the number of unique colours. The "0" prefix turns an empty answer into 0 rather
    // than making std::stoi throw, and more than 10 colours means the patterned text was drawn.
    EXPECT_GT(std::stoi("0" + test::Identify(out / "tm-7.png", "%k")), 10);
}

// The report lines of a quiet debug run over an empty folder, whose standard error holds the
// two lines of a run that found nothing.
Lines ReportOf(const Lines& options) {
    // An empty folder makes the program stop after printing its report, so only the options'
    // effect on the report is seen.
    TempFolder empty;
    Lines args = {"-q", "-d", "-i", empty.Path()};
    args.insert(args.end(), options.begin(), options.end());
    const CommandResult r = Tessaro(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(SplitLines(r.err),
              Lines({"Conversion stopped",
                     "No input file(s) found. Please, add valid file(s) and try again!"}));
    Lines lines = SplitLines(r.out);
    // Without -o the output folder equals the input folder. The first two lines are checked and
    // dropped, so callers compare from the Conversion line on.
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() >= 3) {
        EXPECT_EQ(lines[0], "Input: " + empty.Path());
        EXPECT_EQ(lines[1], "Output: " + empty.Path());
        lines = Lines(lines.begin() + 2, lines.end());
    }
    return lines;
}

TEST(Conversion, ValuesReachTheReportAndTheOutput) {
    TempFolder in;
    test::MakePict("rose:", in / "rose.pict");
    // "$50" is hexadecimal: quality 80, and the JPEG is written with it.
    const CommandResult r =
        Tessaro({"-q", "-d", "-i", in / "rose.pict", "-c", "jpg", "--jpg-quality=$50",
                 "--resize-algorithm=Box", "--width=35", "--height=23"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Lines lines = SplitLines(r.out);
    // Each line is searched for anywhere in the report, so the test does not depend on their
    // order.
    for (const char* line : {"JPG Quality: 80", "Width: 35 pixels", "Height: 23 pixels",
                             "Image Resize Algorithm: box"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // "%Q" is the JPEG quality stored in the file, which shows that the parsed value reached the
    // encoder.
    EXPECT_EQ(test::Identify(in / "rose.jpg", "%Q %w %h"), "80 35 23");

    // A profile takes effect at its place among the options.
    const std::string profile = in / "web.ini";
    // The profile is an INI file whose [CLI] section holds options in the same spelling as the
    // command line.
    test::WriteFile(profile, "[CLI]\n--jpg-quality = 20\n--dither = bayer8\n");
    const Lines profileFirst = SplitLines(Tessaro({"-q", "-d", "-i", in / "rose.pict", "-c", "jpg",
                                                   "--profile=" + profile, "--jpg-quality=50"})
                                              .out);
    // The option given after the profile wins over it, and the profile's value wins when the
    // profile comes last; the fifth report line is the quality line in both runs.
    EXPECT_EQ(profileFirst[4], "JPG Quality: 50");
    const Lines profileLast = SplitLines(Tessaro({"-q", "-d", "-i", in / "rose.pict", "-c", "jpg",
                                                  "--jpg-quality=50", "--profile=" + profile})
                                             .out);
    EXPECT_EQ(profileLast[4], "JPG Quality: 20");
    EXPECT_NE(
        std::find(profileLast.begin(), profileLast.end(), "Image Dithering Algorithm: bayer8"),
        profileLast.end());
}

TEST(Conversion, ReportLinesOfTheSteps) {
    TempFolder files;
    // The watermark image must exist as a file for its path to appear in the report.
    ASSERT_EQ(test::Run({"convert", "logo:", "-resize", "20x20", files / "logo.png"}).exitCode, 0);
    // Number prefixes are shown here: "$20" is hexadecimal and becomes a height of 32, and "%1000"
    // is binary and becomes a frame opacity of 8. --wm-text gives way to --wm-image, and the mask
    // is reported exactly as given.
    EXPECT_EQ(ReportOf({"--rotation=90",
                        "--rotation-type=ADVANCED",
                        "--rotation-back-color=ff0000",
                        "--width=50",
                        "--width-unit=percent",
                        "--height=$20",
                        "--resize-type=AllImages",
                        "--gamma=9.99",
                        "--invert",
                        "--threshold=128",
                        "--dither=Bayer16",
                        "--fr-solid-top=3",
                        "--fr-solid-left-color=123456",
                        "--fr-solid-opacity=%1000",
                        "--wm-text=ignored",
                        "--wm-image=" + files / "logo.png",
                        "--wm-image-position=topcenter",
                        "--wm-image-x-offset=-4",
                        "--file-timestamp=custom",
                        "--file-timestamp-custom=-1",
                        "--no-subfolders",
                        "--filename-mask=%n%_%FILENAME%.%ext%"}),
              Lines({"Conversion: bmp",
                     "BMP BPP: 0",
                     "BMP Compression: none",
                     "BMP Color Table: auto",
                     "Image Rotation Type: advanced",
                     "Image Rotation: 90",
                     "Image Rotation Back Color: ff0000",
                     "Width: 50 percent",
                     "Height: 32 pixels",
                     "Keep Aspect Ratio: 0",
                     "Image Resize Type: allimages",
                     "Image Resize Algorithm: bicubic",
                     "Flip Horizontal: 0",
                     "Flip Vertical: 0",
                     "Brightness: 0",
                     "Contrast: 0",
                     "Gamma: 9.99",
                     "Invert: 1",
                     "Greyscale: 0",
                     "Image Threshold: 128",
                     "Image Dithering Algorithm: bayer16",
                     "Frame: solid",
                     "Frame left: 0",
                     "Frame right: 0",
                     "Frame top: 3",
                     "Frame bottom: 0",
                     "Frame left color: 123456",
                     "Frame right color: 000000",
                     "Frame top color: 000000",
                     "Frame bottom color: 000000",
                     "Frame opacity: 8",
                     "Watermark: image",
                     "Watermark image: " + files / "logo.png",
                     "Watermark greyscale: 0",
                     "Watermark opacity: 255",
                     "Watermark boundary: image",
                     "Watermark position: topcenter",
                     "Watermark offset (x/y): -4/10",
                     "Watermark rotation: 0",
                     "Watermark size/mode: fixed",
                     "Filename Mask: %n%_%FILENAME%.%ext%",
                     "File Timestamp: custom",
                     "Custom Timestamp: -1",
                     "Keep Subfolders: 0"}));

    // With a text watermark, the unset font size, colour, position and offsets show their
    // defaults: 14, FFFFFF, bottomright and 10/10.
    const Lines text = ReportOf({"-c", "tiff", "--tiff-compression=lzw", "--tiff-bpp=24",
                                 "--wm-text=Hello %filename%", "--wm-font=DejaVu Sans",
                                 "--wm-font-style=bold", "--wm-text-antialiasing",
                                 "--wm-back-opacity=128", "--flip-vertical", "--greyscale"});
    EXPECT_EQ(text, Lines({"Conversion: tiff",
                           "TIFF BPP: 24",
                           "TIFF Compression: lzw",
                           "TIFF Color Mode: rgb",
                           "Flip Horizontal: 0",
                           "Flip Vertical: 1",
                           "Greyscale: 1",
                           "Frame: none",
                           "Watermark: text",
                           "Watermark text: Hello %filename%",
                           "Watermark font: DejaVu Sans",
                           "Watermark font size: 14",
                           "Watermark font leading: 0",
                           "Watermark font color: FFFFFF",
                           "Watermark font style: bold",
                           "Watermark font effect: none",
                           "Watermark text antialiasing: 1",
                           "Watermark text alignment: left",
                           "Watermark text padding: 0",
                           "Watermark text opacity: 255",
                           "Watermark background color: 000000",
                           "Watermark background opacity: 128",
                           "Watermark boundary: image",
                           "Watermark position: bottomright",
                           "Watermark offset (x/y): 10/10",
                           "Watermark rotation: 0",
                           "Watermark size/mode: fixed",
                           "Filename Mask: %filename%.%ext%",
                           "File Timestamp: current",
                           "Keep Subfolders: 1"}));
}

TEST(Conversion, AWatermarkFontThatCannotBeOpenedStopsTheRun) {
    TempFolder in;
    // The font is checked before any file is imported: nothing goes to standard output even
    // without -o, and the single error line appears under -q.
    const CommandResult r =
        Tessaro({"-q", "-i", in.Path(), "--wm-text=hello", "--wm-font=No Such Font Family At All"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: Invalid watermark font: No Such Font Family At All (no such font here)\n");
}

TEST(Conversion, ListFileRun) {
    TempFolder in;
    TempFolder out;
    std::filesystem::create_directories(in / "folder/deeper");
    test::MakePict("rose:", in / "one.pict");
    test::MakePict("logo:", in / "folder/two.PCT", {"-resize", "40x40"});
    test::MakePict("wizard:", in / "folder/deeper/three.pic", {"-resize", "40x40"});
    test::WriteFile(in / "ignored.jpg", "not converted");
    // The list has a UTF-8 byte order mark, spaces around an entry, CRLF line ends, a blank line,
    // a path that does not exist, a folder, a .jpg and one.pict a second time. Only three files
    // are queued: the duplicate and the .jpg drop out, and the folder gives two.PCT and three.pic.
    test::WriteFile(in / "list.lst", "\xef\xbb\xbf  " + in / "one.pict" + "  \r\n\r\n" +
                                         in / "missing.pict" + "\r\n" + in / "folder" + "\n" +
                                         in / "ignored.jpg" + "\n" + in / "one.pict" + "\n");
    // The list file is read as a list because of its .lst extension.
    const CommandResult r = Tessaro({"-i", in / "list.lst", "-o", out.Path(), "-c", "tga"});
    EXPECT_EQ(SplitLines(r.out),
              Join({kBanner,
                    {"Preparing...", "Importing...", "Import complete, new files added: 3",
                     "Converting...", "Conversion complete", "Files converted: 3 of 3"}}));
    // An entry naming nothing is reported, once.
    EXPECT_EQ(SplitLines(r.err), Lines({"Warning: list entry not found: " + in / "missing.pict"}));
    EXPECT_EQ(r.exitCode, 0);
    // A list gives no input root, so every output lands in the output folder itself.
    for (const char* name : {"one.tga", "two.tga", "three.tga"}) {
        // identify is asked for the format alone, so each output must exist and be a TGA file.
        EXPECT_EQ(test::Identify(out / name, "%m"), "TGA") << name;
    }

    // Another extension is one input file, not a list, and is not accepted.
    test::WriteFile(in / "list.csv", in / "one.pict" + "\n");
    // The .csv file is taken as one input file of a type that is not converted, so nothing is
    // added and the run stops with exit code 1.
    const CommandResult csv = Tessaro({"-i", in / "list.csv", "-o", out.Path()});
    EXPECT_EQ(
        SplitLines(csv.out),
        Join({kBanner, {"Preparing...", "Importing...", "Import complete, new files added: 0"}}));
    EXPECT_EQ(SplitLines(csv.err),
              Lines({"Conversion stopped",
                     "No input file(s) found. Please, add valid file(s) and try again!"}));
    EXPECT_EQ(csv.exitCode, 1);
}

TEST(Conversion, FolderRunKeepsSubfolders) {
    TempFolder in;
    TempFolder out;
    std::filesystem::create_directories(in / "a/b");
    test::MakePict("rose:", in / "a/b/x.pict");
    test::MakePict("rose:", in / "top.pic");
    // A folder run without --no-subfolders mirrors the input tree below the output folder.
    const CommandResult r = Tessaro({"-q", "-i", in.Path(), "-o", out.Path(), "-c", "png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(test::Exists(out / "a/b/x.png"));
    EXPECT_TRUE(test::Exists(out / "top.png"));
    // --no-subfolders writes x.png and top.png straight into out/a, which already holds the b
    // subfolder from the first run.
    const CommandResult flat =
        Tessaro({"-q", "-i", in.Path(), "-o", out / "a", "-c", "png", "--no-subfolders"});
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_TRUE(test::Exists(out / "a/x.png"));
}

TEST(Conversion, AwkwardFileNamesReachTheConverterWhole) {
    TempFolder in;
    // A leading dash, brackets, double and single quotes, "%d" and non-ASCII bytes all in one
    // name; each would break a converter that reparses or splits the path.
    const std::string name =
        "-my [1] \"quoted\" it's %d p\xc3\xaf"
        "cture \xc3\xbc";
    // Made under a plain name: ImageMagick itself would read "%d" as a frame number.
    test::MakePict("rose:", in / "plain.pict");
    std::filesystem::rename(in / "plain.pict", in / (name + ".pict"));
    const CommandResult r = Tessaro({"-q", "-d", "-i", in / (name + ".pict"), "-c", "png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Lines lines = SplitLines(r.out);
    ASSERT_GE(lines.size(), 3u);
    // A single-file debug run ends with its three trace lines, so the third line from the end is
    // the Processing line.
    EXPECT_EQ(lines[lines.size() - 3], "Processing: " + in / (name + ".pict"));
    EXPECT_EQ(lines.back(), "[OK] Saving As: " + in / (name + ".png"));
    // A copy under a plain name lets identify read the output without taking "%d" as a frame
    // number.
    std::filesystem::copy_file(in / (name + ".png"), in / "plain.png");
    EXPECT_EQ(test::Identify(in / "plain.png", "%m %w %h"), "PNG 70 46");

    // The same file found by a folder scan, written elsewhere under the mask.
    TempFolder out;
    const CommandResult scan = Tessaro({"-q", "-i", in.Path(), "-o", out.Path(), "-c", "gif",
                                        "--filename-mask=Copy of %filename%.%ext%"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    // The expected name has the mask's literal text in lower case, while the file's own name keeps
    // its case.
    EXPECT_TRUE(test::Exists(out / ("copy of " + name + ".gif")));
}

TEST(Conversion, RelativePathsAndTheUsersOwnFiles) {
    TempFolder work;
    std::filesystem::create_directories(work / "pictures.d");
    std::filesystem::create_directories(work / "out");
    test::MakePict("rose:", work / "x.pict");
    test::MakePict("rose:", work / "pictures.d/y.pict");
    // The user's own x.tga beside x.pict must survive the run untouched.
    test::WriteFile(work / "x.tga", "the user's own file");

    // The relative input is resolved against the working folder given to the run, and with no -o
    // the output goes beside it.
    const CommandResult bare = Tessaro({"-q", "-i", "x.pict", "-c", "png"}, work.Path());
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(test::ReadFile(work / "x.tga"), "the user's own file");
    EXPECT_EQ(test::Identify(work / "x.png", "%m"), "PNG");  // beside the input

    // A folder is a folder even with a "." in its name; relative folders start from here.
    const CommandResult folder =
        Tessaro({"-q", "-d", "-i", "./pictures.d", "-o", "out", "-c", "png"}, work.Path());
    EXPECT_EQ(folder.exitCode, 0) << folder.err;
    // The saving line shows the absolute path, which proves the relative output folder was
    // resolved.
    EXPECT_EQ(SplitLines(folder.out).back(), "[OK] Saving As: " + work / "out/y.png");
    const CommandResult up =
        Tessaro({"-q", "-i", "../x.pict", "-o", "..", "-c", "jpg"}, work / "out");
    EXPECT_EQ(up.exitCode, 0) << up.err;
    EXPECT_TRUE(test::Exists(work / "x.jpg"));
}

TEST(Conversion, ASingleFileOfAnotherTypeIsNotQueued) {
    TempFolder in;
    test::WriteFile(in / "photo.jpg", "some bytes");
    test::MakePict("rose:", in / "ROSE.PIC");
    // A single file whose extension is not one the program reads is not queued, so the run stops
    // with exit code 1.
    const CommandResult jpg = Tessaro({"-q", "-i", in / "photo.jpg"});
    EXPECT_EQ(jpg.out, "");
    EXPECT_EQ(SplitLines(jpg.err),
              Lines({"Conversion stopped",
                     "No input file(s) found. Please, add valid file(s) and try again!"}));
    EXPECT_EQ(jpg.exitCode, 1);
    // An upper-case .PIC extension is accepted, and the output keeps the base name's case with a
    // lower-case extension.
    const CommandResult upper = Tessaro({"-q", "-i", in / "ROSE.PIC"});
    EXPECT_EQ(upper.out, "");
    EXPECT_EQ(upper.exitCode, 0);
    EXPECT_TRUE(test::Exists(in / "ROSE.bmp"));
}

TEST(Conversion, AnInterruptedRunLeavesNoScratchFolder) {
    TempFolder in;
    TempFolder out;
    TempFolder scratchBase;
    // The picture is tripled in size and copied to eleven more names, twelve files in all, so the
    // run lasts long enough to be interrupted mid-way.
    test::MakePict("wizard:", in / "w00.pict", {"-resize", "300%"});
    for (int i = 1; i < 12; ++i) {
        std::filesystem::copy_file(in / "w00.pict", in / ("w" + std::to_string(i + 10) + ".pict"));
    }
    // The run's scratch folders are made below TMPDIR.
    std::vector<std::string> environment = {"TMPDIR=" + scratchBase.Path()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string(*variable).rfind("TMPDIR=", 0) != 0) {
            environment.push_back(*variable);
        }
    }
    // The pointers refer into `environment` and `args`, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = {TESSARO_EXECUTABLE, "-q", "-i", in.Path(), "-o",
                                     out.Path(),         "-c", "png"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn runs the program as it is, with no shell, no file actions and the environment
    // built above.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);

    // Once the run has made its scratch folder, end it as a terminal's interrupt would.
    bool made = false;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child runs, so polling every 10 ms stops as soon as
    // a scratch folder appears or the child has exited.
    while (!made && waitpid(pid, &status, WNOHANG) == 0) {
        made = !std::filesystem::is_empty(scratchBase.Path());
        if (!made) {
            usleep(10000);
        }
    }
    // The signal is sent only while a scratch folder exists. If the child ended first, its own
    // clean-up is what the final check judges.
    if (made) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    // Whether ended by SIGTERM or by finishing, the program must leave the TMPDIR folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(scratchBase.Path()));
}

// Every --jobs value gives what one job gives: the same console lines in the same order, the
// same exit code and the same output files, byte for byte, numbered and watermarked by %n%
// with failing files among them. Bad values stop the run before it starts.
TEST(Conversion, JobsChangeNothingButTheSpeed) {
    TempFolder in;
    // The empty entries mark b and e as junk: eight inputs, six of them pictures.
    const char* sources[] = {"rose:",           "",      "logo:",           "wizard:", "",
                             "xc:green[30x20]", "rose:", "gradient:[50x40]"};
    for (size_t i = 0; i < std::size(sources); ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".pict";
        if (*sources[i] == '\0') {
            test::WriteFile(in / name, "no picture\n");
        } else {
            test::MakePict(sources[i], in / name, {"-resize", "64x64"});
        }
    }
    struct Run {
        CommandResult result;
        std::map<std::string, std::string> files;
    };
    const auto convert = [&](const std::string& jobs) {
        TempFolder out;
        Run run;
        // -d adds the per-file trace to the comparison, and "%n%" in both the mask and the
        // watermark puts each file's number into its name and into its pixels.
        run.result = Tessaro({"-i", in.Path(), "-o", out.Path(), "-c", "png", "-d",
                              "--filename-mask=%filename%-%n%.%ext%", "--wm-text=No. %n%",
                              "--jobs=" + jobs});
        for (const auto& item : std::filesystem::directory_iterator(out.Path())) {
            run.files[item.path().filename().string()] = test::ReadFile(item.path());
        }
        // Every occurrence of this run's temporary output path becomes "OUT/", so runs into
        // different folders print the same text.
        size_t at = 0;
        while ((at = run.result.out.find(out.Path(), at)) != std::string::npos) {
            run.result.out.replace(at, out.Path().size(), "OUT/");
        }
        return run;
    };
    const Run one = convert("1");
    EXPECT_EQ(one.result.exitCode, 2);
    EXPECT_EQ(one.files.size(), 6u);
    // %n% counts converted files only, with five digits: a, c, d, f, g and h get 1 to 6, which is
    // why the eighth input is h-00006.
    EXPECT_EQ(one.files.count("h-00006.png"), 1u);
    // 16 jobs is more than the eight inputs, so some workers get nothing to do.
    for (const std::string jobs : {"3", "16"}) {
        SCOPED_TRACE("--jobs=" + jobs);
        const Run many = convert(jobs);
        EXPECT_EQ(many.result.exitCode, one.result.exitCode);
        EXPECT_EQ(SplitLines(many.result.out), SplitLines(one.result.out));
        EXPECT_EQ(many.result.err, one.result.err);
        EXPECT_TRUE(many.files == one.files) << "outputs differ";
    }
    // Into a folder that already holds the outputs: renaming and skipping are decided in queue
    // order too.
    for (const char* existing : {"rename", "skip"}) {
        const auto again = [&](const std::string& jobs) {
            TempFolder out;
            for (const auto& [name, bytes] : one.files) {
                test::WriteFile(out / name, bytes);
            }
            // With " (2)" already taken, renaming a-00001.png has to go on to " (3)"; under skip
            // no such file is made.
            test::WriteFile(out / "a-00001 (2).png", "taken");
            Run run;
            run.result = Tessaro({"-i", in.Path(), "-o", out.Path(), "-c", "png", "-d",
                                  "--filename-mask=%filename%-%n%.%ext%", "--wm-text=No. %n%",
                                  std::string("--existing=") + existing, "--jobs=" + jobs});
            for (const auto& item : std::filesystem::directory_iterator(out.Path())) {
                run.files[item.path().filename().string()] = test::ReadFile(item.path());
            }
            // The output path is replaced on both streams, since messages about existing files may
            // name it on standard error.
            for (std::string* text : {&run.result.out, &run.result.err}) {
                size_t at = 0;
                while ((at = text->find(out.Path(), at)) != std::string::npos) {
                    text->replace(at, out.Path().size(), "OUT/");
                }
            }
            return run;
        };
        SCOPED_TRACE(existing);
        const Run serial = again("1");
        const Run parallel = again("4");
        EXPECT_EQ(parallel.result.exitCode, serial.result.exitCode);
        EXPECT_EQ(SplitLines(parallel.result.out), SplitLines(serial.result.out));
        EXPECT_EQ(parallel.result.err, serial.result.err);
        EXPECT_TRUE(parallel.files == serial.files) << "outputs differ";
        EXPECT_EQ(serial.files.count("a-00001 (3).png"), std::string(existing) == "rename");
    }
    // Zero, a count above the accepted range, a word and an empty value each stop the run with
    // exit code 1 before any file is read.
    for (const char* bad : {"0", "65", "two", ""}) {
        const CommandResult r = Tessaro({"-i", in.Path(), std::string("--jobs=") + bad});
        EXPECT_EQ(r.exitCode, 1) << bad;
        EXPECT_NE(r.err.find("Invalid jobs value"), std::string::npos) << bad;
    }
}

// Outputs of several jobs are made in a private folder and renamed into place; an output
// subfolder on another file system, where renaming cannot reach, gets its files all the same,
// byte for byte those of one job, and nothing of the private folder is left. The subfolder is
// a tmpfs in a mount namespace only a child process sees; skipped where none can be made.
TEST(Conversion, JobsWriteIntoASubfolderOnAnotherFileSystem) {
    TempFolder in;
    test::MakePict("rose:", in / "a.pict");
    std::filesystem::create_directories(in / "sub");
    test::MakePict("logo:", in / "sub/b.pict", {"-resize", "50%"});
    test::MakePict("wizard:", in / "sub/c.pict", {"-resize", "50%"});
    TempFolder serial;
    // The output of one job is the reference that the parallel child run must match byte for byte.
    ASSERT_EQ(
        Tessaro({"-q", "-i", in.Path(), "-o", serial.Path(), "-c", "png", "--jobs=1"}).exitCode, 0);
    TempFolder out;
    // out/sub is made before the fork so that it exists as the mount point in the child's
    // namespace.
    std::filesystem::create_directories(out / "sub");
    // Only the child changes its mount namespace, so the parent and the test runner never see the
    // tmpfs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Making / recursively private keeps the tmpfs mount from spreading back to the parent's
        // namespace.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (out / "sub").c_str(), "tmpfs", 0, "size=16m") != 0) {
            // 77 tells the parent that no namespace or mount could be made, and the parent then
            // skips the test.
            _exit(77);
        }
        const CommandResult r =
            Tessaro({"-q", "-i", in.Path(), "-o", out.Path(), "-c", "png", "--jobs=3"});
        if (r.exitCode != 0 || !r.err.empty()) {
            _exit(10);
        }
        for (const char* name : {"a.png", "sub/b.png", "sub/c.png"}) {
            if (test::ReadFile(out / name) != test::ReadFile(serial / name) ||
                test::ReadFile(out / name).empty()) {
                _exit(11);
            }
        }
        // a.png and sub; b.png and c.png.
        for (const std::string folder : {out.Path(), out / "sub"}) {
            if (std::distance(std::filesystem::directory_iterator(folder),
                              std::filesystem::directory_iterator()) != 2) {
                _exit(12);
            }
        }
        // _exit ends the child without running atexit handlers or static destructors, so it
        // touches none of the test framework's shared state; the tmpfs goes away with the child's
        // namespace.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A skip is reported only when the child could not set up its file system; every other nonzero
    // status counts as a failure.
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no file system can be mounted here (needs a mount namespace)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: exit code or errors, 11: an output differs from one job's, 12: files left over";
}

}  // namespace
}  // namespace tessaro
