// The program's fixed knowledge of file formats: one row per output format in the order the
// front ends offer them (id, library, description, allowed depths, the setting that holds its
// depth); the input extensions with their families; and the font attributes of the watermark.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"

namespace tessaro {

// Index into the output extension table: 0..22 the raster formats, then svg and pdf.
using OutputFormat = int;

// The library that writes an output format.
// Cairo writes the vector formats: their ids, 2001 for SVG and 2002 for PDF, are the program's
// own, beyond the other libraries' numbers.
enum class FormatLibrary { FreeImage, DevIL, Cairo };

struct OutputFormatInfo {
    const char* ext;              // lower-case extension
    int32_t id;                   // FreeImage format id, or a DevIL image type
    FormatLibrary library;        // the library `id` belongs to
    const char* description;      // shown after the upper-case extension
    std::span<const int> depths;  // the depths it accepts, ascending
    // The setting holding the depth chosen for it: one of the depths, or 0 for automatic.
    int32_t ConverterSettings::*depthSetting;
};

struct InputFormatInfo {
    const char* ext;     // lower-case extension
    const char* family;  // the family's main extension
    const char* description;
};

inline constexpr int kOutputFormatCount = 25;

// The output format rows, "bmp" to "xpm" and then "svg" and "pdf", in the order the front
// ends offer them.
std::span<const OutputFormatInfo> OutputFormats();
// The output extensions in the same order.
std::span<const char* const> OutputExtensions();
// Index of an output extension (exact, lower case), or -1.
OutputFormat OutputFormatIndex(std::string_view ext);
// Catalogue row of an output extension (exact, lower case), or nullptr.
const OutputFormatInfo* FindOutputFormat(std::string_view ext);
// The output extension a user's format name stands for: the name in lower case, or the
// extension of a usual alias ("jpeg" and "jpe" for jpg, "tif" for tiff); "" when it names no
// output format.
std::string CanonicalOutputExt(std::string_view name);
// The output extensions in catalogue order, joined by ", " (for messages and the help).
std::string OutputExtensionsText();
// The allowed depths of an output extension as numbers; empty for an unknown extension.
std::vector<int> AllowedDepths(std::string_view ext);
// True for the formats DevIL writes (psd, dds and pcx).
bool IsDevilFormat(std::string_view ext);
// True for the formats that keep vector drawing as vectors (svg and pdf).
bool IsVectorFormat(std::string_view ext);

// Every input extension the catalogue knows, in table order.
std::span<const InputFormatInfo> InputFormats();
// Catalogue row of an input extension (exact, lower case), or nullptr.
const InputFormatInfo* FindInputFormat(std::string_view ext);
// The input families this program converts: "pic" alone.
std::span<const char* const> InputFormatList();
// Every catalogue extension whose family is in the input format list: pic, pict, pct.
std::vector<std::string> DeriveAcceptedExtensions();
// True when `ext` (any letter case, without the dot) is one of `accepted`.
bool IsAcceptedExtension(const std::vector<std::string>& accepted, std::string_view ext);

struct FontAttributes {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};
// Style 1 bold, 2 italic, 3 both; effect 1 underline, 2 strikeout; other values plain.
FontAttributes WatermarkFontAttributes(int style, int effect);

}  // namespace tessaro
