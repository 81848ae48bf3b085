// SVG and PDF outputs, checked against the program's own pixels through independent readers:
// rsvg-convert for SVG, poppler's pdftoppm, pdftotext and pdfimages for PDF, xmllint for the
// SVG's XML. And --vector-scale: vector pictures drawn into pixels at a multiple of their
// resolution.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/image.h"
#include "engine/run/pipeline.h"
#include "gui_fixture.h"
#include "platform/paths.h"
#include "test_support.h"
#include "vector/vector_file.h"

namespace tessaro {
namespace {

using test::TempFolder;

// The largest mean absolute difference (grey levels, 0 to 1, at half size) allowed between our
// PNG of a picture and its SVG or PDF rendered back at the same size. The renderings differ in
// anti-aliasing (QuickDraw draws hard edges, the renderers smooth them) and in how glyphs are
// rasterised; a shape missing, misplaced or wrongly coloured moves the measure well past it.
constexpr double kMaxMeanDifference = 0.05;

Bitmap LoadPng(const std::string& path) { return Bitmap(FreeImage_Load(FIF_PNG, path.c_str(), 0)); }

// The picture in grey levels 0..1, averaged over 2 x 2 blocks, rows top first.
std::vector<double> HalfSizeGrey(const Bitmap& image, int& width, int& height) {
    Bitmap rgb(FreeImage_ConvertTo24Bits(image.get()));
    const int w = static_cast<int>(FreeImage_GetWidth(rgb.get()));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb.get()));
    width = w / 2;
    height = h / 2;
    std::vector<double> grey(static_cast<size_t>(width) * height);
    for (int y = 0; y < height * 2; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb.get(), h - 1 - y);
        for (int x = 0; x < width * 2; ++x) {
            const BYTE* p = row + 3 * x;
            grey[static_cast<size_t>(y / 2) * width + x / 2] +=
                (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]) / 255.0 / 4.0;
        }
    }
    return grey;
}

// Mean absolute difference of two pictures of one size (see kMaxMeanDifference); 1 when the
// sizes differ or either cannot be read.
double MeanDifference(const std::string& a, const std::string& b) {
    const Bitmap first = LoadPng(a);
    const Bitmap second = LoadPng(b);
    if (!first || !second || Width(first) != Width(second) || Height(first) != Height(second)) {
        return 1.0;
    }
    int w = 0;
    int h = 0;
    const std::vector<double> x = HalfSizeGrey(first, w, h);
    const std::vector<double> y = HalfSizeGrey(second, w, h);
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += std::abs(x[i] - y[i]);
    }
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

class VectorOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Text is drawn into pixels through Qt's GUI module.
        test::RequireGuiApplication();
        ApplyDefaults(settings_, true);
        settings_.FilenameMask = "%filename%.%ext%";
        settings_.KeepSubfolders = 0;
        state_.ProgramFolder = FolderOf(TESSARO_PICTLOAD_PATH);
        state_.ScratchFolder = scratch_.Path();
        state_.OutputFolder = out_.Path();
        state_.AutoBpp = 1;
        state_.FileCounter = 1;
        state_.RandomNumber = 1;
    }

    // Converts `input` to `ext`; the output's path, "" when it failed.
    std::string Convert(const std::string& input, const std::string& ext) {
        state_.OutputExt = ext;
        state_.FormatId = 0;
        state_.CurrentFile = input;
        state_.OutputBpp = 0;
        if (!ConvertFile(state_, settings_)) {
            ADD_FAILURE() << input << " to " << ext << ": " << state_.FailureReason;
            return {};
        }
        return state_.OutputPath;
    }

    static std::string Stem(const std::string& path) {
        return std::filesystem::path(path).stem().string();
    }

    TempFolder out_, scratch_, work_;
    RunState state_;
    ConverterSettings settings_;
};

// The corpus files that draw lines, shapes or text.
std::vector<std::string> VectorCorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() + "valid")) {
        const std::string bytes = test::ReadFile(entry.path().string());
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size());
        if (vector::IsVectorPicture(data)) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(VectorOutputTest, EveryVectorPictureRendersBackLikeItsPixels) {
    TESSARO_REQUIRE_CORPUS();
    const std::vector<std::string> files = VectorCorpusFiles();
    ASSERT_GE(files.size(), 25u) << "the corpus holds some thirty vector pictures";
    for (const std::string& file : files) {
        const std::string stem = Stem(file);
        const std::string png = Convert(file, "png");
        const std::string svg = Convert(file, "svg");
        const std::string pdf = Convert(file, "pdf");
        if (png.empty() || svg.empty() || pdf.empty()) {
            continue;
        }
        EXPECT_EQ(test::Run({"xmllint", "--noout", svg}).exitCode, 0) << stem;
        const std::string size = test::Identify(png, "%w %h");
        const std::string width = size.substr(0, size.find(' '));
        const std::string height = size.substr(size.find(' ') + 1);
        const std::string fromSvg = work_ / (stem + "-svg.png");
        ASSERT_EQ(test::Run({"rsvg-convert", "-w", width, "-h", height, "-b", "white", "-o",
                             fromSvg, svg})
                      .exitCode,
                  0)
            << stem;
        ASSERT_EQ(test::Run({"pdftoppm", "-png", "-singlefile", "-scale-to-x", width, "-scale-to-y",
                             height, pdf, work_ / (stem + "-pdf")})
                      .exitCode,
                  0)
            << stem;
        const double svgDifference = MeanDifference(png, fromSvg);
        const double pdfDifference = MeanDifference(png, work_ / (stem + "-pdf.png"));
        EXPECT_LT(svgDifference, kMaxMeanDifference) << stem << " as SVG";
        EXPECT_LT(pdfDifference, kMaxMeanDifference) << stem << " as PDF";
        std::printf("%-36s %5s x %-5s svg %.4f pdf %.4f\n", stem.c_str(), width.c_str(),
                    height.c_str(), svgDifference, pdfDifference);
    }
}

