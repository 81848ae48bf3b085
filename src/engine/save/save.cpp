#include "engine/save/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "app/formats.h"
#include "engine/save/devil_save.h"
#include "engine/save/dib_writers.h"
#include "engine/save/jpeg2000_save.h"
#include "engine/save/jxr_encoder.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

// ---------------------------------------------------------------------------------------------
// Save flags: for each extension, the settings that contribute and the flag of each value.

struct FlagChoice {
    int value;
    int32_t flag;
};

// One setting's contribution: the flag of its value from `choices`; a value not listed gives
// the value itself when `numberItself` is set, else nothing.
struct FlagTerm {
    std::string_view ext;
    int (*setting)(const ConverterSettings&);
    std::span<const FlagChoice> choices;
    bool numberItself;
};

constexpr FlagChoice kBmpCompression[] = {{1, BMP_SAVE_RLE}};
constexpr FlagChoice kExrCompression[] = {
    {0, EXR_NONE}, {1, EXR_ZIP}, {2, EXR_PIZ}, {3, EXR_PXR24}, {4, EXR_B44}};
constexpr FlagChoice kJpgChroma[] = {{0, JPEG_SUBSAMPLING_444},
                                     {1, JPEG_SUBSAMPLING_422},
                                     {2, JPEG_SUBSAMPLING_420},
                                     {3, JPEG_SUBSAMPLING_411}};
constexpr FlagChoice kJpgSaveAs[] = {{1, JPEG_BASELINE}, {2, JPEG_OPTIMIZE}, {3, JPEG_PROGRESSIVE}};
constexpr FlagChoice kJxrAlways[] = {{0, JXR_LOSSLESS}};
constexpr FlagChoice kPngCompression[] = {{0, PNG_Z_NO_COMPRESSION},
                                          {1, PNG_Z_BEST_SPEED},
                                          {2, PNG_Z_DEFAULT_COMPRESSION},
                                          {3, PNG_Z_BEST_COMPRESSION}};
constexpr FlagChoice kPngInterlaced[] = {{1, PNG_INTERLACED}};
constexpr FlagChoice kTgaCompression[] = {{1, TARGA_SAVE_RLE}};
constexpr FlagChoice kTiffCompression[] = {
    {0, TIFF_NONE},     {1, TIFF_CCITTFAX3}, {2, TIFF_CCITTFAX4},
    {3, TIFF_PACKBITS}, {4, TIFF_DEFLATE},   {5, TIFF_ADOBE_DEFLATE},
    {6, TIFF_LZW},      {7, TIFF_JPEG},      {8, TIFF_LOGLUV}};
constexpr FlagChoice kTiffColorMode[] = {{1, TIFF_CMYK}};
constexpr FlagChoice kWebpQuality[] = {{100, WEBP_LOSSLESS}};

const FlagTerm kFlagTerms[] = {
    {"bmp", [](const ConverterSettings& s) { return int{s.BmpCompression}; }, kBmpCompression,
     false},
    {"exr", [](const ConverterSettings& s) { return int{s.ExrCompression}; }, kExrCompression,
     false},
    {"jpg", [](const ConverterSettings& s) { return int{s.JpgQuality}; }, {}, true},
    {"jpg", [](const ConverterSettings& s) { return int{s.JpgChroma}; }, kJpgChroma, false},
    {"jpg", [](const ConverterSettings& s) { return int{s.JpgSaveAs}; }, kJpgSaveAs, false},
    {"jxr", [](const ConverterSettings&) { return 0; }, kJxrAlways, false},
    {"png", [](const ConverterSettings& s) { return int{s.PngCompression}; }, kPngCompression,
     false},
    {"png", [](const ConverterSettings& s) { return s.PngInterlaced != 0 ? 1 : 0; }, kPngInterlaced,
     false},
    {"tga", [](const ConverterSettings& s) { return int{s.TgaCompression}; }, kTgaCompression,
     false},
    {"tiff", [](const ConverterSettings& s) { return int{s.TiffCompression}; }, kTiffCompression,
     false},
    {"tiff", [](const ConverterSettings& s) { return int{s.TiffColorMode}; }, kTiffColorMode,
     false},
    {"webp", [](const ConverterSettings& s) { return int{s.WebpQuality}; }, kWebpQuality, true},
};

