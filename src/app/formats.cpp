/*
 * Holds the fixed format tables behind formats.h and the lookups over them. Each output row ties
 * an extension to a library id, a description, its allowed depths and a member pointer into
 * ConverterSettings, and kOutputExtensions is built from those rows, so both spans share one order
 * and one index. Input rows map each extension to its family's main extension, and the accepted
 * input extensions are those whose family appears in kInputFormatList. Lookups compare exact
 * lower-case text; only CanonicalOutputExt and IsAcceptedExtension lower the caller's text first.
 */
#include "app/formats.h"

#include <algorithm>
#include <array>

#include "app/codes.h"
#include "app/text.h"

namespace tessaro {
namespace {

// Each list is ascending, as OutputFormatInfo::depths requires, and several rows share one list by
// pointing at the same array.
constexpr int kBmpDepths[] = {1, 4, 8, 16, 24, 32};
constexpr int kFloatDepths[] = {96};
constexpr int kEightBit[] = {8};
constexpr int kJpeg2000Depths[] = {8, 24, 32, 48};
constexpr int kJngDepths[] = {24, 32};
constexpr int kJpgDepths[] = {8, 24};
constexpr int kJxrDepths[] = {1, 8, 16, 24, 32, 48, 96};
constexpr int kOneBit[] = {1};
constexpr int kPngDepths[] = {1, 4, 8, 24, 32, 48};
constexpr int kPpmDepths[] = {24, 48};
constexpr int kTgaDepths[] = {8, 16, 24, 32};
constexpr int kTiffDepths[] = {1, 4, 8, 24, 32, 48, 96};
constexpr int kWebpDepths[] = {24, 32};
constexpr int kTrueColour[] = {24};
constexpr int kTrueColourAlpha[] = {32};
// The depths of the pictures SVG and PDF files embed.
constexpr int kVectorDepths[] = {8, 24, 32};

constexpr FormatLibrary kFi = FormatLibrary::FreeImage;
constexpr FormatLibrary kIl = FormatLibrary::DevIL;
constexpr FormatLibrary kCa = FormatLibrary::Cairo;
using S = ConverterSettings;

// clang-format off
constexpr OutputFormatInfo kOutputCatalogue[kOutputFormatCount] = {
    {"bmp",  0,    kFi, "Windows or OS/2 Bitmap",      kBmpDepths,       &S::BmpBpp},
    {"dds",  1079, kIl, "DirectDraw Surface",          kTrueColourAlpha, &S::DdsBpp},
    {"exr",  29,   kFi, "ILM OpenEXR",                 kFloatDepths,     &S::ExrBpp},
    {"gif",  25,   kFi, "Graphics Interchange Format", kEightBit,        &S::GifBpp},
    {"hdr",  26,   kFi, "High Dynamic Range Image",    kFloatDepths,     &S::HdrBpp},
    {"ico",  1,    kFi, "Windows Icon",                kBmpDepths,       &S::IcoBpp},
    {"j2k",  30,   kFi, "JPEG-2000 Codestream",        kJpeg2000Depths,  &S::J2kBpp},
    {"jng",  3,    kFi, "JPEG Network Graphics",       kJngDepths,       &S::JngBpp},
    {"jp2",  31,   kFi, "JPEG-2000 File Format",       kJpeg2000Depths,  &S::Jp2Bpp},
    {"jpg",  2,    kFi, "JPEG File Format",            kJpgDepths,       &S::JpgBpp},
    {"jxr",  36,   kFi, "JPEG XR Image Format",        kJxrDepths,       &S::JxrBpp},
    {"pbm",  7,    kFi, "Portable Bitmap",             kOneBit,          &S::PbmBpp},
    {"pcx",  1064, kIl, "ZSoft Paintbrush",            kTrueColour,      &S::PcxBpp},
    {"pfm",  32,   kFi, "Portable Floatmap",           kFloatDepths,     &S::PfmBpp},
    {"pgm",  11,   kFi, "Portable Greymap",            kEightBit,        &S::PgmBpp},
    {"png",  13,   kFi, "Portable Network Graphics",   kPngDepths,       &S::PngBpp},
    {"ppm",  14,   kFi, "Portable Pixelmap",           kPpmDepths,       &S::PpmBpp},
    {"psd",  1081, kIl, "Adobe Photoshop",             kTrueColourAlpha, &S::PsdBpp},
    {"tga",  17,   kFi, "Truevision Targa",            kTgaDepths,       &S::TgaBpp},
    {"tiff", 18,   kFi, "Tagged Image File Format",    kTiffDepths,      &S::TiffBpp},
    {"wbmp", 19,   kFi, "Wireless Bitmap",             kOneBit,          &S::WbmpBpp},
    {"webp", 35,   kFi, "Google WebP Image Format",    kWebpDepths,      &S::WebpBpp},
    {"xpm",  23,   kFi, "X11 Pixmap Format",           kTrueColour,      &S::XpmBpp},
    {"svg",  2001, kCa, "Scalable Vector Graphics",    kVectorDepths,    &S::SvgBpp},
    {"pdf",  2002, kCa, "Portable Document Format",    kVectorDepths,    &S::PdfBpp},
};
// clang-format on

// The extensions of the rows, in row order.
constexpr std::array<const char*, kOutputFormatCount> kOutputExtensions = [] {
    // The lambda initialises a constexpr array, so it is evaluated at compile time and costs
    // nothing at start-up.
    std::array<const char*, kOutputFormatCount> exts{};
    for (int i = 0; i < kOutputFormatCount; ++i) {
        // Copies the ext of each of the kOutputFormatCount rows, so index i here and row i of
        // OutputFormats always name the same format; a new format needs its row and a larger
        // kOutputFormatCount.
        exts[static_cast<size_t>(i)] = kOutputCatalogue[i].ext;
    }
    return exts;
}();

// clang-format off
// Families with their members, main extension first. A member may carry its own description.
constexpr InputFormatInfo kInputCatalogue[] = {
    {"bmp", "bmp", "Windows or OS/2 Bitmap"}, {"rle", "bmp", "Windows or OS/2 Bitmap"},
    {"dib", "bmp", "Windows or OS/2 Bitmap"},
    {"dds", "dds", "DirectDraw Surface File"},
    {"emf", "emf", "Enhanced Metafile Format"}, {"emz", "emf", "Enhanced Metafile Format"},
    {"gif", "gif", "GIF File"},
    {"hdr", "hdr", "High Dynamic Range File"}, {"hdri", "hdr", "High Dynamic Range File"},
    {"ico", "ico", "Windows Icon"},
    {"jpg", "jpg", "JPEG File"}, {"jpeg", "jpg", "JPEG File"}, {"jpe", "jpg", "JPEG File"},
    {"jif", "jpg", "JPEG File"},
    {"pcd", "pcd", "Kodak PhotoCD File"}, {"pcd1", "pcd", "Kodak PhotoCD File"},
    {"pcds", "pcd", "Kodak PhotoCD File"}, {"ppcd", "pcd", "Kodak PhotoCD File"},
    {"pcx", "pcx", "ZSoft Paintbrush File"},
    {"pic", "pic", "Macintosh PICT"}, {"pict", "pic", "Macintosh PICT"},
    {"pct", "pic", "Macintosh PICT"},
    {"png", "png", "Portable Network Graphics"},
    {"psd", "psd", "Adobe Photoshop File"},
    {"tga", "tga", "Truevision Targa"}, {"targa", "tga", "Truevision Targa"},
    {"tiff", "tiff", "Tagged Image File Format"}, {"tif", "tiff", "Tagged Image File Format"},
    {"wmf", "wmf", "Windows Metafile Format"}, {"wmz", "wmf", "Windows Metafile Format"},
    {"apm", "wmf", "Aldus Placeable Metafile"},
    {"raw", "raw", "Camera RAW Image"}, {"raw1", "raw", "Camera RAW Image"},
    {"raw2", "raw", "Camera RAW Image"},
    {"3fr", "raw", "Hasselblad Camera RAW Image"},
    {"arw", "raw", "Sony Camera RAW Image"}, {"sr2", "raw", "Sony Camera RAW Image"},
    {"srf", "raw", "Sony Camera RAW Image"},
    {"bay", "raw", "Casio Camera RAW Image"},
    {"bmq", "raw", "NuCore RAW Image"},
    {"cap", "raw", "Phase One Camera RAW Image"}, {"iiq", "raw", "Phase One Camera RAW Image"},
    {"eip", "raw", "Phase One Camera RAW Image"},
    {"cine", "raw", "Phantom RAW Image"},
    {"cr2", "raw", "Canon Camera RAW Image"}, {"crw", "raw", "Canon Camera RAW Image"},
    {"cs1", "raw", "Capture Shop RAW Image"},
    {"dc2", "raw", "Kodak Camera RAW Image"}, {"dcr", "raw", "Kodak Camera RAW Image"},
    {"drf", "raw", "Kodak Camera RAW Image"}, {"dsc", "raw", "Kodak Camera RAW Image"},
    {"k25", "raw", "Kodak Camera RAW Image"}, {"kc2", "raw", "Kodak Camera RAW Image"},
    {"kdc", "raw", "Kodak Camera RAW Image"}, {"dcs", "raw", "Kodak Camera RAW Image"},
    {"dng", "raw", "Adobe Digital Negative Image"},
    {"erf", "raw", "Epson Camera RAW Image"},
    {"fff", "raw", "Imacon Camera RAW Image"},
    {"ia", "raw", "Sinar RAW Image"}, {"sti", "raw", "Sinar RAW Image"},
    {"mdc", "raw", "Minolta Camera RAW Image"}, {"mrw", "raw", "Minolta Camera RAW Image"},
    {"mef", "raw", "Mamiya Camera RAW Image"}, {"mos", "raw", "Mamiya Camera RAW Image"},
    {"nef", "raw", "Nikon Camera RAW Image"}, {"nrw", "raw", "Nikon Camera RAW Image"},
    {"orf", "raw", "Olympus Camera RAW Image"},
    {"pef", "raw", "Pentax Camera RAW Image"}, {"ptx", "raw", "Pentax Camera RAW Image"},
    {"pxn", "raw", "Logitech Camera RAW Image"},
    {"qtk", "raw", "Apple Quicktake Camera RAW Image"},
    {"raf", "raw", "Fuji Camera RAW Image"},
    {"rdc", "raw", "Digital Foto Maker RAW Image"},
    {"rw2", "raw", "Panasonic Camera RAW Image"},
    {"rwz", "raw", "Rawzor Camera RAW Image"},
    {"x3f", "raw", "Sigma Camera RAW Image"},
    {"ari", "raw", "ARRI RAW Image"},
    {"r3d", "raw", "RED RAW Image"},
    {"rwl", "raw", "Leica Camera RAW Image"},
};
// clang-format on

constexpr const char* kInputFormatList[] = {"pic"};

// Other names people give output formats, and the extension each stands for.
struct FormatAlias {
    // The lower-case name a user may type.
    const char* alias;
    // Returned by CanonicalOutputExt without a further check, so it must be the ext of an output
    // row.
    const char* ext;
};
// Only names that are not catalogue extensions themselves are useful here, because
// CanonicalOutputExt consults the catalogue first: "jpeg" becomes "jpg", while "tiff" is found as
// a row before this list is read.
constexpr FormatAlias kFormatAliases[] = {{"jpeg", "jpg"}, {"jpe", "jpg"}, {"tif", "tiff"}};

}  // namespace

std::span<const OutputFormatInfo> OutputFormats() { return kOutputCatalogue; }

std::span<const char* const> OutputExtensions() { return kOutputExtensions; }

// Linear scan over the 25 extensions; "png" gives 15 and "svg" gives 23, their row positions.
OutputFormat OutputFormatIndex(std::string_view ext) {
    for (int i = 0; i < kOutputFormatCount; ++i) {
        // Case matters: "PNG" gives -1, while CanonicalOutputExt("PNG") gives "png", which
        // matches.
        if (ext == kOutputExtensions[i]) {
            return i;
        }
    }
    return -1;
}

// The pointer is into the static catalogue and stays valid for the program's life; the first
// matching row wins.
const OutputFormatInfo* FindOutputFormat(std::string_view ext) {
    for (const OutputFormatInfo& info : kOutputCatalogue) {
        if (ext == info.ext) {
            return &info;
        }
    }
    return nullptr;
}

// Lowers the name, then accepts a catalogue extension as it stands: "JPEG" lowers to "jpeg", is no
// row, and matches an alias, giving "jpg"; "Tif" gives "tiff"; "gif87" gives "".
std::string CanonicalOutputExt(std::string_view name) {
    const std::string lower = LowerAscii(name);
    if (FindOutputFormat(lower) != nullptr) {
        return lower;
    }
    for (const FormatAlias& alias : kFormatAliases) {
        if (lower == alias.alias) {
            return alias.ext;
        }
    }
    // An empty result is the only failure signal; no default format is chosen.
    return {};
}

// Builds "bmp, dds, exr, ..., svg, pdf": the separator goes before every extension except the
// first, which is told apart by the text still being empty.
std::string OutputExtensionsText() {
    std::string text;
    for (const char* ext : kOutputExtensions) {
        text += (text.empty() ? "" : ", ") + std::string(ext);
    }
    return text;
}

// Copies the row's span into a vector, e.g. "jpg" gives {8, 24}; an unknown or upper-case
// extension gives an empty vector.
std::vector<int> AllowedDepths(std::string_view ext) {
    const OutputFormatInfo* info = FindOutputFormat(ext);
    return info == nullptr ? std::vector<int>()
                           : std::vector<int>(info->depths.begin(), info->depths.end());
}

// Decided by the row's library column, so an unknown extension is false here and in
// IsVectorFormat.
bool IsDevilFormat(std::string_view ext) {
    const OutputFormatInfo* info = FindOutputFormat(ext);
    return info != nullptr && info->library == FormatLibrary::DevIL;
}

// Only rows written by Cairo count, which are svg and pdf.
bool IsVectorFormat(std::string_view ext) {
    const OutputFormatInfo* info = FindOutputFormat(ext);
    return info != nullptr && info->library == FormatLibrary::Cairo;
}

std::span<const InputFormatInfo> InputFormats() { return kInputCatalogue; }

// Exact match only: "PICT" finds nothing, while "pict" finds the Macintosh PICT row with family
// "pic".
const InputFormatInfo* FindInputFormat(std::string_view ext) {
    for (const InputFormatInfo& info : kInputCatalogue) {
        if (ext == info.ext) {
            return &info;
        }
    }
    return nullptr;
}

std::span<const char* const> InputFormatList() { return kInputFormatList; }

// The outer loop follows kInputFormatList, so with several families the result groups each
// family's members together in list order, each group in catalogue order; a family with no
// catalogue rows adds nothing.
std::vector<std::string> DeriveAcceptedExtensions() {
    std::vector<std::string> accepted;
    for (std::string_view family : kInputFormatList) {
        for (const InputFormatInfo& info : kInputCatalogue) {
            if (family == info.family) {
                accepted.emplace_back(info.ext);
            }
        }
    }
    return accepted;
}

// Only `ext` is lowered; entries of `accepted` are compared as stored, so they must already be
// lower case, as DeriveAcceptedExtensions produces them.
bool IsAcceptedExtension(const std::vector<std::string>& accepted, std::string_view ext) {
    const std::string lower = LowerAscii(ext);
    return std::find(accepted.begin(), accepted.end(), lower) != accepted.end();
}

// Codes follow FontStyleCode and FontEffectCode: kBoldItalic sets both bold and italic, and since
// an effect is one code, underline and strikeout are never both set.
FontAttributes WatermarkFontAttributes(int style, int effect) {
    FontAttributes attributes;
    attributes.bold = style == kBold || style == kBoldItalic;
    attributes.italic = style == kItalic || style == kBoldItalic;
    attributes.underline = effect == kUnderline;
    attributes.strikeout = effect == kStrikeout;
    return attributes;
}

}  // namespace tessaro
