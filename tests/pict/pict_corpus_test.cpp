// The decoder on every file of the shared PICT corpus: each valid picture is drawn or declared
// not fully drawn, and drawn ones match ImageMagick wherever ImageMagick's own decode is right;
// each malformed file is refused or decoded, never crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "pict/decode.h"
#include "pict/geometry.h"
#include "test_support.h"

namespace tessaro::pict {
namespace {

// Files with no row in kCorpusTable are treated as SameAsImageMagick with tolerance 0. A
// NotFullyDrawn row checks only the outcome, and its pixels are never compared.
enum class Expect {
    SameAsImageMagick,  // drawn, equal to ImageMagick's pixels within `tolerance` levels
    ImageMagickWrong,   // drawn; ImageMagick's decode is wrong or missing (see `why`)
    NotFullyDrawn,      // holds drawing this decoder leaves to the external converter
};

// Tolerance is used only when expect is SameAsImageMagick. ImageMagickWrong rows carry 0 and are
// only required to be drawn. The why text goes into no assertion; it records the reason for the
// row.
struct CorpusRow {
    const char* file;
    Expect expect;
    int tolerance;  // largest difference of a colour component from ImageMagick's
    const char* why;
};

// These shared reasons are reused by many rows of the table below.
constexpr const char* kVectors =
    "vector drawing (lines, shapes, text), which ImageMagick leaves as one blank colour";
constexpr const char* kVectorsOverPixels =
    "vector drawing over pixel records; ImageMagick draws only the pixel records";
constexpr const char* kOneBitBlack = "ImageMagick draws 1-bit pictures all black";
constexpr const char* kNoHeader = "ImageMagick cannot read pictures without the 512-byte header";
constexpr const char* kNoCodec = "ImageMagick reads no QuickTime codec but JPEG";
// This explains the tolerance of 7 on the rows that use it. Widening 31 by a shift gives 248,
// while repeating the bits gives 255. In general the two widenings differ by 7 - (v >> 2) for a
// 5-bit v, so at most 7.
constexpr const char* kFiveBits =
    "ImageMagick widens 5-bit components by a shift (31 -> 248) instead of repeating the bits";
// Rows carrying this reason allow 12 levels.
constexpr const char* kJpeg =
    "JPEG through libavcodec: its IDCT and chroma upsampling differ from libjpeg's by a few levels";
constexpr const char* kBoundsSize =
    "ImageMagick sizes the canvas by the pixel record's bounds, one column wider than the "
    "picture's frame";
constexpr const char* kClipSize =
    "ImageMagick sizes the canvas by the clip region (640 x 440), larger than the frame";
constexpr const char* kRgnBlack = "ImageMagick draws DirectBitsRgn records black";

// Every valid file not listed here is drawn and equal to ImageMagick's decode, exactly.
const CorpusRow kCorpusTable[] = {
    {"exiftool-PICT.pict", Expect::ImageMagickWrong, 0, kNoHeader},
    {"noheader-psharp-pal1.pict", Expect::ImageMagickWrong, 0, kNoHeader},
    {"noheader-psharp-pal8.pct", Expect::ImageMagickWrong, 0, kNoHeader},
    {"noheader-qdv-inside_macintosh.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"noheader-tm-mire16.pict", Expect::ImageMagickWrong, 0, kNoHeader},
    {"noheader-tm-mire32.pict", Expect::ImageMagickWrong, 0, kNoHeader},
    {"noheader-tm-qt_mire.pict", Expect::ImageMagickWrong, 0, kNoHeader},
    {"psharp-pal1.pict", Expect::ImageMagickWrong, 0, kOneBitBlack},
    {"psharp-rgb16-565.pict", Expect::SameAsImageMagick, 7, kFiveBits},
    {"psharp-rgb16.pict", Expect::SameAsImageMagick, 7, kFiveBits},
    {"qdv-CanvasGradient.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-CarteRingstadt.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-CircleShapeBurstClaris.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ClarisGradient-2-colors-90deg.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ClarisGradient2Colors.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ClarisGradient45deg-3-Colors.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ClarisGradient4Colors.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ClarisWork5Gradient.PICT", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-Clarisgradientstar.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-CreateursGenevois.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-DiskMode_SCSI.PICT", Expect::ImageMagickWrong, 0, kOneBitBlack},
    {"qdv-Graypatterns.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-LogoTigresVolants.pict", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"qdv-MacDraft.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-MireRpza.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"qdv-Pantone.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-PhotoShop3Gradient.pict", Expect::SameAsImageMagick, 12, kJpeg},
    {"qdv-PixPattern.PICT", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"qdv-RegensBurgCinepak.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"qdv-Telefunken_Cinepak_24.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"qdv-Telefunken_Cinepak_8.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"qdv-Wahlenstadt.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-ZurichCinepakBest.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"qdv-applet.pict", Expect::ImageMagickWrong, 0, kBoundsSize},
    {"qdv-inside_macintosh.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-liste_chainee.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-radio.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"qdv-rotated.pict", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"tm-1.pict", Expect::ImageMagickWrong, 0, kClipSize},
    {"tm-16bit.pict", Expect::ImageMagickWrong, 0, kBoundsSize},
    {"tm-2.pict", Expect::ImageMagickWrong, 0, kClipSize},
    {"tm-32bit.pict", Expect::ImageMagickWrong, 0, kBoundsSize},
    {"tm-4.pict", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"tm-5.pict", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"tm-6.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-7.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-8.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-9.pict", Expect::ImageMagickWrong, 0, kClipSize},
    {"tm-CatDV==2.0=1=.pict", Expect::ImageMagickWrong, 0, kRgnBlack},
    {"tm-EDUC0052.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-FC10.PCT", Expect::ImageMagickWrong, 0, kOneBitBlack},
    {"tm-J19.pict", Expect::SameAsImageMagick, 12, kJpeg},
    {"tm-P30946BDC.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"tm-P564B1400.pict", Expect::ImageMagickWrong, 0,
     "ImageMagick refuses pictures at 360 dpi (\"improper image header\")"},
    {"tm-Picture14.pict", Expect::ImageMagickWrong, 0, kRgnBlack},
    {"tm-carte.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-cow.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-demo.pict", Expect::ImageMagickWrong, 0, kVectorsOverPixels},
    {"tm-foo.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"tm-food.pct", Expect::ImageMagickWrong, 0,
     "ImageMagick refuses 4-component pictures with a negative-looking header"},
    {"tm-mire16.pict", Expect::SameAsImageMagick, 7, kFiveBits},
    {"tm-mire32.pict", Expect::ImageMagickWrong, 0, "ImageMagick fails to unpack its rows"},
    {"tm-oom.pict", Expect::ImageMagickWrong, 0, kVectors},
    {"tm-qt_bmp.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"tm-qt_jpeg.pict", Expect::ImageMagickWrong, 0,
     "ImageMagick refuses it (\"improper image header\")"},
    {"tm-qt_mire.pict", Expect::SameAsImageMagick, 12, kJpeg},
    {"tm-qt_png.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"tm-qt_tiff.pict", Expect::ImageMagickWrong, 0, kNoCodec},
    {"tm-u2.pict", Expect::ImageMagickWrong, 0, kNoCodec},
};

// This is a linear search by exact, case-sensitive file name, so "qdv-ClarisWork5Gradient.PICT"
// must keep its capitals. nullptr means the file takes the default expectation.
const CorpusRow* FindRow(const std::string& name) {
    for (const CorpusRow& row : kCorpusTable) {
        if (name == row.file) {
            return &row;
        }
    }
    return nullptr;
}

// A default-constructed Rgb8 (0 x 0, no pixels) stands for a failed ImageMagick decode.
struct Rgb8 {
    int width = 0;
    int height = 0;
    std::string pixels;  // 3 bytes per pixel, top row first
};

// ImageMagick's decode of a PICT file as 8-bit RGB; empty when it fails.
Rgb8 ImageMagickPixels(const std::string& path) {
    // The PICT reader is forced and the output converted to sRGB, alpha dropped, 8-bit depth. The
    // result is written as binary PPM to stdout, so only a short text header precedes the pixels.
    const test::CommandResult result =
        test::Run({"convert", "-quiet", "PICT:" + path, "-colorspace", "sRGB", "-alpha", "off",
                   "-depth", "8", "PPM:-"});
    Rgb8 image;
    // When convert fails, the result is empty, so LargestDifference returns -1 unless the decoded
    // image is also 0 x 0.
    if (result.exitCode != 0) {
        return image;
    }
    std::istringstream in(result.out);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // This consumes the single whitespace byte between maxval and the binary pixels in P6. Without
    // it, every pixel byte would be read one position late.
    in.get();
    // Only 8-bit binary PPM is accepted. Any other header gives the empty result.
    if (magic != "P6" || maxValue != 255) {
        return Rgb8{};
    }
    // The product is taken in size_t so that a large width times height cannot overflow int.
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    // Everything after the header is pixel data. Extra or missing bytes fail the size check and
    // yield the empty result.
    image.pixels = result.out.substr(static_cast<size_t>(in.tellg()));
    if (image.pixels.size() != size) {
        return Rgb8{};
    }
    return image;
}

// Largest difference of a colour component between our image and `other`; -1 when the sizes
// differ.
int LargestDifference(const Image& ours, const Rgb8& other) {
    // -1 marks different canvas sizes, which the test reports as "not the size ImageMagick reads".
    // Rows whose canvas ImageMagick sizes differently are ImageMagickWrong and never reach this
    // comparison.
    if (ours.width != other.width || ours.height != other.height) {
        return -1;
    }
    int largest = 0;
    for (size_t i = 0; i < static_cast<size_t>(ours.width) * ours.height; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Our pixels are BGRA and ImageMagick's are RGB. Component c (0 red, 1 green, 2 blue)
            // therefore sits at 2 - c in ours: red at i * 4 + 2, blue at i * 4.
            const int mine = ours.bgra[i * 4 + 2 - c];
            // std::string bytes may be signed chars. Casting to uint8_t keeps bytes above 127 from
            // turning negative and inflating the difference.
            const int theirs = static_cast<uint8_t>(other.pixels[i * 3 + c]);
            largest = std::max(largest, std::abs(mine - theirs));
        }
    }
    return largest;
}

// Directory order is unspecified. Sorting keeps the order of checks and failure messages the same
// on every run.
std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PictCorpus, ValidPicturesAreDrawnRightOrDeclaredNotFullyDrawn) {
    TESSARO_REQUIRE_CORPUS();
    int drawn = 0;
    int notFullyDrawn = 0;
    int sameAsImageMagick = 0;
    for (const std::filesystem::path& path : FilesIn(test::CorpusDir() + "/valid")) {
        const std::string name = path.filename().string();
        const CorpusRow* row = FindRow(name);
        // The default expectation is an exact match with ImageMagick.
        const Expect expect = row ? row->expect : Expect::SameAsImageMagick;
        const DecodeResult result = DecodePictureFile(path.string());
        // A NotFullyDrawn file is counted and skipped before any pixel check.
        if (expect == Expect::NotFullyDrawn) {
            EXPECT_EQ(result.outcome, Outcome::NotFullyDrawn) << name << ": " << result.reason;
            ++notFullyDrawn;
            continue;
        }
        EXPECT_EQ(result.outcome, Outcome::Drawn) << name << ": " << result.reason;
        // An undrawn file has already failed the EXPECT above. Skipping it avoids comparing an
        // empty image.
        if (result.outcome != Outcome::Drawn) {
            continue;
        }
        ++drawn;
        // Files ImageMagick decodes wrongly only have to be drawn. Only SameAsImageMagick files
        // are compared with ImageMagick's pixels.
        if (expect == Expect::SameAsImageMagick) {
            const int difference =
                LargestDifference(result.image, ImageMagickPixels(path.string()));
            EXPECT_GE(difference, 0) << name << ": not the size ImageMagick reads";
            // A file without a row must match exactly, with tolerance 0.
            EXPECT_LE(difference, row ? row->tolerance : 0) << name;
            // The bool adds 1 only when both checks above pass, so the summary counts true
            // matches.
            sameAsImageMagick += difference >= 0 && difference <= (row ? row->tolerance : 0);
        }
    }
    // Every row of the table names a file of the corpus.
    for (const CorpusRow& row : kCorpusTable) {
        // Rows are looked up only by files that exist, so a row naming a renamed or deleted file
        // would otherwise go unnoticed.
        EXPECT_TRUE(test::Exists(test::CorpusDir() + "/valid/" + row.file)) << row.file;
    }
    // The summary is informational and asserts nothing.
    std::printf("PICT corpus: %d drawn (%d the same as ImageMagick), %d not fully drawn\n", drawn,
                sameAsImageMagick, notFullyDrawn);
}

// Each pair holds one picture stored two ways. Both must be drawn at the same size and stay within
// the pair's tolerance.
TEST(PictCorpus, SamePicturesInOtherFormsDecodeAlike) {
    TESSARO_REQUIRE_CORPUS();
    struct Pair {
        const char* a;
        const char* b;
        int tolerance;  // largest difference of a component; for JPEG, of the mean difference
        const char* why;
        // Lossy switches the comparison from the largest difference to the mean difference.
        bool lossy = false;
    };
    const Pair pairs[] = {
        {"noheader-psharp-pal1.pict", "psharp-pal1.pict", 0, "without the file header"},
        {"noheader-psharp-pal8.pct", "psharp-pal8.pct", 0, "without the file header"},
        {"noheader-tm-mire16.pict", "tm-mire16.pict", 0, "without the file header"},
        {"noheader-tm-mire32.pict", "tm-mire32.pict", 0, "without the file header"},
        {"noheader-tm-qt_mire.pict", "tm-qt_mire.pict", 0, "without the file header"},
        {"tm-qt_png.pict", "tm-qt_tiff.pict", 0, "one picture, two lossless codecs"},
        {"tm-qt_png.pict", "tm-qt_bmp.pict", 0, "one picture, PNG and plain rows"},
        {"tm-qt_png.pict", "tm-qt_jpeg.pict", 8, "one picture, PNG and JPEG", true},
        {"tm-mire32.pict", "tm-mire16.pict", 7, "one picture at 32 and 16 bits"},
    };
    const std::string valid = test::CorpusDir() + "/valid/";
    for (const Pair& pair : pairs) {
        const DecodeResult a = DecodePictureFile(valid + pair.a);
        const DecodeResult b = DecodePictureFile(valid + pair.b);
        // ASSERT ends the whole test at the first undrawn file, because every later step needs
        // both images.
        ASSERT_EQ(a.outcome, Outcome::Drawn) << pair.a;
        ASSERT_EQ(b.outcome, Outcome::Drawn) << pair.b;
        ASSERT_EQ(a.image.width, b.image.width) << pair.why;
        ASSERT_EQ(a.image.height, b.image.height) << pair.why;
        int largest = 0;
        int64_t sum = 0;
        // Every fourth byte (i % 4 == 3) is alpha in BGRA and is left out of both the largest and
        // the sum.
        for (size_t i = 0; i < a.image.bgra.size(); ++i) {
            if (i % 4 != 3) {
                const int difference = std::abs(a.image.bgra[i] - b.image.bgra[i]);
                largest = std::max(largest, difference);
                sum += difference;
            }
        }
        // The divisor counts colour components: the bytes divided by 4 give pixels, times 3 gives
        // components. For example, a 100 x 100 image gives 40000 / 4 * 3 = 30000. Integer division
        // floors the mean.
        const int64_t mean = sum / static_cast<int64_t>(a.image.bgra.size() / 4 * 3);
        // The 32- and 16-bit pair allows 7, the most a component moves through 5-bit widening. The
        // PNG and JPEG pair allows a mean of 8.
        EXPECT_LE(pair.lossy ? mean : largest, pair.tolerance)
            << pair.a << " / " << pair.b << ": " << pair.why;
    }
}

// The files whose decoding leaves something out or reads a drawing otherwise than it stands
// say so in their notes; every other valid file has none. Where that changes what is drawn,
// a pixel shows it.
TEST(PictCorpus, NotesNameWhatIsLeftOutAndWhatItChanges) {
    TESSARO_REQUIRE_CORPUS();
    // An x of -1 means the note has no pixel check, and colour is read only when x >= 0.
    struct Row {
        const char* file;
        const char* note;
        int x = -1;  // a pixel that shows the note's effect, and its colour
        int y = -1;
        Rgba colour;
    };
    const Row rows[] = {
        // The first pass of the gradient, in mode 23, does not cover the frame's corner.
        {"qdv-Clarisgradientstar.pict", "mode 23", 2, 2, kWhite},
        {"qdv-CreateursGenevois.pict", "mode 23", -1, -1, kWhite},
        {"qdv-Wahlenstadt.pict", "mode 23", -1, -1, kWhite},
        {"qdv-PhotoShop3Gradient.pict", "stand-in", -1, -1, kWhite},
        {"tm-J19.pict", "stand-in", -1, -1, kWhite},
        // HiliteMode before the invert: the white background takes the highlight colour.
        {"tm-6.pict", "", 5, 160, {204, 204, 255, 255}},
    };
    // Unlike the first corpus test, this one requires every valid file to be Drawn; NotFullyDrawn
    // fails here.
    for (const std::filesystem::path& path : FilesIn(test::CorpusDir() + "/valid")) {
        const std::string name = path.filename().string();
        const auto row = std::find_if(std::begin(rows), std::end(rows),
                                      [&](const Row& r) { return name == r.file; });
        const DecodeResult result = DecodePictureFile(path.string());
        ASSERT_EQ(result.outcome, Outcome::Drawn) << name << ": " << result.reason;
        // tm-6 has an empty note, so it must carry no notes at all. Its row exists only for the
        // pixel check.
        const std::string note = row != std::end(rows) ? row->note : "";
        // A file with no listed note must have an empty notes string. A listed note only has to
        // appear somewhere in the notes.
        if (note.empty()) {
            EXPECT_EQ(result.notes, "") << name;
        } else {
            EXPECT_NE(result.notes.find(note), std::string::npos) << name << ": " << result.notes;
        }
        if (row != std::end(rows) && row->x >= 0) {
            // The offset is (y * width + x) * 4, computed in size_t. For tm-6 that is (160 * width
            // + 5) * 4.
            const uint8_t* p = result.image.bgra.data() +
                               (static_cast<size_t>(row->y) * result.image.width + row->x) * 4;
            // Alpha is set to 255 on our side, so only the canvas's red, green and blue are
            // compared with the row's colour.
            EXPECT_EQ((Rgba{p[2], p[1], p[0], 255}), row->colour) << name;
        }
    }
}

TEST(PictCorpus, MalformedFilesAreRefusedOrDecodedWithoutHarm) {
    TESSARO_REQUIRE_CORPUS();
    // Files whose damage leaves the whole picture: it only lacks its end opcode.
    const std::vector<std::string> whole = {"trunc-psharp-rgb32-noend.pict"};
    for (const std::filesystem::path& path : FilesIn(test::CorpusDir() + "/malformed")) {
        const std::string name = path.filename().string();
        const DecodeResult result = DecodePictureFile(path.string());
        const bool expectDrawn = std::find(whole.begin(), whole.end(), name) != whole.end();
        // Every other malformed file must be Refused. Coming out NotFullyDrawn fails here too.
        EXPECT_EQ(result.outcome, expectDrawn ? Outcome::Drawn : Outcome::Refused)
            << name << ": " << result.reason;
        // A refusal must carry a reason and no pixels. A file drawn against expectation has
        // already failed the EXPECT above.
        if (result.outcome == Outcome::Refused) {
            EXPECT_FALSE(result.reason.empty()) << name;
            EXPECT_TRUE(result.image.bgra.empty()) << name;
        }
    }
}

}  // namespace
}  // namespace tessaro::pict