// ---------------------------------------------------------------------------------------------
// Library diagnostics.

std::mutex& MessageLock() {
    static std::mutex lock;
    return lock;
}

std::string& LastMessage() {
    static std::string message;
    return message;
}

void Remember(std::string text) {
    std::lock_guard<std::mutex> guard(MessageLock());
    LastMessage() = std::move(text);
}

void OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
    Remember("FreeImage (format " + std::to_string(static_cast<int>(format)) +
             "): " + (message != nullptr ? message : ""));
}

// libtiff reports an internal error for every EXIF tag FreeImage writes into a TIFF; none of
// its messages belongs on the console.
void OnTiffMessage(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    Remember(std::string("libtiff ") + (module != nullptr ? module : "") + ": " + text);
}

// ---------------------------------------------------------------------------------------------
// Scratch files beside the output.

// Creates `path` if no file of that name exists yet; false when it exists or cannot be made.
bool ClaimName(const std::string& path) {
    return Fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)).Close();
}

std::string RandomLetters(size_t count) {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string letters;
    for (size_t i = 0; i < count; ++i) {
        letters += static_cast<char>(letter(generator));
    }
    return letters;
}

// A scratch file in the output's folder that is removed again unless it was renamed over the
// output. Its name is state.TempPath when that lies in the output's folder and is free (an
// existing file of that name is never touched); otherwise a fresh hidden name.
class ScratchFile {
  public:
    explicit ScratchFile(const RunState& state) {
        const std::string folder = FolderOf(state.OutputPath);
        if (!state.TempPath.empty() && FolderOf(state.TempPath) == folder &&
            state.TempPath != state.OutputPath && ClaimName(state.TempPath)) {
            path_ = state.TempPath;
            return;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = folder + ".tessaro-" + RandomLetters(10) + "." +
                                    (state.OutputExt.empty() ? "tmp" : state.OutputExt);
            if (ClaimName(candidate)) {
                path_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST) {
                return;
            }
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }

    const std::string& Path() const { return path_; }

    // Renames the finished scratch file over `target`; false (and the file still removed on
    // destruction) when it is empty or the rename fails.
    bool CommitTo(const std::string& target) {
        struct stat info {};
        if (path_.empty() || stat(path_.c_str(), &info) != 0 || info.st_size <= 0 ||
            rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

  private:
    std::string path_;
};

// ---------------------------------------------------------------------------------------------
// Repairs for FreeImage writers that mishandle some bitmaps.

int Luminance(const RGBQUAD& c) { return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue; }

// A copy of a 1-bit bitmap with every bit inverted and the two palette entries swapped: the
// same picture with the opposite bit meaning.
Bitmap SwapBitMeaning(FIBITMAP* image) {
    Bitmap copy(FreeImage_Clone(image));
    if (!copy) {
        return copy;
    }
    const unsigned bytes = FreeImage_GetLine(copy.get());
    for (unsigned y = 0; y < FreeImage_GetHeight(copy.get()); ++y) {
        BYTE* line = FreeImage_GetScanLine(copy.get(), static_cast<int>(y));
        for (unsigned x = 0; x < bytes; ++x) {
            line[x] = static_cast<BYTE>(~line[x]);
        }
    }
    RGBQUAD* palette = FreeImage_GetPalette(copy.get());
    std::swap(palette[0], palette[1]);
    return copy;
}

// FreeImage's PBM and WBMP writers store the raw bits and ignore the palette, while PBM means
// black by a set bit and WBMP white. `oneIsDark` is the meaning the format needs.
FIBITMAP* WithBitMeaning(FIBITMAP* image, bool oneIsDark, Bitmap& holder) {
    const RGBQUAD* palette = FreeImage_GetPalette(image);
    if (FreeImage_GetBPP(image) != 1 || palette == nullptr) {
        return image;
    }
    const int zero = Luminance(palette[0]);
    const int one = Luminance(palette[1]);
    if (zero == one || (one < zero) == oneIsDark) {
        return image;
    }
    holder = SwapBitMeaning(image);
    return holder.get();
}

FIBITMAP* ForPbm(FIBITMAP* image, Bitmap& holder) { return WithBitMeaning(image, true, holder); }
FIBITMAP* ForWbmp(FIBITMAP* image, Bitmap& holder) { return WithBitMeaning(image, false, holder); }

// FreeImage writes PFM rows top first; the format stores the bottom row first.
FIBITMAP* ForPfm(FIBITMAP* image, Bitmap& holder) {
    holder.reset(FreeImage_Clone(image));
    if (holder && !FreeImage_FlipVertical(holder.get())) {
        holder.reset();
    }
    return holder.get();
}

// PGM holds grey levels; FreeImage would write a colour palette's indices as if they were.
FIBITMAP* ForPgm(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) != 8 || FreeImage_GetColorType(image) == FIC_MINISBLACK) {
        return image;
    }
    holder.reset(FreeImage_ConvertToGreyscale(image));
    return holder.get();
}

// FreeImage's JPEG-2000 writers refuse colour palettes (they take 8-bit grey only), so such a
// picture keeps its colours as 24-bit.
FIBITMAP* ForJpeg2000(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) > 8 || FreeImage_GetColorType(image) != FIC_PALETTE) {
        return image;
    }
    holder.reset(FreeImage_ConvertTo24Bits(image));
    return holder.get();
}

