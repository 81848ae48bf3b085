#include "engine/save/save.h"
#include "engine/save/writer_rows.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/formats.h"
#include "engine/save/depth.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::Identify;
using test::ReadFile;
using test::Run;
using test::TempFolder;

// ---------------------------------------------------------------------------------------------
// Fixture pictures, made by ImageMagick once for the whole binary.

struct Pictures {
    TempFolder folder;
    std::string rose;   // 70 x 46, opaque
    std::string alpha;  // 48 x 36, alpha rising from 0 (left column) to nearly opaque
};

// Made on first use and removed when the test process exits (each test runs in its own).
const Pictures& Fixtures() {
    static Pictures pictures;
    static const bool made = [] {
        pictures.rose = pictures.folder / "rose.png";
        pictures.alpha = pictures.folder / "alpha.png";
        EXPECT_EQ(Run({"/usr/bin/convert", "rose:", pictures.rose}).exitCode, 0);
        EXPECT_EQ(Run({"/usr/bin/convert", "rose:", "-resize", "48x36!", "-alpha", "set",
                       "-channel", "A", "-fx", "i/w", "+channel", pictures.alpha})
                      .exitCode,
                  0);
        return true;
    }();
    (void)made;
    return pictures;
}

Bitmap LoadPng(const std::string& path) { return Bitmap(FreeImage_Load(FIF_PNG, path.c_str())); }

uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    }
    return value;
}

uint16_t U16At(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                                 static_cast<uint8_t>(bytes.at(offset + 1)) << 8);
}

int ByteAt(const std::string& bytes, size_t offset) {
    return static_cast<uint8_t>(bytes.at(offset));
}

