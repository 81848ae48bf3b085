#include "engine/run/pipeline.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/settings.h"
#include "engine/decode/pict_header.h"
#include "engine/image.h"
#include "platform/paths.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::Exists;
using test::TempFolder;

// A folder standing in for the program's own: a `convert` running `convertScript` and, unless
// `loaderScript` is given, the real fallback loader.
std::string MakeProgramFolder(const TempFolder& folder, const std::string& convertScript,
                              const std::string& loaderScript = "") {
    const auto writeScript = [&](const std::string& name, const std::string& body) {
        test::WriteFile(folder / name, "#!/bin/sh\n" + body + "\n");
        chmod((folder / name).c_str(), 0755);
    };
    writeScript("convert", convertScript);
    if (loaderScript.empty()) {
        std::filesystem::create_symlink(TESSARO_PICTLOAD_PATH, folder / "tessaro-pictload");
    } else {
        writeScript("tessaro-pictload", loaderScript);
    }
    return folder.Path();
}

// A version 2 PICT of 32-bit pixels (DirectBitsRect, PackBits rows), red in its top half and
// blue in its bottom half. Written by hand, as ImageMagick's size limits keep it from writing
// pictures as tall as the ones this is used for.
std::string TwoColourPict(int width, int height) {
    std::string bytes(kPictFileHeaderSize, '\0');
    const auto put16 = [&](int value) {
        bytes += static_cast<char>((value >> 8) & 0xFF);
        bytes += static_cast<char>(value & 0xFF);
    };
    const auto put32 = [&](uint32_t value) {
        put16(static_cast<int>(value >> 16));
        put16(static_cast<int>(value & 0xFFFF));
    };
    const auto rect = [&] {
        for (int value : {0, 0, height, width}) {
            put16(value);
        }
    };
    put16(0);           // picture size: unused
    rect();             // frame
    put32(0x001102FF);  // version 2
    put16(0x0C00);      // header opcode: extended version 2, 72 dpi
    put16(0xFFFE);
    put16(0);
    put32(0x480000);
    put32(0x480000);
    rect();
    put32(0);
    put16(0x0001);  // clip region: the frame
    put16(10);
    rect();
    put16(0x009A);  // DirectBitsRect
    put32(0xFF);
    put16(0x8000 | (4 * width));
    rect();
    for (int value : {0, 4}) {  // pixmap version, pack type 4 (component planes, PackBits)
        put16(value);
    }
    for (uint32_t value : {0u, 0x480000u, 0x480000u}) {  // pack size, resolution
        put32(value);
    }
    for (int value : {16, 32, 3, 8}) {  // direct pixels of 32 bits, three 8-bit components
        put16(value);
    }
    for (int i = 0; i < 3; ++i) {  // plane bytes, colour table, reserved
        put32(0);
    }
    rect();    // source
    rect();    // destination
    put16(0);  // copy mode
    const auto run = [](std::string& row, unsigned char value, int count) {
        for (; count > 0; count -= 128) {
            const int n = std::min(count, 128);
            row += static_cast<char>(n == 1 ? 0 : 257 - n);
            row += static_cast<char>(value);
        }
    };
    for (int y = 0; y < height; ++y) {
        const bool top = y < height / 2;
        std::string row;
        run(row, top ? 0xFF : 0x00, width);  // red plane
        run(row, 0x00, width);               // green plane
        run(row, top ? 0x00 : 0xFF, width);  // blue plane
        if (4 * width > 250) {
            put16(static_cast<int>(row.size()));
        } else {
            bytes += static_cast<char>(row.size());
        }
        bytes += row;
    }
    if (bytes.size() % 2 != 0) {
        bytes += '\0';
    }
    put16(0x00FF);
    return bytes;
}

// Rewrites the version 2 PICT file at `path` (as ImageMagick writes them: version and header
// opcodes right after the frame) with a frameSameRect opcode in front of its drawing. That
// opcode has no data and repeats a rectangle the picture never gave; ImageMagick and FreeImage
// skip it, but the native decoder leaves such a picture to the external decoders, whose road
// these tests follow.
void HandOn(const std::string& path) {
    constexpr size_t kAfterHeaderOp = kPictFileHeaderSize + 10 + 4 + 26;
    std::string bytes = test::ReadFile(path);
    ASSERT_GT(bytes.size(), kAfterHeaderOp);
    ASSERT_EQ(bytes.substr(kAfterHeaderOp - 26, 2), std::string("\x0C\x00", 2)) << path;
    bytes.insert(kAfterHeaderOp, std::string("\x00\x38", 2));
    test::WriteFile(path, bytes);
}

