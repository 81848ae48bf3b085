/*
 * Holds the per-format table that drives saving: for each output extension, the function that
 * writes it, an optional repair applied to the bitmap before FreeImage writes, the settings that
 * become FreeImage save flags, and facts about its 8-bit and 16-bit forms and its largest side.
 * Most rows use the generic FreeImage path, which saves through a handle over CheckedFile so that
 * failed writes are reported. Others go to DevIL, OpenJPEG, the program's PNG writer, an icon
 * writer or the vector writer, some falling back to FreeImage. FindWriterRow serves both
 * ComputeSaveFlags and SaveOutput.
 */
#include "engine/save/writer_rows.h"

#include "app/codes.h"
#include "engine/save/devil_save.h"
#include "engine/save/dib_writers.h"
#include "engine/save/jpeg2000_save.h"
#include "engine/save/jxr_save.h"
#include "engine/save/png_writer.h"
#include "engine/save/repairs.h"
#include "engine/save/vector_save.h"
#include "platform/file_io.h"

namespace tessaro {
namespace {

// ---------------------------------------------------------------------------------------------
// Save flags.

constexpr FlagChoice kBmpCompression[] = {{1, BMP_SAVE_RLE}};
// The value is the setting's index; a value not listed adds no flag, since these terms do not pass
// the number itself.
constexpr FlagChoice kExrCompression[] = {
    {0, EXR_NONE}, {1, EXR_ZIP}, {2, EXR_PIZ}, {3, EXR_PXR24}, {4, EXR_B44}};
constexpr FlagChoice kJpgChroma[] = {{0, JPEG_SUBSAMPLING_444},
                                     {1, JPEG_SUBSAMPLING_422},
                                     {2, JPEG_SUBSAMPLING_420},
                                     {3, JPEG_SUBSAMPLING_411}};
// A JpgSaveAs of 0 is not listed, so it adds no flag and FreeImage's default applies.
constexpr FlagChoice kJpgSaveAs[] = {{1, JPEG_BASELINE}, {2, JPEG_OPTIMIZE}, {3, JPEG_PROGRESSIVE}};
// Paired with a setting that always returns 0, so every JXR save asks for lossless.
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
// Quality 100 becomes the lossless flag; any other quality, say 75, is passed as the number 75
// itself, since the term sets numberItself.
constexpr FlagChoice kWebpQuality[] = {{100, WEBP_LOSSLESS}};

using S = ConverterSettings;

const FlagTerm kBmpFlags[] = {
    {[](const S& s) { return int{s.BmpCompression}; }, kBmpCompression, false}};
const FlagTerm kExrFlags[] = {
    {[](const S& s) { return int{s.ExrCompression}; }, kExrCompression, false}};
// An empty choice list with numberItself passes JpgQuality straight into the flags: quality 85
// with chroma 2 and save-as 3 gives 85 | JPEG_SUBSAMPLING_420 | JPEG_PROGRESSIVE.
const FlagTerm kJpgFlags[] = {{[](const S& s) { return int{s.JpgQuality}; }, {}, true},
                              {[](const S& s) { return int{s.JpgChroma}; }, kJpgChroma, false},
                              {[](const S& s) { return int{s.JpgSaveAs}; }, kJpgSaveAs, false}};
const FlagTerm kJxrFlags[] = {{[](const S&) { return 0; }, kJxrAlways, false}};
// Interlacing is folded to 0 or 1 first, so any nonzero setting matches the choice 1.
const FlagTerm kPngFlags[] = {
    {[](const S& s) { return int{s.PngCompression}; }, kPngCompression, false},
    {[](const S& s) { return s.PngInterlaced != 0 ? 1 : 0; }, kPngInterlaced, false}};
const FlagTerm kTgaFlags[] = {
    {[](const S& s) { return int{s.TgaCompression}; }, kTgaCompression, false}};
const FlagTerm kTiffFlags[] = {
    {[](const S& s) { return int{s.TiffCompression}; }, kTiffCompression, false},
    {[](const S& s) { return int{s.TiffColorMode}; }, kTiffColorMode, false}};
const FlagTerm kWebpFlags[] = {{[](const S& s) { return int{s.WebpQuality}; }, kWebpQuality, true}};

// ---------------------------------------------------------------------------------------------
// Writers.

// FreeImage's own file output ignores what fwrite and fclose report; through this handle every
// short write is seen.
unsigned ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* file = static_cast<CheckedFile*>(handle);
    // Reports whole items from the byte count the file returns, and a size of 0 returns 0 rather
    // than dividing by zero.
    return size == 0 ? 0 : static_cast<unsigned>(file->Read(buffer, size_t{size} * count) / size);
}
unsigned WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* file = static_cast<CheckedFile*>(handle);
    // A short write shows as fewer items: asked for 3 items of 4 bytes, 10 bytes written gives 10
    // / 4 = 2, which FreeImage sees as a failure.
    return size == 0 ? 0 : static_cast<unsigned>(file->Write(buffer, size_t{size} * count) / size);
}
int SeekProc(fi_handle handle, long offset, int origin) {
    // FreeImage expects 0 on success and nonzero on failure, as with fseek.
    return static_cast<CheckedFile*>(handle)->Seek(offset, origin) ? 0 : -1;
}
long TellProc(fi_handle handle) {
    return static_cast<long>(static_cast<CheckedFile*>(handle)->Tell());
}