// 16-bit Targa pixels are always 5-5-5.
FIBITMAP* ForTga(FIBITMAP* image, Bitmap& holder) {
    if (FreeImage_GetBPP(image) != 16 || FreeImage_GetRedMask(image) == FI16_555_RED_MASK) {
        return image;
    }
    holder.reset(FreeImage_ConvertTo16Bits555(image));
    return holder.get();
}

struct FormatRepair {
    std::string_view ext;
    FIBITMAP* (*repair)(FIBITMAP* image, Bitmap& holder);
};

constexpr FormatRepair kFormatRepairs[] = {
    {"pbm", ForPbm},      {"wbmp", ForWbmp},    {"pfm", ForPfm}, {"pgm", ForPgm},
    {"j2k", ForJpeg2000}, {"jp2", ForJpeg2000}, {"tga", ForTga},
};

bool SaveWithFreeImage(FIBITMAP* image, const RunState& state, const std::string& path) {
    Bitmap holder;
    FIBITMAP* ready = image;
    for (const FormatRepair& entry : kFormatRepairs) {
        if (entry.ext == state.OutputExt) {
            ready = entry.repair(image, holder);
        }
    }
    return ready != nullptr && FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(state.FormatId), ready,
                                              path.c_str(), state.SaveFlags);
}

// ---------------------------------------------------------------------------------------------
// JPEG XR through jxrlib (FreeImage's own JPEG XR writer fails on every save here).

float DotsPerInch(unsigned dotsPerMetre) {
    return dotsPerMetre == 0 ? 96.0f : static_cast<float>(dotsPerMetre) * 0.0254f;
}

// The layout jxrlib is given for `image`, converting it in `holder` where no layout fits: 8-bit
// and 1-bit pictures go as grey levels or black and white when their palette is grey, colour
// palettes and other depths as 24-bit colour.
FIBITMAP* JxrReady(FIBITMAP* image, JxrPicture& picture, Bitmap& holder) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image);
    const unsigned bpp = FreeImage_GetBPP(image);
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(image);
    if (type == FIT_RGB16) {
        picture.layout = JxrLayout::kRgb48;
        return image;
    }
    if (type == FIT_RGBF) {
        picture.layout = JxrLayout::kRgbFloat96;
        return image;
    }
    if (type == FIT_BITMAP) {
        if (bpp == 1 && (colour == FIC_MINISBLACK || colour == FIC_MINISWHITE)) {
            picture.layout = JxrLayout::kBlackWhite;
            picture.oneIsBlack = colour == FIC_MINISWHITE;
            return image;
        }
        if (bpp == 8 && colour == FIC_MINISBLACK) {
            picture.layout = JxrLayout::kGray8;
            return image;
        }
        if (bpp == 8 && colour == FIC_MINISWHITE) {
            holder.reset(FreeImage_ConvertToGreyscale(image));
            picture.layout = JxrLayout::kGray8;
            return holder.get();
        }
        if (bpp == 16) {
            picture.layout = FreeImage_GetRedMask(image) == FI16_555_RED_MASK ? JxrLayout::kBgr555
                                                                              : JxrLayout::kBgr565;
            return image;
        }
        if (bpp == 24 || bpp == 32) {
            picture.layout = bpp == 24 ? JxrLayout::kBgr24 : JxrLayout::kBgra32;
            return image;
        }
    }
    holder.reset(FreeImage_ConvertTo24Bits(image));
    picture.layout = JxrLayout::kBgr24;
    return holder.get();
}