// A PICT file that the native decoder hands on, made by ImageMagick from `source`.
void MakeHandedOnPict(const std::string& source, const std::string& path,
                      const std::vector<std::string>& extra = {}) {
    test::MakePict(source, path, extra);
    HandOn(path);
}

// Colour of a pixel of a picture file, counted from the top, as FreeImage reads it.
RGBQUAD PixelFromTop(const std::string& path, int x, int y) {
    const Bitmap loaded(FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
    // Outputs of few colours may be palette files.
    const Bitmap image(loaded ? FreeImage_ConvertTo32Bits(loaded.get()) : nullptr);
    RGBQUAD colour{};
    if (image) {
        FreeImage_GetPixelColor(image.get(), static_cast<unsigned>(x),
                                static_cast<unsigned>(Height(image) - 1 - y), &colour);
    }
    return colour;
}

class PipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ApplyDefaults(settings_, true);
        settings_.FilenameMask = "%filename%.%ext%";
        settings_.KeepSubfolders = 0;
        state_.ProgramFolder = FolderOf(TESSARO_PICTLOAD_PATH);
        state_.ScratchFolder = scratch_.Path();
        state_.OutputFolder = out_.Path();
        UseOutput("png", FIF_PNG);
        state_.AutoBpp = 1;
        state_.FileCounter = 1;
        state_.RandomNumber = 1;
    }

    void TearDown() override {
        // Whatever happened, no intermediate file is left behind.
        EXPECT_TRUE(std::filesystem::is_empty(scratch_.Path()));
    }

    void UseOutput(const std::string& ext, FREE_IMAGE_FORMAT format) {
        state_.OutputExt = ext;
        state_.FormatId = format;
    }

    bool Convert(const std::string& input) {
        state_.CurrentFile = input;
        return ConvertFile(state_, settings_);
    }

    // The output equals ImageMagick's own decode of `reference`, pixel for pixel.
    void ExpectSameAsImageMagick(const std::string& reference) {
        // Checked under a plain name: the output's own may hold characters ImageMagick reads as
        // syntax.
        const std::string copy = check_ / "output.png";
        std::filesystem::copy_file(state_.OutputPath, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(test::Identify(copy, "%w %h"), test::Identify("PICT:" + reference, "%w %h"));
        EXPECT_EQ(test::DifferentPixels(copy, "PICT:" + reference), 0) << state_.OutputPath;
    }

    TempFolder in_, out_, scratch_, check_, programs_;
    RunState state_;
    ConverterSettings settings_;
};

TEST_F(PipelineTest, OutputMatchesImageMagickDecode) {
    const std::vector<std::vector<std::string>> sources = {
        {"rose:"},
        {"logo:"},
        {"granite:"},
        {"gradient:red-blue", "-resize", "40x30!"},
        {"pattern:gray50", "-resize", "33x17!", "-monochrome"},
    };
    for (const auto& source : sources) {
        const std::string input = in_ / "picture.pict";
        test::MakePict(source[0], input, {source.begin() + 1, source.end()});
        ASSERT_TRUE(Convert(input)) << source[0];
        EXPECT_EQ(state_.OutputPath, out_ / "picture.png");
        ExpectSameAsImageMagick(input);
    }
}

TEST_F(PipelineTest, TopRowStaysOnTopWhicheverDecoderRuns) {
    const std::string native = in_ / "redtop.pict";
    test::MakePict("xc:red[6x4]", native, {"xc:blue[6x4]", "-append"});
    const std::string handedOn = in_ / "redtop-handed-on.pict";
    MakeHandedOnPict("xc:red[6x4]", handedOn, {"xc:blue[6x4]", "-append"});
    const char* decoders[] = {"native", "converter", "fallback loader"};
    for (const char* decoder : decoders) {
        if (std::string(decoder) == "fallback loader") {
            state_.ProgramFolder = MakeProgramFolder(programs_, "exit 1");
        }
        const std::string& input = std::string(decoder) == "native" ? native : handedOn;
        ASSERT_TRUE(Convert(input)) << decoder;
        EXPECT_EQ(test::Identify(state_.OutputPath,
                                 "%[fx:p{0,0}.r],%[fx:p{0,0}.b] %[fx:p{5,7}.r],%[fx:p{5,7}.b]"),
                  "1,0 0,1")
            << decoder;
    }
}

