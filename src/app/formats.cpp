#include "app/formats.h"

#include <algorithm>
#include <cstdlib>

#include "app/text.h"

namespace tessaro {
namespace {

constexpr const char* kOutputExtensions[kOutputFormatCount] = {
    "bmp", "dds", "exr", "gif", "hdr", "ico", "j2k", "jng",  "jp2",  "jpg",  "jxr", "pbm",
    "pcx", "pfm", "pgm", "png", "ppm", "psd", "tga", "tiff", "wbmp", "webp", "xpm"};

// clang-format off
constexpr OutputFormatInfo kOutputCatalogue[] = {
    {0,    "bmp",  "Windows or OS/2 Bitmap",      "1,4,8,16,24,32"},
    {29,   "exr",  "ILM OpenEXR",                 "96"},
    {25,   "gif",  "Graphics Interchange Format", "8"},
    {26,   "hdr",  "High Dynamic Range Image",    "96"},
    {1,    "ico",  "Windows Icon",                "1,4,8,16,24,32"},
    {30,   "j2k",  "JPEG-2000 Codestream",        "8,24,32,48"},
    {3,    "jng",  "JPEG Network Graphics",       "24,32"},
    {31,   "jp2",  "JPEG-2000 File Format",       "8,24,32,48"},
    {2,    "jpg",  "JPEG File Format",            "8,24"},
    {36,   "jxr",  "JPEG XR Image Format",        "1,8,16,24,32,48,96"},
    {7,    "pbm",  "Portable Bitmap",             "1"},
    {32,   "pfm",  "Portable Floatmap",           "96"},
    {11,   "pgm",  "Portable Greymap",            "8"},
    {13,   "png",  "Portable Network Graphics",   "1,4,8,24,32,48"},
    {14,   "ppm",  "Portable Pixelmap",           "24,48"},
    {17,   "tga",  "Truevision Targa",            "8,16,24,32"},
    {18,   "tiff", "Tagged Image File Format",    "1,4,8,24,32,48,96"},
    {19,   "wbmp", "Wireless Bitmap",             "1"},
    {35,   "webp", "Google WebP Image Format",    "24,32"},
    {23,   "xpm",  "X11 Pixmap Format",           "24"},
    {1081, "psd",  "Adobe Photoshop",             "32"},
    {1079, "dds",  "DirectDraw Surface",          "32"},
    {1064, "pcx",  "ZSoft Paintbrush",            "24"},
};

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

}  // namespace

std::span<const char* const> OutputExtensions() { return kOutputExtensions; }

OutputFormat OutputFormatIndex(std::string_view ext) {
    for (int i = 0; i < kOutputFormatCount; ++i) {
        if (ext == kOutputExtensions[i]) {
            return i;
        }
    }
    return -1;
}

const OutputFormatInfo* FindOutputFormat(std::string_view ext) {
    for (const OutputFormatInfo& info : kOutputCatalogue) {
        if (ext == info.ext) {
            return &info;
        }
    }
    return nullptr;
}

std::vector<int> AllowedDepths(std::string_view ext) {
    std::vector<int> depths;
    const OutputFormatInfo* info = FindOutputFormat(ext);
    if (info == nullptr) {
        return depths;
    }
    const char* p = info->allowedBpp;
    while (*p != '\0') {
        depths.push_back(static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10)));
        if (*p == ',') {
            ++p;
        }
    }
    return depths;
}

bool IsDevilFormat(std::string_view ext) { return ext == "psd" || ext == "dds" || ext == "pcx"; }

std::span<const InputFormatInfo> InputFormats() { return kInputCatalogue; }

const InputFormatInfo* FindInputFormat(std::string_view ext) {
    for (const InputFormatInfo& info : kInputCatalogue) {
        if (ext == info.ext) {
            return &info;
        }
    }
    return nullptr;
}

std::span<const char* const> InputFormatList() { return kInputFormatList; }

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

bool IsAcceptedExtension(const std::vector<std::string>& accepted, std::string_view ext) {
    const std::string lower = LowerAscii(ext);
    return std::find(accepted.begin(), accepted.end(), lower) != accepted.end();
}

FontAttributes WatermarkFontAttributes(int style, int effect) {
    FontAttributes attributes;
    attributes.bold = style == 1 || style == 3;
    attributes.italic = style == 2 || style == 3;
    attributes.underline = effect == 1;
    attributes.strikeout = effect == 2;
    return attributes;
}

}  // namespace tessaro