int BigU16At(const std::string& bytes, size_t offset) {
    return ByteAt(bytes, offset) << 8 | ByteAt(bytes, offset + 1);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

ConverterSettings DefaultSettings() {
    ConverterSettings settings;
    ApplyDefaults(settings, true);
    return settings;
}

// The run record for saving as `ext` at `bpp` to `path`, scratch name beside it.
RunState StateFor(const std::string& ext, int bpp, const std::string& path,
                  const ConverterSettings& settings) {
    RunState state;
    state.OutputExt = ext;
    state.FormatId = FindOutputFormat(ext)->id;
    state.OutputBpp = bpp;
    state.SaveFlags = ComputeSaveFlags(ext, settings);
    state.OutputPath = path;
    state.TempPath = path.substr(0, path.rfind('/') + 1) + "vorlentscratch." + ext;
    return state;
}

Bitmap Converted(const Bitmap& source, const std::string& ext, int bpp) {
    RunState state;
    state.OutputExt = ext;
    state.OutputBpp = bpp;
    return ConvertBitDepth(Bitmap(FreeImage_Clone(source.get())), state);
}

// How a file of that format is read back: ImageMagick; ImageMagick honouring the Targa origin
// (it reports bottom-up Targa files upside down otherwise); jxrlib's own decoder followed by
// ImageMagick; for OpenEXR, which ImageMagick lacks here, the header plus FreeImage; for
// 16-bit icons, which ImageMagick takes for 65536-colour palette icons, the icon's bitmap
// rewrapped as a BMP file for ImageMagick.
enum class Reader { kMagick, kMagickOriented, kJxrDecoder, kExrHeader, kIconAsBmp };

struct FormatCheck {
    const char* ext;
    Reader reader;
    double fuzzPercent;  // lossless: pixels may differ by this much (0 = exactly equal)
    double maxRmse;      // lossy formats: largest normalised RMSE; 0 for lossless ones
};

const FormatCheck kFormatChecks[] = {
    {"bmp", Reader::kMagick, 0, 0},         {"dds", Reader::kMagick, 0, 0.15},
    {"exr", Reader::kExrHeader, 0, 0},      {"gif", Reader::kMagick, 0, 0},
    {"hdr", Reader::kMagick, 1.0, 0},       {"ico", Reader::kMagick, 0, 0},
    {"j2k", Reader::kMagick, 0, 0.15},      {"jng", Reader::kMagick, 0, 0.06},
    {"jp2", Reader::kMagick, 0, 0.15},      {"jpg", Reader::kMagick, 0, 0.03},
    {"jxr", Reader::kJxrDecoder, 0.01, 0},  {"pbm", Reader::kMagick, 0, 0},
    {"pcx", Reader::kMagick, 0, 0},         {"pfm", Reader::kMagick, 0, 0},
    {"pgm", Reader::kMagick, 0, 0},         {"png", Reader::kMagick, 0, 0},
    {"ppm", Reader::kMagick, 0, 0},         {"psd", Reader::kMagick, 0, 0},
    {"tga", Reader::kMagickOriented, 0, 0}, {"tiff", Reader::kMagick, 0, 0},
    {"wbmp", Reader::kMagick, 0, 0},        {"webp", Reader::kMagick, 0, 0},
    {"xpm", Reader::kMagick, 0, 0},
};

const FormatCheck& CheckFor(const std::string& ext) {
    for (const FormatCheck& check : kFormatChecks) {
        if (ext == check.ext) {
            return check;
        }
    }
    ADD_FAILURE() << "no check for " << ext;
    return kFormatChecks[0];
}

// compare's result for `metric` ("AE" count, or the normalised value for "RMSE"); -1 on error.
double Compare(const std::string& a, const std::string& b, const std::string& metric,
               double fuzzPercent, bool withoutAlpha) {
    std::vector<std::string> argv = {"/usr/bin/compare", "-metric", metric, "-fuzz",
                                     std::to_string(fuzzPercent) + "%"};
    if (withoutAlpha) {
        argv.push_back("-alpha");
        argv.push_back("off");
    }
    argv.insert(argv.end(), {a, b, "null:"});
    const test::CommandResult result = Run(argv);
    if (result.exitCode != 0 && result.exitCode != 1) {
        ADD_FAILURE() << "compare failed: " << result.err;
        return -1;
    }
    if (metric == "RMSE") {
        const size_t open = result.err.find('(');
        return open == std::string::npos ? -1 : std::atof(result.err.c_str() + open + 1);
    }
    return std::atof(result.err.c_str());
}

// A 24-bit copy of a float RGB bitmap, samples clamped to 0..1 and rounded.
Bitmap EightBitCopy(const Bitmap& floats) {
    if (!floats || FreeImage_GetImageType(floats.get()) != FIT_RGBF) {
        return nullptr;
    }
    Bitmap copy(FreeImage_Allocate(Width(floats), Height(floats), 24));
    for (int y = 0; y < Height(floats); ++y) {
        const auto* from = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(floats.get(), y));
        BYTE* to = FreeImage_GetScanLine(copy.get(), y);
        for (int x = 0; x < Width(floats); ++x) {
            const float rgb[3] = {from[x].red, from[x].green, from[x].blue};
            const int at[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
            for (int i = 0; i < 3; ++i) {
                const float clamped = rgb[i] < 0 ? 0 : (rgb[i] > 1 ? 1 : rgb[i]);
                to[3 * x + at[i]] = static_cast<BYTE>(clamped * 255.0f + 0.5f);
            }
        }
    }
    return copy;
}

Reader ReaderFor(const FormatCheck& check, int bpp) {
    return std::string(check.ext) == "ico" && bpp == 16 ? Reader::kIconAsBmp : check.reader;
}

// The one picture of an icon file as a BMP file: same header (height halved, as the icon's
// counts the mask rows too), same colour table and pixels.
std::string IconAsBmp(const std::string& icon) {
    const std::string bytes = ReadFile(icon);
    const uint32_t offset = U32At(bytes, 18);
    std::string dib = bytes.substr(offset, U32At(bytes, 14));
    const uint32_t height = U32At(dib, 8) / 2;
    for (int i = 0; i < 4; ++i) {
        dib[8 + i] = static_cast<char>(height >> (8 * i));
    }
    const uint32_t pixelOffset = 14 + U32At(dib, 0) + 4 * U32At(dib, 32);
    std::string file = "BM";
    for (uint32_t value : {static_cast<uint32_t>(14 + dib.size()), 0u, pixelOffset}) {
        for (int i = 0; i < 4; ++i) {
            file += static_cast<char>(value >> (8 * i));
        }
    }
    return file + dib;
}

// Checks the OpenEXR header: magic number, data window of the picture's size, three channels
// and the compression the flags ask for.
void ExpectExrHeader(const std::string& path, int width, int height, int compression) {
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(U32At(bytes, 0), 20000630u);  // 0x762f3101
    size_t at = 8;
    bool sawChannels = false, sawWindow = false, sawCompression = false;
    while (at < bytes.size() && bytes[at] != '\0') {
        const std::string name = bytes.c_str() + at;
        at += name.size() + 1;
        const std::string type = bytes.c_str() + at;
        at += type.size() + 1;
        const uint32_t size = U32At(bytes, at);
        at += 4;
        if (name == "dataWindow") {
            sawWindow = true;
            EXPECT_EQ(U32At(bytes, at + 8), static_cast<uint32_t>(width - 1));
            EXPECT_EQ(U32At(bytes, at + 12), static_cast<uint32_t>(height - 1));
        } else if (name == "channels") {
            sawChannels = true;
            const std::string list = bytes.substr(at, size);
            for (const char* channel : {"R", "G", "B"}) {
                EXPECT_NE(list.find(std::string(channel) + '\0'), std::string::npos) << channel;
            }
        } else if (name == "compression") {
            sawCompression = true;
            EXPECT_EQ(static_cast<int>(bytes.at(at)), compression);
        }
        at += size;
    }
    EXPECT_TRUE(sawChannels && sawWindow && sawCompression);
}

// A file ImageMagick reads the same way as `written`, made by the format's own decoder where
// ImageMagick cannot decode the format (or reads it upside down); "" on failure.
std::string Readable(const std::string& written, const FormatCheck& check, int bpp) {
    switch (ReaderFor(check, bpp)) {
        case Reader::kMagick:
            return written;
        case Reader::kMagickOriented: {
            const std::string png = written + ".oriented.png";
            return Run({"/usr/bin/convert", written, "-auto-orient", png}).exitCode == 0 ? png : "";
        }
        case Reader::kJxrDecoder: {
            // jxrlib writes 5-5-5 and 5-6-5 TIFF files ImageMagick cannot read; BMP it can.
            const std::string decoded = written + (bpp == 16 ? ".decoded.bmp" : ".decoded.tif");
            return Run({"JxrDecApp", "-i", written, "-o", decoded}).exitCode == 0 ? decoded : "";
        }
        case Reader::kExrHeader: {
            const std::string png = written + ".loaded.png";
            const Bitmap loaded(FreeImage_Load(FIF_EXR, written.c_str()));
            const Bitmap eightBit = EightBitCopy(loaded);
            return eightBit && FreeImage_Save(FIF_PNG, eightBit.get(), png.c_str()) ? png : "";
        }
        case Reader::kIconAsBmp: {
            const std::string bmp = written + ".bmp";
            test::WriteFile(bmp, IconAsBmp(written));
            return bmp;
        }
    }
    return "";
}

// The picture the file should show: the converted bitmap, in a form PNG holds exactly.
std::string WriteReference(const Bitmap& source, const Bitmap& converted, const std::string& ext,
                           int bpp, const std::string& path) {
    Bitmap holder;
    FIBITMAP* reference = converted.get();
    if (ext == "pgm") {
        // A grey map shows the grey levels of a colour palette.
        holder.reset(FreeImage_ConvertToGreyscale(converted.get()));
        reference = holder.get();
    } else if (bpp == 16) {
        holder.reset(FreeImage_ConvertTo24Bits(converted.get()));
        reference = holder.get();
    } else if (bpp == 96) {
        // Float samples made from 8-bit ones are k/255 exactly.
        holder.reset(FreeImage_ConvertTo24Bits(source.get()));
        reference = holder.get();
    }
    EXPECT_TRUE(FreeImage_Save(FIF_PNG, reference, path.c_str()));
    return path;
}

// ---------------------------------------------------------------------------------------------
// The depth a file stores, read from its header: bits per pixel summed over all channels.

// Value of a tag in the first IFD of a little-endian TIFF-like file (TIFF, JPEG XR): for a
// short or long with one value the value itself, otherwise the offset of the values.
uint32_t IfdValue(const std::string& bytes, uint16_t tag) {
    const uint32_t ifd = U32At(bytes, 4);
    const uint16_t count = U16At(bytes, ifd);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + 12u * i;
        if (U16At(bytes, entry) == tag) {
            const bool inlineShort = U16At(bytes, entry + 2) == 3 && U32At(bytes, entry + 4) == 1;
            return inlineShort ? U16At(bytes, entry + 8) : U32At(bytes, entry + 8);
        }
    }
    return 0;
}