TEST_F(PipelineTest, NativeDecoderDrawsFirstInProcess) {
    // Neither external decoder may run for a picture the native decoder draws.
    const std::string marker = programs_ / "ran";
    state_.ProgramFolder =
        MakeProgramFolder(programs_, "touch '" + marker + "'", "touch '" + marker + "'");
    const std::string input = in_ / "rose.pict";
    test::MakePict("rose:", input);
    ASSERT_TRUE(Convert(input));
    EXPECT_FALSE(Exists(marker));
    // Later steps see the input's own path; no intermediate file was made.
    EXPECT_EQ(state_.CurrentFile, input);
    ExpectSameAsImageMagick(input);

    // A picture the native decoder hands on reaches the external converter.
    const std::string handedOn = in_ / "handed-on.pict";
    MakeHandedOnPict("rose:", handedOn);
    EXPECT_FALSE(Convert(handedOn));  // the stand-in converter makes nothing
    EXPECT_TRUE(Exists(marker));
}

TEST_F(PipelineTest, ResolutionOfThePictureIsKept) {
    TESSARO_REQUIRE_CORPUS();
    // A picture of 1419 x 1001 pixels at 300 dpi.
    ASSERT_TRUE(Convert(test::CorpusDir() + "valid/tm-MARBLES.PCT"));
    EXPECT_EQ(test::Identify(state_.OutputPath, "%w %h"), "1419 1001");
    EXPECT_EQ(test::Identify(state_.OutputPath, "%[fx:round(resolution.x*2.54)]"), "300");
}

TEST_F(PipelineTest, FallbackLoaderTakesOverFromAFailingConverter) {
    const std::string input = in_ / "rose.pict";
    MakeHandedOnPict("rose:", input);
    test::Run({"/usr/bin/convert", "xc:black[70x46]", "TGA:" + (programs_ / "decoy.tga")});
    const std::string leaveDecoy =
        "for last; do :; done\ncp '" + (programs_ / "decoy.tga") + "' \"${last#TGA:}\"\nexit 1";
    struct Case {
        const char* name;
        std::string convertScript;
    };
    const Case cases[] = {
        {"converter fails", "exit 1"},
        {"converter hangs", "sleep 30"},
        // A converter reporting failure may still leave a (blank) picture: it is not used.
        {"converter fails after writing", leaveDecoy},
    };
    state_.ExternalTimeLimit = std::chrono::milliseconds(300);
    for (const Case& c : cases) {
        TempFolder programs;
        state_.ProgramFolder = MakeProgramFolder(programs, c.convertScript);
        ASSERT_TRUE(Convert(input)) << c.name;
        ExpectSameAsImageMagick(input);
    }
}

TEST_F(PipelineTest, LoaderThatCrashesOrHangsFailsOnlyThatFile) {
    const std::string input = in_ / "rose.pict";
    MakeHandedOnPict("rose:", input);
    state_.ExternalTimeLimit = std::chrono::milliseconds(300);
    for (const char* loader : {"kill -SEGV $$", "sleep 30"}) {
        TempFolder programs;
        state_.ProgramFolder = MakeProgramFolder(programs, "exit 1", loader);
        EXPECT_FALSE(Convert(input)) << loader;
    }
    state_.ProgramFolder = FolderOf(TESSARO_PICTLOAD_PATH);
    EXPECT_TRUE(Convert(input));
}

TEST_F(PipelineTest, DataThatIsNoPictFailsWithoutRunningADecoder) {
    const std::string marker = programs_ / "ran";
    state_.ProgramFolder =
        MakeProgramFolder(programs_, "touch '" + marker + "'", "touch '" + marker + "'");
    const std::string png = check_ / "real.png";
    test::Run({"/usr/bin/convert", "rose:", png});
    const std::pair<const char*, std::string> junk[] = {
        {"empty.pict", ""},
        {"words.pict", "Not a picture, only words, but long enough to be read as one."},
        {"ones.pct", std::string(700, '\xFF')},
        {"header-only.pic", std::string(512, '\0')},
        {"renamed.pict", test::ReadFile(png)},
    };
    for (const auto& [name, bytes] : junk) {
        test::WriteFile(in_ / name, bytes);
        EXPECT_FALSE(Convert(in_ / name)) << name;
    }
    EXPECT_FALSE(Convert(in_ / "missing.pict"));
    EXPECT_FALSE(Convert(in_.Path()));
    EXPECT_FALSE(Exists(marker));
}