// PDF text is text; an SVG keeps each line's words in a <text> element where it lies.
TEST_F(VectorOutputTest, TextStaysSearchableText) {
    TESSARO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"valid/tm-demo.pict", {"Java QuickDraw Features", "Polygons", "Lausanne"}},
        {"valid/tm-6.pict", {"Inverted", "Hilited"}},
    };
    for (const Case& c : cases) {
        const std::string pdf = Convert(test::CorpusDir() + c.file, "pdf");
        const std::string svg = Convert(test::CorpusDir() + c.file, "svg");
        const test::CommandResult text = test::Run({"pdftotext", pdf, "-"});
        ASSERT_EQ(text.exitCode, 0) << c.file;
        // The SVG draws glyph outlines and keeps the words in <text> elements over them.
        const std::string svgFile = test::ReadFile(svg);
        const size_t layer = svgFile.find("<text ");
        ASSERT_NE(layer, std::string::npos) << c.file;
        const std::string svgText = svgFile.substr(layer);
        for (const std::string& word : c.words) {
            EXPECT_NE(text.out.find(word), std::string::npos) << c.file << ": " << word;
            EXPECT_NE(svgText.find(word), std::string::npos) << c.file << ": " << word;
        }
    }
}

// The first PNG embedded in an SVG as a data address, decoded.
Bitmap EmbeddedPng(const std::string& svg, const std::string& scratch) {
    const std::string marker = "data:image/png;base64,";
    const size_t start = svg.find(marker);
    if (start == std::string::npos) {
        return nullptr;
    }
    const size_t end = svg.find('"', start);
    test::WriteFile(scratch + ".b64",
                    svg.substr(start + marker.size(), end - start - marker.size()));
    test::Run({"sh", "-c", "base64 -d '" + scratch + ".b64' > '" + scratch + "'"});
    return LoadPng(scratch);
}

// Whether two bitmaps hold the same RGB pixels.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (!a || !b || Width(a) != Width(b) || Height(a) != Height(b)) {
        return false;
    }
    Bitmap x(FreeImage_ConvertTo24Bits(a.get()));
    Bitmap y(FreeImage_ConvertTo24Bits(b.get()));
    for (int row = 0; row < Height(x); ++row) {
        if (std::memcmp(FreeImage_GetScanLine(x.get(), row), FreeImage_GetScanLine(y.get(), row),
                        static_cast<size_t>(Width(x)) * 3) != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(VectorOutputTest, RasterPictureIsEmbeddedOnceLosslessly) {
    TESSARO_REQUIRE_CORPUS();
    const std::string input = test::CorpusDir() + "valid/psharp-rgb24.pict";
    const Bitmap pixels = LoadPng(Convert(input, "png"));
    const std::string svg = test::ReadFile(Convert(input, "svg"));
    size_t images = 0;
    for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 1u);
    EXPECT_TRUE(SamePixels(EmbeddedPng(svg, work_ / "embedded.png"), pixels));

    const std::string pdf = Convert(input, "pdf");
    const test::CommandResult list = test::Run({"pdfimages", "-list", pdf});
    EXPECT_EQ(test::SplitLines(list.out).size(), 3u) << list.out;  // two heading lines, one image
    ASSERT_EQ(test::Run({"pdfimages", "-png", pdf, work_ / "pdf"}).exitCode, 0);
    EXPECT_TRUE(SamePixels(LoadPng(work_ / "pdf-000.png"), pixels));
}

TEST_F(VectorOutputTest, VectorScaleDrawsSharpAtTheLargerSize) {
    TESSARO_REQUIRE_CORPUS();
    const std::string input = test::CorpusDir() + "valid/qdv-radio.pict";
    const std::string once = Convert(input, "png");
    const std::string onceCopy = work_ / "once.png";
    std::filesystem::copy_file(once, onceCopy);
    settings_.VectorScale = 2.0f;
    const std::string twice = Convert(input, "png");
    EXPECT_EQ(test::Identify(twice, "%w %h"), "346 292");
    // Hard edges in the picture's three colours, as QuickDraw draws them.
    EXPECT_EQ(test::Identify(twice, "%k"), "3");
    // Drawn at that size, not the smaller picture enlarged: curves and slanted edges step in
    // single pixels.
    const std::string enlarged = work_ / "enlarged.png";
    ASSERT_EQ(
        test::Run({"convert", onceCopy, "-filter", "point", "-resize", "200%", enlarged}).exitCode,
        0);
    EXPECT_GT(test::DifferentPixels(twice, enlarged), 100);
    // The resolution doubles with it, so the printed size stays.
    EXPECT_NEAR(std::stod(test::Identify(twice, "%x")),
                2 * std::stod(test::Identify(onceCopy, "%x")), 0.1);

    // A picture of pixels only keeps its size.
    EXPECT_EQ(
        test::Identify(Convert(test::CorpusDir() + "valid/psharp-rgb24.pict", "png"), "%w %h"),
        "127 64");
}

}  // namespace
}  // namespace tessaro