int TiffDepth(const std::string& bytes) {
    const uint32_t samples = std::max<uint32_t>(1, IfdValue(bytes, 277));
    const uint32_t bits = IfdValue(bytes, 258);
    // Several samples store their bit counts elsewhere; they are all the same here.
    return static_cast<int>(samples * (samples == 1 ? bits : U16At(bytes, bits)));
}

// JPEG XR pixel formats by the last byte of their GUID (the float one has its own GUID).
int JxrDepth(const std::string& bytes) {
    const std::string guid = bytes.substr(IfdValue(bytes, 0xBC01), 16);
    if (ByteAt(guid, 0) == 0x8f && ByteAt(guid, 3) == 0xe3) {
        return 96;  // 96bppRGBFloat
    }
    switch (ByteAt(guid, 15)) {
        case 0x05:
            return 1;
        case 0x08:
            return 8;
        case 0x09:
        case 0x0a:
            return 16;
        case 0x0c:
            return 24;
        case 0x0f:
            return 32;
        case 0x15:
            return 48;
        default:
            return -1;
    }
}

int PngDepth(const std::string& bytes) {
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    return ByteAt(bytes, 24) * channels[ByteAt(bytes, 25) % 7];
}

// JPEG: precision times components of the frame header; JPEG 2000: the sum over components.
int JpegDepth(const std::string& bytes) {
    for (size_t at = 2; at + 10 < bytes.size(); ++at) {
        if (ByteAt(bytes, at) == 0xFF && (ByteAt(bytes, at + 1) & 0xFC) == 0xC0) {
            return ByteAt(bytes, at + 4) * ByteAt(bytes, at + 9);
        }
    }
    return -1;
}

int Jpeg2000Depth(const std::string& bytes) {
    const size_t siz = bytes.find("\xFF\x51");
    if (siz == std::string::npos) {
        return -1;
    }
    int depth = 0;
    for (int c = 0; c < BigU16At(bytes, siz + 38); ++c) {
        depth += (ByteAt(bytes, siz + 40 + 3 * c) & 0x7F) + 1;
    }
    return depth;
}

// JNG: colour type 10 is colour, 14 colour with alpha; then sample depths.
int JngDepth(const std::string& bytes) {
    const size_t header = bytes.find("JHDR") + 4;
    const int colour = ByteAt(bytes, header + 8);
    const int depth = ByteAt(bytes, header + 9);
    return depth * (colour >= 10 ? 3 : 1) + (colour == 14 ? ByteAt(bytes, header + 12) : 0);
}

// Netpbm and friends: magic text and maximum value.
int NetpbmDepth(const std::string& bytes) {
    unsigned width = 0, height = 0, maximum = 0;
    char magic[3] = {};
    if (std::sscanf(bytes.c_str(), "%2s %u %u %u", magic, &width, &height, &maximum) < 3) {
        return -1;
    }
    const std::string kind = magic;
    if (kind == "P4")
        return 1;
    if (kind == "P5")
        return maximum == 255 ? 8 : 16;
    if (kind == "P6")
        return maximum == 255 ? 24 : 48;
    if (kind == "PF")
        return 96;
    return -1;
}

// OpenEXR: three channels of half (1) or full (2) floats.
int ExrDepth(const std::string& bytes) {
    const size_t list = bytes.find(std::string("chlist\0", 7));
    return list == std::string::npos ? -1 : 3 * (ByteAt(bytes, list + 7 + 4 + 2) == 1 ? 16 : 32);
}