bool WriteWithFreeImage(FIBITMAP* image, const std::string& path, const WriterRow& row,
                        const RunState& state, const ConverterSettings&) {
    // Owns any repaired copy, so it must stay in scope until the save below has finished.
    Bitmap holder;
    FIBITMAP* ready = row.repair != nullptr ? row.repair(image, holder) : image;
    // Null means the repair could not make its copy; nothing is written.
    if (ready == nullptr) {
        return false;
    }
    CheckedFile file(path);
    FreeImageIO io{ReadProc, WriteProc, SeekProc, TellProc};
    // An invalid file skips the save altogether.
    const bool written =
        file.Valid() && FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(state.FormatId),
                                               ready, &io, &file, state.SaveFlags);
    // Finish is evaluated first so the file is always finished, even after a failed save, and a
    // failure in finishing fails the write even when the save succeeded.
    return file.Finish() && written;
}

bool WriteWithDevil(FIBITMAP* image, const std::string& path, const WriterRow&,
                    const RunState& state, const ConverterSettings&) {
    return SaveWithDevil(image, state.FormatId, path);
}

// An 8-bit BMP with the "used colours only" colour table is composed here; the rest is
// FreeImage's.
bool WriteBmp(FIBITMAP* image, const std::string& path, const WriterRow& row, const RunState& state,
              const ConverterSettings& settings) {
    // Only the 8-bit form with the exact colour table takes the dedicated writer; every other BMP,
    // RLE included, is FreeImage's.
    if (state.OutputBpp == 8 && settings.BmpColorTable == kColorTableExact) {
        return WriteExactPaletteBmp(image, state.FormatId, state.SaveFlags, path);
    }
    return WriteWithFreeImage(image, path, row, state, settings);
}

// FreeImage writes only square icons of 16 to 256 pixels and marks 16-bit ones as bit-field
// images without the masks; this writer takes every size an icon can hold.
bool WriteIco(FIBITMAP* image, const std::string& path, const WriterRow&, const RunState&,
              const ConverterSettings&) {
    return WriteIcon(image, path);
}

bool WriteJxr(FIBITMAP* image, const std::string& path, const WriterRow&, const RunState&,
              const ConverterSettings&) {
    return SaveJxr(image, path);
}

// FreeImage's JPEG-2000 writers fail on the smallest pictures, which OpenJPEG then writes.
template <bool kJp2>
bool WriteJpeg2000File(FIBITMAP* image, const std::string& path, const WriterRow& row,
                       const RunState& state, const ConverterSettings& settings) {
    if (!TooSmallForFreeImageJpeg2000(image)) {
        // Larger pictures take the generic path, which applies the row's repair itself.
        return WriteWithFreeImage(image, path, row, state, settings);
    }
    Bitmap holder;
    // This template serves only the j2k and jp2 rows, whose repair is ForJpeg2000, so the small
    // picture gets the same repair; holder keeps any copy alive through the write.
    return WriteJpeg2000(row.repair(image, holder), kJp2, state.SaveFlags, path);
}

// PNG is the program's own writer (faster, smaller files); FreeImage writes what only it knows
// how to carry (an ICC profile, a background colour, text).
bool WritePngFile(FIBITMAP* image, const std::string& path, const WriterRow& row,
                  const RunState& state, const ConverterSettings& settings) {
    if (!PngWriterTakes(image)) {
        return WriteWithFreeImage(image, path, row, state, settings);
    }
    PngOptions options = PngOptionsFor(settings.PngCompression, settings.PngInterlaced != 0);
    // With automatic depth the PNG writer may choose the fewest colours the picture needs.
    options.fewestColours = state.AutoBpp != 0;
    return WritePng(image, path, options);
}

