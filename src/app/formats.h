// The program's fixed knowledge of file formats: the output formats in the order they are
// offered, with the library id that saves each and the depths each accepts; the input
// extensions with their families; and the font attributes of the watermark.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Index 0..22 into the output extension table.
using OutputFormat = int;

struct OutputFormatInfo {
    int32_t id;               // FreeImage format id; a DevIL image type for psd, dds and pcx
    const char* ext;          // lower-case extension
    const char* description;  // shown after the upper-case extension
    const char* allowedBpp;   // comma-separated depths, ascending
};

struct InputFormatInfo {
    const char* ext;     // lower-case extension
    const char* family;  // the family's main extension
    const char* description;
};

inline constexpr int kOutputFormatCount = 23;

// The output extensions, "bmp" to "xpm", in the order the front ends offer them.
std::span<const char* const> OutputExtensions();
// Index of an output extension (exact, lower case), or -1.
OutputFormat OutputFormatIndex(std::string_view ext);
// Catalogue row of an output extension (exact, lower case), or nullptr.
const OutputFormatInfo* FindOutputFormat(std::string_view ext);
// The allowed depths of an output extension as numbers; empty for an unknown extension.
std::vector<int> AllowedDepths(std::string_view ext);
// True for psd, dds and pcx, which DevIL writes.
bool IsDevilFormat(std::string_view ext);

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