int StoredDepth(const std::string& path, const std::string& ext) {
    const std::string b = ReadFile(path);
    if (ext == "bmp")
        return U16At(b, 28);
    if (ext == "ico")
        return U16At(b, 22 + 14);
    if (ext == "tga")
        return ByteAt(b, 16);
    if (ext == "png")
        return PngDepth(b);
    if (ext == "pcx")
        return ByteAt(b, 3) * ByteAt(b, 65);
    if (ext == "psd")
        return BigU16At(b, 12) * BigU16At(b, 22);
    if (ext == "tiff")
        return TiffDepth(b);
    if (ext == "jxr")
        return JxrDepth(b);
    if (ext == "jpg")
        return JpegDepth(b);
    if (ext == "j2k" || ext == "jp2")
        return Jpeg2000Depth(b);
    if (ext == "jng")
        return JngDepth(b);
    if (ext == "pbm" || ext == "pgm" || ext == "ppm" || ext == "pfm")
        return NetpbmDepth(b);
    if (ext == "exr")
        return ExrDepth(b);
    if (ext == "wbmp")
        return b.at(0) == 0 ? 1 : -1;
    // One depth only: the format's signature is enough.
    if (ext == "gif")
        return b.rfind("GIF8", 0) == 0 ? 8 : -1;
    if (ext == "hdr")
        return b.rfind("#?RADIANCE", 0) == 0 ? 96 : -1;
    if (ext == "xpm")
        return b.find("XPM") != std::string::npos ? 24 : -1;
    if (ext == "dds")
        return b.rfind("DDS ", 0) == 0 ? 32 : -1;
    if (ext == "webp")
        return b.find("WEBP") == 8 ? -2 : -1;  // 24 or 32: checked by pixels
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Every format at every depth it allows, for an opaque picture and one with transparency.

struct FormatDepth {
    std::string ext;
    int bpp;
    bool alpha;  // which fixture picture
};

std::vector<FormatDepth> AllFormatDepths() {
    std::vector<FormatDepth> cases;
    for (const char* ext : OutputExtensions()) {
        if (IsVectorFormat(ext)) {
            continue;  // documents, not pictures: vector_output_test.cpp renders them back
        }
        for (int bpp : AllowedDepths(ext)) {
            cases.push_back({ext, bpp, false});
            cases.push_back({ext, bpp, true});
        }
    }
    return cases;
}

// The chosen depth, except where the library stores less without losing anything: OpenEXR
// float samples as half floats, and an opaque 32-bit PNG without its alpha channel.
int ExpectedStoredDepth(const FormatDepth& c) {
    if (c.ext == "exr") {
        return 48;
    }
    return c.ext == "png" && c.bpp == 32 && !c.alpha ? 24 : c.bpp;
}

void PrintTo(const FormatDepth& c, std::ostream* os) {
    *os << c.ext << " at " << c.bpp << (c.alpha ? " with transparency" : "");
}

class SaveEveryFormat : public ::testing::TestWithParam<FormatDepth> {};

TEST_P(SaveEveryFormat, WritesAFileAnIndependentReaderShowsAsThePicture) {
    const FormatDepth& c = GetParam();
    const FormatCheck& check = CheckFor(c.ext);
    TempFolder folder;
    const Bitmap source = LoadPng(c.alpha ? Fixtures().alpha : Fixtures().rose);
    ASSERT_TRUE(source);
    const Bitmap converted = Converted(source, c.ext, c.bpp);
    ASSERT_TRUE(converted);
    ASSERT_EQ(Bpp(converted), c.bpp);

    const std::string output = folder / ("out." + c.ext);
    const ConverterSettings settings = DefaultSettings();
    ASSERT_TRUE(SaveOutput(converted, StateFor(c.ext, c.bpp, output, settings), settings))
        << LastLibraryMessage();
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out." + c.ext})
        << "scratch file left behind";

    if (c.ext == "exr") {
        ExpectExrHeader(output, Width(source), Height(source), 0);  // EXR_NONE by default
    }
    const int stored = StoredDepth(output, c.ext);
    if (stored != -2) {
        EXPECT_EQ(stored, ExpectedStoredDepth(c)) << "depth in the file's header";
    }
    const std::string readable = Readable(output, check, c.bpp);
    ASSERT_FALSE(readable.empty()) << "the reader cannot decode " << output;
    EXPECT_EQ(Identify(readable, "%w %h"),
              std::to_string(Width(source)) + " " + std::to_string(Height(source)));

    const std::string reference =
        WriteReference(source, converted, c.ext, c.bpp, folder / "ref.png");
    // ImageMagick reads the PSD's fourth channel as an extra channel, not as alpha.
    const bool withoutAlpha = c.ext == "psd";
    if (check.maxRmse > 0) {
        EXPECT_LE(Compare(readable, reference, "RMSE", 0, withoutAlpha), check.maxRmse);
    } else {
        const double fuzz = c.bpp == 16 ? 1.0 : check.fuzzPercent;
        EXPECT_EQ(Compare(readable, reference, "AE", fuzz, withoutAlpha), 0) << readable;
    }
}

std::string CaseName(const ::testing::TestParamInfo<FormatDepth>& info) {
    return info.param.ext + std::to_string(info.param.bpp) + (info.param.alpha ? "Alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(AllFormats, SaveEveryFormat, ::testing::ValuesIn(AllFormatDepths()),
                         CaseName);

// ---------------------------------------------------------------------------------------------
// Save flags.

struct FlagCase {
    const char* ext;
    void (*set)(ConverterSettings&);
    int32_t expected;
};

TEST(ComputeSaveFlags, GivesEachFormatsFlagsForItsSettings) {
    const FlagCase cases[] = {
        {"bmp", [](ConverterSettings& s) { s.BmpCompression = 1; }, BMP_SAVE_RLE},
        {"bmp", [](ConverterSettings& s) { s.BmpCompression = 2; }, 0},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 0; }, EXR_NONE},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 1; }, EXR_ZIP},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 2; }, EXR_PIZ},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 3; }, EXR_PXR24},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 4; }, EXR_B44},
        {"exr", [](ConverterSettings& s) { s.ExrCompression = 5; }, 0},
        {"jpg",
         [](ConverterSettings& s) {
             s.JpgQuality = 80;
             s.JpgChroma = 0;
             s.JpgSaveAs = 0;
         },
         80 | JPEG_SUBSAMPLING_444},
        {"jpg",
         [](ConverterSettings& s) {
             s.JpgQuality = 95;
             s.JpgChroma = 1;
             s.JpgSaveAs = 1;
         },
         95 | JPEG_SUBSAMPLING_422 | JPEG_BASELINE},
        {"jpg",
         [](ConverterSettings& s) {
             s.JpgQuality = 50;
             s.JpgChroma = 2;
             s.JpgSaveAs = 2;
         },
         50 | JPEG_SUBSAMPLING_420 | JPEG_OPTIMIZE},
        {"jpg",
         [](ConverterSettings& s) {
             s.JpgQuality = 10;
             s.JpgChroma = 3;
             s.JpgSaveAs = 3;
         },
         10 | JPEG_SUBSAMPLING_411 | JPEG_PROGRESSIVE},
        {"jpg",
         [](ConverterSettings& s) {
             s.JpgQuality = 75;
             s.JpgChroma = 4;
             s.JpgSaveAs = 4;
         },
         75},
        {"jxr", [](ConverterSettings&) {}, JXR_LOSSLESS},
        {"png", [](ConverterSettings& s) { s.PngCompression = 0; }, PNG_Z_NO_COMPRESSION},
        {"png", [](ConverterSettings& s) { s.PngCompression = 1; }, PNG_Z_BEST_SPEED},
        {"png", [](ConverterSettings& s) { s.PngCompression = 2; }, PNG_Z_DEFAULT_COMPRESSION},
        {"png",
         [](ConverterSettings& s) {
             s.PngCompression = 3;
             s.PngInterlaced = 1;
         },
         PNG_Z_BEST_COMPRESSION | PNG_INTERLACED},
        {"png", [](ConverterSettings& s) { s.PngCompression = 7; }, 0},
        {"tga", [](ConverterSettings& s) { s.TgaCompression = 1; }, TARGA_SAVE_RLE},
        {"tga", [](ConverterSettings& s) { s.TgaCompression = 0; }, 0},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 0; }, TIFF_NONE},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 1; }, TIFF_CCITTFAX3},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 2; }, TIFF_CCITTFAX4},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 3; }, TIFF_PACKBITS},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 4; }, TIFF_DEFLATE},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 5; }, TIFF_ADOBE_DEFLATE},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 6; }, TIFF_LZW},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 7; }, TIFF_JPEG},
        {"tiff",
         [](ConverterSettings& s) {
             s.TiffCompression = 8;
             s.TiffColorMode = 1;
         },
         TIFF_LOGLUV | TIFF_CMYK},
        {"tiff", [](ConverterSettings& s) { s.TiffCompression = 9; }, 0},
        {"webp", [](ConverterSettings& s) { s.WebpQuality = 75; }, 75},
        {"webp", [](ConverterSettings& s) { s.WebpQuality = 100; }, WEBP_LOSSLESS},
    };
    for (const FlagCase& c : cases) {
        ConverterSettings settings;
        c.set(settings);
        EXPECT_EQ(ComputeSaveFlags(c.ext, settings), c.expected) << c.ext;
    }
    // Formats without options give 0 whatever the settings hold.
    ConverterSettings busy = DefaultSettings();
    busy.BmpCompression = busy.TgaCompression = busy.PngCompression = 1;
    for (const char* ext : {"dds", "gif", "hdr", "ico", "j2k", "jng", "jp2", "pbm", "pcx", "pfm",
                            "pgm", "ppm", "psd", "wbmp", "xpm", "unknown"}) {
        EXPECT_EQ(ComputeSaveFlags(ext, busy), 0) << ext;
    }
}