// ---------------------------------------------------------------------------------------------

constexpr auto k565 = SixteenBitLayout::Rgb565;
// Only the ico and tga rows use the 5-5-5 layout; every other row uses 5-6-5.
constexpr auto k555 = SixteenBitLayout::Rgb555;
// Named so that the table's writer column stays narrow.
constexpr WriteFunction kFreeImage = WriteWithFreeImage;
constexpr WriteFunction kDevil = WriteWithDevil;
// Icons hold at most 128 x 128 pixels.
constexpr int kLargestIconSide = 128;

// clang-format off
const WriterRow kWriterRows[] = {
    // ext    writer                    repair       flags       grey-8 16-bit largest side
    {"bmp",  WriteBmp,                 nullptr,     kBmpFlags,  false, k565, 0},
    {"dds",  kDevil,                   nullptr,     {},         false, k565, 0},
    {"exr",  kFreeImage,               nullptr,     kExrFlags,  false, k565, 0},
    {"gif",  kFreeImage,               nullptr,     {},         false, k565, 0},
    {"hdr",  kFreeImage,               nullptr,     {},         false, k565, 0},
    {"ico",  WriteIco,                 nullptr,     {},         false, k555, kLargestIconSide},
    {"j2k",  WriteJpeg2000File<false>, ForJpeg2000, {},         true,  k565, 0},
    {"jng",  kFreeImage,               nullptr,     {},         false, k565, 0},
    {"jp2",  WriteJpeg2000File<true>,  ForJpeg2000, {},         true,  k565, 0},
    {"jpg",  kFreeImage,               nullptr,     kJpgFlags,  true,  k565, 0},
    {"jxr",  WriteJxr,                 nullptr,     kJxrFlags,  true,  k565, 0},
    {"pbm",  kFreeImage,               ForPbm,      {},         false, k565, 0},
    {"pcx",  kDevil,                   nullptr,     {},         false, k565, 0},
    {"pfm",  kFreeImage,               ForPfm,      {},         false, k565, 0},
    {"pgm",  kFreeImage,               ForPgm,      {},         false, k565, 0},
    {"png",  WritePngFile,             nullptr,     kPngFlags,  false, k565, 0},
    {"ppm",  kFreeImage,               nullptr,     {},         false, k565, 0},
    {"psd",  kDevil,                   nullptr,     {},         false, k565, 0},
    {"tga",  kFreeImage,               ForTga,      kTgaFlags,  false, k555, 0},
    {"tiff", kFreeImage,               nullptr,     kTiffFlags, false, k565, 0},
    {"wbmp", kFreeImage,               ForWbmp,     {},         false, k565, 0},
    {"webp", kFreeImage,               nullptr,     kWebpFlags, false, k565, 0},
    {"xpm",  kFreeImage,               nullptr,     {},         false, k565, 0},
    {"svg",  WriteVectorDocument,      nullptr,     {},         false, k565, 0},
    {"pdf",  WriteVectorDocument,      nullptr,     {},         false, k565, 0},
};
// clang-format on

}  // namespace

// The span covers the whole array, so its length follows the table.
std::span<const WriterRow> WriterRows() { return kWriterRows; }

const WriterRow* FindWriterRow(std::string_view ext) {
    // A linear, case-sensitive exact match; "JPG" or "tif" finds no row and gives nullptr.
    for (const WriterRow& row : kWriterRows) {
        if (ext == row.ext) {
            return &row;
        }
    }
    return nullptr;
}

int32_t ComputeSaveFlags(std::string_view ext, const ConverterSettings& settings) {
    const WriterRow* row = FindWriterRow(ext);
    int32_t flags = 0;
    if (row == nullptr) {
        // An unknown extension gives no flags rather than an error.
        return flags;
    }
    for (const FlagTerm& term : row->flags) {
        const int value = term.setting(settings);
        bool listed = false;
        for (const FlagChoice& choice : term.choices) {
            // Each matching choice is ORed in, so a value listed twice would add both flags.
            if (choice.value == value) {
                flags |= choice.flag;
                listed = true;
            }
        }
        // Only an unlisted value falls back to the number itself, so a listed WebP quality of 100
        // never adds 100 to the flags.
        if (!listed && term.numberItself) {
            flags |= value;
        }
    }
    return flags;
}

}  // namespace tessaro