TEST_F(PipelineTest, PictureWithoutFileHeaderConverts) {
    const std::string full = in_ / "full.pict";
    test::MakePict("rose:", full);
    const std::string handedOn = in_ / "handed-on.pict";
    MakeHandedOnPict("rose:", handedOn);
    const char* decoders[] = {"native", "converter", "fallback loader"};
    for (const char* decoder : decoders) {
        if (std::string(decoder) == "fallback loader") {
            state_.ProgramFolder = MakeProgramFolder(programs_, "exit 1");
        }
        const std::string bare = in_ / "bare.pict";
        const std::string& source = std::string(decoder) == "native" ? full : handedOn;
        test::WriteFile(bare, test::ReadFile(source).substr(512));
        ASSERT_TRUE(Convert(bare)) << decoder;
        EXPECT_EQ(state_.OutputPath, out_ / "bare.png");
        ExpectSameAsImageMagick(full);
    }
}

TEST_F(PipelineTest, CutOffPictureIsNotTakenForAWholeOne) {
    const std::string full = in_ / "full.pict";
    test::MakePict("rose:", full);
    const std::string cut = in_ / "cut.pict";
    const std::string bytes = test::ReadFile(full);
    test::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(Convert(cut));
    // The same for a picture the native decoder hands on: the fallback loader alone would
    // hand back the rows it got.
    const std::string handedOn = in_ / "handed-on.pict";
    MakeHandedOnPict("rose:", handedOn);
    const std::string handedOnBytes = test::ReadFile(handedOn);
    test::WriteFile(cut, handedOnBytes.substr(0, handedOnBytes.size() / 2));
    EXPECT_FALSE(Convert(cut));
    state_.ProgramFolder = MakeProgramFolder(programs_, "exit 1");
    EXPECT_FALSE(Convert(cut));
}

TEST_F(PipelineTest, PictureBeyondImageMagickLimitsConverts) {
    // Debian's ImageMagick policy refuses pictures taller or wider than 16000 pixels; the
    // native decoder draws them, and the fallback loader takes those handed on.
    for (const bool handedOn : {false, true}) {
        const std::string input = in_ / "tall.pict";
        test::WriteFile(input, TwoColourPict(8, 16400));
        if (handedOn) {
            HandOn(input);
        }
        ASSERT_TRUE(Convert(input)) << "handed on " << handedOn;
        EXPECT_EQ(state_.OutputWidth, 8);
        EXPECT_EQ(state_.OutputHeight, 16400);
        const RGBQUAD top = PixelFromTop(state_.OutputPath, 0, 0);
        const RGBQUAD bottom = PixelFromTop(state_.OutputPath, 7, 16399);
        EXPECT_EQ(top.rgbRed, 255);
        EXPECT_EQ(top.rgbBlue, 0);
        EXPECT_EQ(bottom.rgbRed, 0);
        EXPECT_EQ(bottom.rgbBlue, 255);
    }
}

TEST_F(PipelineTest, AnyFileNameReachesTheDecoderAsOneFile) {
    // A picture the native decoder hands on, so the names reach the external decoders.
    const std::string reference = in_ / "reference.pict";
    MakeHandedOnPict("rose:", reference);
    // Beside the file "star*.pct": a pattern-matching decoder would take this one instead.
    MakeHandedOnPict("logo:", in_ / "starX.pct");
    const std::pair<const char*, const char*> names[] = {
        {"-leading dash.pict", "-leading dash.png"},
        {"@list.pict", "@list.png"},
        {"brackets [1].pict", "brackets [1].png"},
        {"frame[0]", "frame[0].png"},
        {"100%d per cent.pict", "100%d per cent.png"},
        {"quo'te\" mark.pct", "quo'te\" mark.png"},
        {"Ünïcödé ß.PICT", "Ünïcödé ß.png"},
        {"star*.pct", "star*.png"},
        {"a.b.pic", "a.b.png"},
    };
    for (const auto& [name, output] : names) {
        std::filesystem::copy_file(reference, in_ / name);
        ASSERT_TRUE(Convert(in_ / name)) << name;
        EXPECT_EQ(state_.OutputPath, out_ / output);
        EXPECT_EQ(FolderOf(state_.TempPath), out_.Path());
        // Later steps see the intermediate Targa, whose base name is the input's.
        EXPECT_EQ(FileNameOf(state_.CurrentFile),
                  std::filesystem::path(output).replace_extension(".tga").string());
        ExpectSameAsImageMagick(reference);
    }
}