// ---------------------------------------------------------------------------------------------
// Saving single bitmaps.

// Saves `image` as `ext` at `bpp` into `folder` under "out.<ext>"; returns the path or "".
std::string SaveAs(const Bitmap& image, const std::string& ext, int bpp, const TempFolder& folder,
                   const ConverterSettings& settings = DefaultSettings()) {
    const std::string path = folder / ("out." + ext);
    return SaveOutput(image, StateFor(ext, bpp, path, settings), settings) ? path : "";
}

Bitmap Rose() { return LoadPng(Fixtures().rose); }

// The 8-bit palette picture whose pixels use the palette indices 0 to 9.
Bitmap TenColourPicture() {
    Bitmap image(FreeImage_Allocate(23, 7, 8));
    RGBQUAD* palette = FreeImage_GetPalette(image.get());
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7),
                      0};
    }
    for (int y = 0; y < 7; ++y) {
        BYTE* line = FreeImage_GetScanLine(image.get(), y);
        for (int x = 0; x < 23; ++x) {
            line[x] = static_cast<BYTE>((x + y) % 10);
        }
    }
    return image;
}

TEST(SaveOutput, ExactColourTableBmpHoldsOnlyTheColoursInUse) {
    for (int compression : {0, 1}) {
        TempFolder folder;
        ConverterSettings settings = DefaultSettings();
        settings.BmpColorTable = 1;
        settings.BmpCompression = compression;
        const Bitmap image = TenColourPicture();
        const std::string path = SaveAs(image, "bmp", 8, folder, settings);
        ASSERT_FALSE(path.empty());
        const std::string bytes = ReadFile(path);
        EXPECT_EQ(U32At(bytes, 2), bytes.size());  // bfSize
        EXPECT_EQ(U32At(bytes, 10), 94u);          // 14 + 40 + 10 entries of 4 bytes
        EXPECT_EQ(U32At(bytes, 14), 40u);
        EXPECT_EQ(U32At(bytes, 30), static_cast<uint32_t>(compression));  // BI_RGB or BI_RLE8
        EXPECT_EQ(U32At(bytes, 34), bytes.size() - 94);                   // biSizeImage
        EXPECT_EQ(U32At(bytes, 46), 10u);                                 // biClrUsed
        EXPECT_EQ(U32At(bytes, 50), 10u);                                 // biClrImportant
        const std::string reference = folder / "ref.png";
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, image.get(), reference.c_str()));
        EXPECT_EQ(Compare(path, reference, "AE", 0, false), 0) << "compression " << compression;
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);
    }
}

