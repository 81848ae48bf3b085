#include "pict/text.h"

#include <cstdint>

#include "draw/fonts.h"

namespace tessaro::pict {
namespace {

// Font numbers of the classic Mac OS.
struct MacFontId {
    int id;
    const char* name;
};
constexpr MacFontId kMacFontIds[] = {
    {0, "Chicago"},        {1, "Geneva"},         {2, "New York"},
    {3, "Geneva"},         {4, "Monaco"},         {5, "Venice"},
    {6, "London"},         {7, "Athens"},         {8, "San Francisco"},
    {9, "Toronto"},        {11, "Cairo"},         {12, "Los Angeles"},
    {13, "Zapf Dingbats"}, {14, "Bookman"},       {15, "Helvetica Narrow"},
    {16, "Palatino"},      {18, "Zapf Chancery"}, {20, "Times"},
    {21, "Helvetica"},     {22, "Courier"},       {23, "Symbol"},
    {24, "Mobile"},        {33, "Avant Garde"},   {34, "New Century Schoolbook"},
};

// Mac faces and the free faces of the same widths that draw them (URW's base 35 fonts, which
// match the PostScript faces; Geneva, Chicago and the city faces take the sans-serif, New York
// the serif, Monaco the fixed-width face).
struct FaceMap {
    const char* mac;
    const char* family;
};
constexpr FaceMap kFaceMap[] = {
    {"Chicago", "Nimbus Sans"},
    {"Geneva", "Nimbus Sans"},
    {"New York", "Nimbus Roman"},
    {"Monaco", "Nimbus Mono PS"},
    {"Venice", "Z003"},
    {"London", "Nimbus Roman"},
    {"Athens", "Nimbus Roman"},
    {"San Francisco", "Nimbus Sans"},
    {"Toronto", "Nimbus Sans"},
    {"Los Angeles", "Z003"},
    {"Zapf Dingbats", "D050000L"},
    {"Bookman", "URW Bookman"},
    {"Helvetica Narrow", "Nimbus Sans Narrow"},
    {"Palatino", "P052"},
    {"Zapf Chancery", "Z003"},
    {"Times", "Nimbus Roman"},
    {"Helvetica", "Nimbus Sans"},
    {"Courier", "Nimbus Mono PS"},
    {"Symbol", "Standard Symbols PS"},
    {"Avant Garde", "URW Gothic"},
    {"New Century Schoolbook", "C059"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// Faces tried when nothing else is installed.
constexpr const char* kLastResorts[] = {"Nimbus Sans", "Liberation Sans", "DejaVu Sans",
                                        "sans-serif"};

// Mac Roman 0x80..0xFF in Unicode.
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string_view MacFontName(int id) {
    for (const MacFontId& font : kMacFontIds) {
        if (font.id == id) {
            return font.name;
        }
    }
    return {};
}

std::optional<std::string> FamilyForMacFont(int id, std::string_view name) {
    const std::string_view mac = name.empty() ? MacFontName(id) : name;
    for (const FaceMap& face : kFaceMap) {
        if (SameFamily(face.mac, mac)) {
            if (std::optional<std::string> family = ResolveFontFace(face.family)) {
                return family;
            }
        }
    }
    if (!mac.empty()) {
        if (std::optional<std::string> family = ResolveFontFace(mac)) {
            return family;
        }
    }
    for (const char* last : kLastResorts) {
        if (std::optional<std::string> family = ResolveFontFace(last)) {
            return family;
        }
    }
    return std::nullopt;
}

std::string MacRomanToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == 0x7F) {
            continue;
        }
        AppendUtf8(out, c < 0x80 ? c : kMacRomanHigh[c - 0x80]);
    }
    return out;
}

}  // namespace tessaro::pict