bool SaveJxr(FIBITMAP* image, const std::string& path) {
    JxrPicture picture;
    Bitmap holder;
    FIBITMAP* ready = JxrReady(image, picture, holder);
    if (ready == nullptr) {
        return false;
    }
    picture.width = FreeImage_GetWidth(ready);
    picture.height = FreeImage_GetHeight(ready);
    picture.stride = FreeImage_GetPitch(ready);
    picture.dpiX = DotsPerInch(FreeImage_GetDotsPerMeterX(ready));
    picture.dpiY = DotsPerInch(FreeImage_GetDotsPerMeterY(ready));
    // FreeImage keeps the bottom row first; the encoder wants the top row first.
    std::vector<uint8_t> rows(static_cast<size_t>(picture.stride) * picture.height);
    for (unsigned y = 0; y < picture.height; ++y) {
        std::memcpy(rows.data() + static_cast<size_t>(y) * picture.stride,
                    FreeImage_GetScanLine(ready, static_cast<int>(picture.height - 1 - y)),
                    picture.stride);
    }
    picture.rows = rows.data();
    return EncodeJxr(picture, path);
}

// ---------------------------------------------------------------------------------------------

// Writes `image` to `path` in the run's format by the writer that handles it soundly.
bool WriteImage(FIBITMAP* image, const std::string& path, const RunState& state,
                const ConverterSettings& settings) {
    const std::string& ext = state.OutputExt;
    if (IsDevilFormat(ext)) {
        return SaveWithDevil(image, state.FormatId, path);
    }
    if (ext == "bmp" && state.OutputBpp == 8 && settings.BmpColorTable == 1) {
        return WriteExactPaletteBmp(image, state.FormatId, state.SaveFlags, path);
    }
    if (ext == "ico") {
        // FreeImage writes only square icons of 16 to 256 pixels and marks 16-bit ones as
        // bit-field images without the masks; this writer takes every size an icon can hold.
        return WriteIcon(image, path);
    }
    if (ext == "jxr") {
        return SaveJxr(image, path);
    }
    if ((ext == "j2k" || ext == "jp2") && TooSmallForFreeImageJpeg2000(image)) {
        Bitmap holder;
        return WriteJpeg2000(ForJpeg2000(image, holder), ext == "jp2", state.SaveFlags, path);
    }
    return SaveWithFreeImage(image, state, path);
}

}  // namespace

int32_t ComputeSaveFlags(std::string_view ext, const ConverterSettings& settings) {
    int32_t flags = 0;
    for (const FlagTerm& term : kFlagTerms) {
        if (term.ext != ext) {
            continue;
        }
        const int value = term.setting(settings);
        bool listed = false;
        for (const FlagChoice& choice : term.choices) {
            if (choice.value == value) {
                flags |= choice.flag;
                listed = true;
            }
        }
        if (!listed && term.numberItself) {
            flags |= value;
        }
    }
    return flags;
}

bool SaveOutput(const Bitmap& image, const RunState& state, const ConverterSettings& settings) {
    InstallLibraryMessageHandlers();
    if (!image || Width(image) == 0 || Height(image) == 0 || state.OutputPath.empty()) {
        return false;
    }
    ScratchFile scratch(state);
    if (scratch.Path().empty()) {
        return false;
    }
    return WriteImage(image.get(), scratch.Path(), state, settings) &&
           scratch.CommitTo(state.OutputPath);
}

void InstallLibraryMessageHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        FreeImage_SetOutputMessage(OnFreeImageMessage);
        TIFFSetErrorHandler(OnTiffMessage);
        TIFFSetWarningHandler(OnTiffMessage);
    });
}

std::string LastLibraryMessage() {
    std::lock_guard<std::mutex> guard(MessageLock());
    return LastMessage();
}

}  // namespace tessaro