TEST(SaveOutput, DdsCarriesAFullMipmapChainPsdAndPcxOnePicture) {
    TempFolder folder;
    const Bitmap rose32(FreeImage_ConvertTo32Bits(Rose().get()));
    const Bitmap rose24(FreeImage_ConvertTo24Bits(Rose().get()));
    // Twice, with a PSD between: each save starts from a freshly bound DevIL image.
    for (int round = 0; round < 2; ++round) {
        const std::string dds = SaveAs(rose32, "dds", 32, folder);
        ASSERT_FALSE(dds.empty());
        const std::string bytes = ReadFile(dds);
        ASSERT_EQ(bytes.substr(0, 4), "DDS ");
        EXPECT_NE(U32At(bytes, 8) & 0x20000u, 0u);     // DDSD_MIPMAPCOUNT
        EXPECT_EQ(U32At(bytes, 12), 46u);              // height of the first level
        EXPECT_EQ(U32At(bytes, 16), 70u);              // width of the first level
        EXPECT_EQ(U32At(bytes, 28), 7u);               // 70x46 down to 1x1
        EXPECT_NE(U32At(bytes, 108) & 0x400000u, 0u);  // DDSCAPS_MIPMAP
        // DXT1 blocks of 8 bytes for every level, 70x46 down to 1x1, after the 128-byte header.
        size_t expected = 128;
        for (unsigned w = 70, h = 46, level = 0; level < 7; ++level) {
            expected += ((w + 3) / 4) * ((h + 3) / 4) * 8;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        EXPECT_EQ(bytes.size(), expected);
        EXPECT_EQ(Identify(dds, "%w %h"), "70 46");

        const std::string psd = SaveAs(rose32, "psd", 32, folder);
        ASSERT_FALSE(psd.empty());
        EXPECT_EQ(Identify(psd, "%w %h %n;"), "70 46 1;");
        // One 70x46 picture of four 8-bit channels, stored uncompressed or run-length coded.
        const std::string psdBytes = ReadFile(psd);
        EXPECT_EQ(BigU16At(psdBytes, 12), 4);
        EXPECT_EQ(U32At(psdBytes, 14), 0x2e000000u);  // height 46, big-endian
    }
    const std::string pcx = SaveAs(rose24, "pcx", 24, folder);
    ASSERT_FALSE(pcx.empty());
    EXPECT_EQ(Identify(pcx, "%w %h %n;"), "70 46 1;");
}

// ---------------------------------------------------------------------------------------------
// Atomic saves.

struct FailingSave {
    const char* what;
    const char* ext;
    int bpp;
    Bitmap (*picture)();
    int32_t formatId;  // 0: the catalogue's
};

TEST(SaveOutput, AFailedSaveKeepsTheEarlierFileAndLeavesNothingElse) {
    const FailingSave cases[] = {
        {"GIF refuses 24-bit pictures", "gif", 8,
         [] { return Bitmap(FreeImage_ConvertTo24Bits(Rose().get())); }, 0},
        {"icons hold at most 256 pixels", "ico", 32,
         [] { return Bitmap(FreeImage_Allocate(300, 300, 32)); }, 0},
        {"DevIL knows no such type", "psd", 32,
         [] { return Bitmap(FreeImage_ConvertTo32Bits(Rose().get())); }, 0x7777},
        {"FreeImage knows no such format", "png", 24, Rose, 99},
    };
    for (const FailingSave& c : cases) {
        TempFolder folder;
        const std::string path = folder / (std::string("out.") + c.ext);
        test::WriteFile(path, "earlier output");
        const ConverterSettings settings = DefaultSettings();
        RunState state = StateFor(c.ext, c.bpp, path, settings);
        if (c.formatId != 0) {
            state.FormatId = c.formatId;
        }
        EXPECT_FALSE(SaveOutput(c.picture(), state, settings)) << c.what;
        EXPECT_EQ(ReadFile(path), "earlier output") << c.what;
        EXPECT_EQ(FolderEntries(folder.Path()),
                  std::vector<std::string>{"out." + std::string(c.ext)})
            << c.what;
    }
}

TEST(SaveOutput, AnOutputPathThatIsAFolderFailsWithoutLeavingScratch) {
    TempFolder folder;
    const std::string path = folder / "out.png";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    const ConverterSettings settings = DefaultSettings();
    EXPECT_FALSE(SaveOutput(Rose(), StateFor("png", 24, path, settings), settings));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.png"});
}

TEST(SaveOutput, ReplacesAReadOnlyOutputFile) {
    const Bitmap rose = Rose();
    for (const char* ext : {"png", "psd", "ico", "jxr"}) {
        TempFolder folder;
        const std::string path = folder / (std::string("out.") + ext);
        test::WriteFile(path, "earlier output");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const int bpp = PickAutoBpp(ext, 24);
        const Bitmap converted = Converted(rose, ext, bpp);
        ASSERT_FALSE(SaveAs(converted, ext, bpp, folder).empty()) << ext;
        EXPECT_NE(ReadFile(path), "earlier output") << ext;
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u) << ext;
    }
    // The replaced file is an ordinary picture again.
    TempFolder folder;
    test::WriteFile(folder / "out.png", "x");
    ASSERT_EQ(chmod((folder / "out.png").c_str(), 0444), 0);
    ASSERT_FALSE(SaveAs(rose, "png", 24, folder).empty());
    EXPECT_EQ(Identify(folder / "out.png", "%w %h"), "70 46");
}

