/*
 * Maps classic Mac font numbers and names to installed font families, and turns Mac Roman text
 * bytes into UTF-8 for drawing. MacFontName looks a number up in a fixed table. FamilyForMacFont
 * asks ResolveFontFace for three kinds of candidate in turn: the metric-matched free faces for the
 * Mac name, then the name itself, then a short list of common sans-serif faces. TextToUtf8 strips
 * control bytes before handing the rest to MacRomanToUtf8.
 */
#include "pict/text.h"

#include <cstdint>

#include "draw/fonts.h"
#include "platform/mac_text.h"

namespace tessaro::pict {
namespace {

// Font numbers of the classic Mac OS.
struct MacFontId {
    int id;
    const char* name;
};
// Ids 1 and 3 both name Geneva. Ids missing from the table, such as 10 or 17, give no name.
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
// Rows are tried in order, and only the first matching row whose family resolves is used. The last
// three rows cover names that are not classic Mac fonts but can arrive through a name passed in.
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

}  // namespace

// Linear search. An id absent from the table returns an empty view, which FamilyForMacFont treats
// as having no name.
std::string_view MacFontName(int id) {
    for (const MacFontId& font : kMacFontIds) {
        if (font.id == id) {
            return font.name;
        }
    }
    return {};
}

std::optional<std::string> FamilyForMacFont(int id, std::string_view name) {
    // An explicit name wins over the number, so a name can select a face the number table lacks.
    const std::string_view mac = name.empty() ? MacFontName(id) : name;
    for (const FaceMap& face : kFaceMap) {
        if (SameFamily(face.mac, mac)) {
            // A mapped family that is not installed does not end the search; later rows, then the
            // raw name, are still tried.
            if (std::optional<std::string> family = ResolveFontFace(face.family)) {
                return family;
            }
        }
    }
    // With an empty name (unknown id and no name given) the search goes straight to the last
    // resorts.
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

std::string TextToUtf8(std::string_view macRoman) {
    std::string shown;
    shown.reserve(macRoman.size());
    for (const char c : macRoman) {
        // The byte is compared as unsigned, so Mac Roman bytes 0x80 and above are kept. Only
        // 0x00-0x1F and 0x7F are dropped, so "A\tB" becomes "AB".
        if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) {
            shown += c;
        }
    }
    return MacRomanToUtf8(shown);
}

}  // namespace tessaro::pict