TEST_F(PipelineTest, UsersTargaBesideTheInputSurvives) {
    MakeHandedOnPict("rose:", in_ / "x.pict");
    test::WriteFile(in_ / "x.tga", "the user's own file");
    state_.OutputFolder = in_.Path();
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(in_.Path());
    const bool converted = Convert(in_ / "x.pict");
    std::filesystem::current_path(here);
    ASSERT_TRUE(converted);
    EXPECT_EQ(test::ReadFile(in_ / "x.tga"), "the user's own file");
    EXPECT_TRUE(Exists(in_ / "x.png"));
}

TEST_F(PipelineTest, IconsAreCappedAt128Pixels) {
    UseOutput("ico", FIF_ICO);
    test::MakePict("rose:", in_ / "large.pict", {"-resize", "300x200!"});
    ASSERT_TRUE(Convert(in_ / "large.pict"));
    EXPECT_EQ(state_.OutputWidth, 128);
    EXPECT_EQ(state_.OutputHeight, 128);
    EXPECT_EQ(test::Identify(state_.OutputPath, "%w %h"), "128 128");

    // A smaller picture keeps its size (whether the icon writer takes that size is its own
    // business).
    test::MakePict("rose:", in_ / "small.pict", {"-resize", "100x40!"});
    Convert(in_ / "small.pict");
    EXPECT_EQ(state_.OutputWidth, 100);
    EXPECT_EQ(state_.OutputHeight, 40);
}

TEST_F(PipelineTest, CorpusSampleConverts) {
    TESSARO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        const char* reference;  // decoded by ImageMagick for the pixel check; "" for none
        const char* size;
        const char* colours;  // number of distinct colours, when checked
    };
    const Case cases[] = {
        {"valid/psharp-rgb24.pict", "valid/psharp-rgb24.pict", "127 64", nullptr},
        // Version 1, 1 bit: black on white (ImageMagick makes it all black).
        {"valid/psharp-pal1.pict", "", "127 64", "2"},
        {"valid/qdv-UltraPaint.pict", "valid/qdv-UltraPaint.pict", "540 720", nullptr},
        {"valid/noheader-psharp-pal8.pct", "valid/psharp-pal8.pct", "127 64", nullptr},
        // ImageMagick cannot decode these.
        {"valid/tm-food.pct", "", "146 194", nullptr},
        {"valid/exiftool-PICT.pict", "", "8 8", nullptr},
        // Nor these, and neither can the fallback loader: QuickTime-compressed pixels.
        {"valid/tm-qt_png.pict", "", "500 662", nullptr},
        {"valid/qdv-Telefunken_Cinepak_8.pict", "", "200 150", nullptr},
        // Nor these: vector drawing, which ImageMagick leaves blank. Black, white and yellow
        // shapes; concentric frames in black on white.
        {"valid/qdv-radio.pict", "", "173 146", "3"},
        {"valid/tm-8.pict", "", "300 300", "2"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Convert(test::CorpusDir() + c.file)) << c.file;
        EXPECT_EQ(test::Identify(state_.OutputPath, "%w %h"), c.size) << c.file;
        if (c.reference[0] != '\0') {
            ExpectSameAsImageMagick(test::CorpusDir() + c.reference);
        }
        if (c.colours != nullptr) {
            EXPECT_EQ(test::Identify(state_.OutputPath, "%k"), c.colours) << c.file;
        }
    }
}

TEST_F(PipelineTest, MalformedCorpusNeverEndsTheRun) {
    TESSARO_REQUIRE_CORPUS();
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() + "malformed")) {
        const std::string name = entry.path().filename().string();
        const bool converted = Convert(entry.path().string());
        // Cut-off files are refused, not converted into part of a picture.
        if (name.rfind("trunc-", 0) == 0 && name != "trunc-psharp-rgb32-noend.pict") {
            EXPECT_FALSE(converted) << name;
        }
        // A refused file says why, for the debug trace.
        EXPECT_EQ(state_.FailureReason.empty(), converted) << name << ": " << state_.FailureReason;
    }
}

}  // namespace
}  // namespace tessaro