TEST(SaveOutput, NeverTouchesAFileThatAlreadyHasTheScratchName) {
    TempFolder folder;
    const ConverterSettings settings = DefaultSettings();
    const RunState state = StateFor("png", 24, folder / "out.png", settings);
    test::WriteFile(state.TempPath, "somebody's file");
    ASSERT_TRUE(SaveOutput(Rose(), state, settings));
    EXPECT_EQ(ReadFile(state.TempPath), "somebody's file");
    EXPECT_EQ(Identify(folder / "out.png", "%w %h"), "70 46");
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Pictures some writers handle badly.

Bitmap Resized(const Bitmap& image, int width, int height) {
    return Bitmap(FreeImage_Rescale(image.get(), width, height, FILTER_BILINEAR));
}

// Icons of every size an icon may have, square or not, down to a single pixel.
TEST(SaveOutput, WritesIconsOfAnySizeUpTo256) {
    const Bitmap alpha = LoadPng(Fixtures().alpha);
    const int sizes[][2] = {{1, 1}, {7, 3}, {3, 7}, {100, 40}, {256, 256}};
    for (const auto& size : sizes) {
        for (int bpp : {1, 4, 8, 24, 32}) {
            TempFolder folder;
            const Bitmap picture = Converted(Resized(alpha, size[0], size[1]), "ico", bpp);
            const std::string path = SaveAs(picture, "ico", bpp, folder);
            const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                     " at " + std::to_string(bpp);
            ASSERT_FALSE(path.empty()) << name;
            EXPECT_EQ(Identify(path, "%w %h"),
                      std::to_string(size[0]) + " " + std::to_string(size[1]))
                << name;
            const std::string reference = folder / "ref.png";
            ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), reference.c_str()));
            EXPECT_EQ(Compare(path, reference, "AE", 0, false), 0) << name;
        }
    }
}

// jxrlib with pictures smaller than its 16-pixel macroblocks, in every layout used.
TEST(SaveOutput, WritesTinyJpegXrPictures) {
    const Bitmap alpha = LoadPng(Fixtures().alpha);
    const int sizes[][2] = {{1, 1}, {5, 1}, {1, 5}, {17, 3}};
    for (const auto& size : sizes) {
        for (int bpp : AllowedDepths("jxr")) {
            TempFolder folder;
            const Bitmap picture = Converted(Resized(alpha, size[0], size[1]), "jxr", bpp);
            const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                     " at " + std::to_string(bpp);
            const std::string path = SaveAs(picture, "jxr", bpp, folder);
            ASSERT_FALSE(path.empty()) << name;
            EXPECT_EQ(JxrDepth(ReadFile(path)), bpp) << name;
            const std::string decoded = Readable(path, CheckFor("jxr"), bpp);
            ASSERT_FALSE(decoded.empty()) << name;
            EXPECT_EQ(Identify(decoded, "%w %h"),
                      std::to_string(size[0]) + " " + std::to_string(size[1]))
                << name;
        }
    }
}

// FreeImage's JPEG 2000 writers refuse pictures under 32 pixels in a side; those are encoded
// with as many resolution levels as they allow.
TEST(SaveOutput, WritesSmallJpeg2000Pictures) {
    const Bitmap alpha = LoadPng(Fixtures().alpha);
    const int sizes[][2] = {{1, 1}, {5, 3}, {31, 40}, {40, 31}};
    for (const char* ext : {"j2k", "jp2"}) {
        for (const auto& size : sizes) {
            for (int bpp : AllowedDepths(ext)) {
                TempFolder folder;
                const Bitmap picture = Converted(Resized(alpha, size[0], size[1]), ext, bpp);
                const std::string name = std::string(ext) + " " + std::to_string(size[0]) + "x" +
                                         std::to_string(size[1]) + " at " + std::to_string(bpp);
                const std::string path = SaveAs(picture, ext, bpp, folder);
                ASSERT_FALSE(path.empty()) << name;
                EXPECT_EQ(StoredDepth(path, ext), bpp) << name;
                EXPECT_EQ(Identify(path, "%w %h"),
                          std::to_string(size[0]) + " " + std::to_string(size[1]))
                    << name;
                const std::string reference = folder / "ref.png";
                ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), reference.c_str()));
                // 16:1 leaves tiny pictures few bytes: near the picture, and nearer to it than to
                // its upside-down copy.
                const Bitmap flipped(FreeImage_Clone(picture.get()));
                FreeImage_FlipVertical(flipped.get());
                const std::string upsideDown = folder / "flipped.png";
                ASSERT_TRUE(FreeImage_Save(FIF_PNG, flipped.get(), upsideDown.c_str()));
                const double error = Compare(path, reference, "RMSE", 0, false);
                EXPECT_LE(error, 0.2) << name;
                if (size[1] > 3) {
                    EXPECT_LT(error, Compare(path, upsideDown, "RMSE", 0, false)) << name;
                }
            }
        }
    }
}

// The same black-and-white picture with either bit meaning must look the same in every format:
// FreeImage's PBM and WBMP writers store the raw bits and ignore the palette.
TEST(SaveOutput, BlackAndWhiteKeepsItsLookWhateverTheBitMeaning) {
    Bitmap blackIsZero(FreeImage_Threshold(Rose().get(), 100));
    ASSERT_EQ(FreeImage_GetColorType(blackIsZero.get()), FIC_MINISBLACK);
    Bitmap whiteIsZero(FreeImage_Clone(blackIsZero.get()));
    for (int y = 0; y < Height(whiteIsZero); ++y) {
        BYTE* line = FreeImage_GetScanLine(whiteIsZero.get(), y);
        for (unsigned x = 0; x < FreeImage_GetLine(whiteIsZero.get()); ++x) {
            line[x] = static_cast<BYTE>(~line[x]);
        }
    }
    std::swap(FreeImage_GetPalette(whiteIsZero.get())[0],
              FreeImage_GetPalette(whiteIsZero.get())[1]);
    ASSERT_EQ(FreeImage_GetColorType(whiteIsZero.get()), FIC_MINISWHITE);

    for (const Bitmap* picture : {&blackIsZero, &whiteIsZero}) {
        for (const char* ext : {"pbm", "wbmp", "jxr", "bmp", "png", "tiff", "ico"}) {
            TempFolder folder;
            const std::string reference = folder / "ref.png";
            ASSERT_TRUE(FreeImage_Save(FIF_PNG, blackIsZero.get(), reference.c_str()));
            const std::string path = SaveAs(*picture, ext, 1, folder);
            ASSERT_FALSE(path.empty()) << ext;
            const std::string readable = Readable(path, CheckFor(ext), 1);
            EXPECT_EQ(Compare(readable, reference, "AE", 0, false), 0)
                << ext << (picture == &whiteIsZero ? " with white as 0" : " with black as 0");
        }
    }
}

// A colour palette picture reaches the 8-bit writers unchanged when it was loaded at 8 bits.
TEST(SaveOutput, ColourPalettesAtEightBitsGiveValidFiles) {
    const Bitmap palette = Converted(Rose(), "png", 8);
    ASSERT_EQ(FreeImage_GetColorType(palette.get()), FIC_PALETTE);
    struct Case {
        const char* ext;
        bool grey;       // the format holds grey levels only
        double maxRmse;  // 0: exact
    };
    const Case cases[] = {{"jpg", false, 0.03}, {"j2k", false, 0.15}, {"jp2", false, 0.15},
                          {"jxr", false, 0},    {"pgm", true, 0},     {"tga", false, 0}};
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = SaveAs(palette, c.ext, 8, folder);
        ASSERT_FALSE(path.empty()) << c.ext << ": " << LastLibraryMessage();
        const Bitmap expected(c.grey ? FreeImage_ConvertToGreyscale(palette.get())
                                     : FreeImage_Clone(palette.get()));
        const std::string reference = folder / "ref.png";
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, expected.get(), reference.c_str()));
        const std::string readable = Readable(path, CheckFor(c.ext), 8);
        if (c.maxRmse > 0) {
            EXPECT_LE(Compare(readable, reference, "RMSE", 0, false), c.maxRmse) << c.ext;
        } else {
            EXPECT_EQ(Compare(readable, reference, "AE", 0, false), 0) << c.ext;
        }
    }
}

// Targa knows 16-bit pixels only as 5-5-5; a 5-6-5 picture is converted, not mislabelled.
TEST(SaveOutput, SixteenBitTargaIsFiveFiveFiveEvenFromFiveSixFive) {
    TempFolder folder;
    const Bitmap picture(FreeImage_ConvertTo16Bits565(Rose().get()));
    const std::string path = SaveAs(picture, "tga", 16, folder);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(StoredDepth(path, "tga"), 16);
    const Bitmap expected(FreeImage_ConvertTo24Bits(picture.get()));
    const std::string reference = folder / "ref.png";
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, expected.get(), reference.c_str()));
    // 5-5-5 keeps one bit of green less than 5-6-5: within 2 %.
    EXPECT_EQ(Compare(Readable(path, CheckFor("tga"), 16), reference, "AE", 2.0, false), 0);
}

// The 16-bit layouts as the headers state them: 5-5-5 for icons, 5-6-5 bit fields for BMP.
TEST(SaveOutput, SixteenBitLayoutsInTheHeaders) {
    TempFolder folder;
    const Bitmap icon = Converted(Rose(), "ico", 16);
    const std::string ico = SaveAs(icon, "ico", 16, folder);
    ASSERT_FALSE(ico.empty());
    const std::string iconBytes = ReadFile(ico);
    EXPECT_EQ(U16At(iconBytes, 22 + 14), 16);
    EXPECT_EQ(U32At(iconBytes, 22 + 16), 0u);  // BI_RGB: 5-5-5 by definition

    const Bitmap bitmap = Converted(Rose(), "bmp", 16);
    const std::string bmp = SaveAs(bitmap, "bmp", 16, folder);
    ASSERT_FALSE(bmp.empty());
    const std::string bmpBytes = ReadFile(bmp);
    EXPECT_EQ(U32At(bmpBytes, 30), 3u);  // BI_BITFIELDS
    EXPECT_EQ(U32At(bmpBytes, 54), 0xF800u);
    EXPECT_EQ(U32At(bmpBytes, 58), 0x07E0u);
    EXPECT_EQ(U32At(bmpBytes, 62), 0x001Fu);
}

// libtiff reports dozens of internal errors on every TIFF save; none may reach the console.
TEST(SaveOutput, LibraryChatterStaysOffTheConsole) {
    TempFolder folder;
    const std::string captured = folder / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    const bool written = !SaveAs(Rose(), "tiff", 24, folder).empty();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadFile(captured), "");
    EXPECT_NE(LastLibraryMessage().find("libtiff"), std::string::npos);
}

}  // namespace
}  // namespace tessaro
