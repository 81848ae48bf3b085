/*
 * Maps the text of coded settings to their codes and back through small static tables, one per
 * KeywordSet. KeywordsOf picks the table for a set, and KeywordCode, IsKeyword, KeywordWords and
 * KeywordText walk it in table order, so the first entry wins where words share a code. Input is
 * trimmed of blanks and tabs and upper-cased to meet the upper-case table words; output words are
 * lowered. Compression alone is read back through per-format name lists, because its codes mean
 * different things for each output format.
 */
#include "app/keywords.h"

#include <span>

#include "app/codes.h"
#include "app/text.h"

namespace tessaro {
namespace {

// Several words may share one code, as in kCompression, so reading a code back through this table
// yields only the first of them.
struct Keyword {
    const char* word;  // upper case
    int32_t code;
};

// clang-format off
const Keyword kDdsLoad[] = {{"AUTO", 0}, {"BGRA", 1}, {"RGBA", 2}};
// Digit words are matched as text: "48HS" and "48" are separate entries, and " 48 " still matches
// "48" after trimming.
const Keyword kRawLoad[] = {{"AUTO", 0}, {"8", 1}, {"16", 2}, {"24", 3}, {"48HS", 4}, {"48", 5}};
const Keyword kFrameChoice[] = {{"ALL", 0}, {"FIRST", 1}, {"MIDDLE", 2}, {"LAST", 3}, {"RANDOM", 4}};
const Keyword kToneMapping[] = {{"NONE", 0}, {"LINEAR", 1}, {"AL", 2}, {"DRR", 3}, {"GD", 4}};
// Five formats share this set and give its codes different meanings, so several words map to
// one code; every word is accepted whatever the output format.
const Keyword kCompression[] = {
    {"NONE", 0}, {"RLE", 1}, {"ZIP", 1}, {"ZLIB1", 1}, {"CCITTFAX3", 1},
    {"PIZ", 2}, {"ZLIB6", 2}, {"CCITTFAX4", 2}, {"PXR24", 3}, {"ZLIB9", 3}, {"PACKBITS", 3},
    {"B44", 4}, {"DEFLATE", 4}, {"ADOBEDEFLATE", 5}, {"LZW", 6}, {"JPEG", 7}, {"LOGLUV", 8}};
const Keyword kColorTable[] = {{"AUTO", kColorTableAuto}, {"EXACT", kColorTableExact}};
const Keyword kColorMode[] = {{"RGB", 0}, {"CMYK", 1}, {"LAB", 2}};
const Keyword kChroma[] = {{"NONE", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}};
const Keyword kJpegType[] = {{"STANDARD", 0}, {"SIMPLE", 1}, {"OPTIMIZED", 2}, {"PROGRESSIVE", 3}};
const Keyword kRotationType[] = {{"SIMPLE", kRotateSimple}, {"ADVANCED", kRotateAdvanced}};
const Keyword kUnit[] = {{"PIXELS", kUnitPixels}, {"PERCENT", kUnitPercent}};
const Keyword kResizeType[] = {{"ALLIMAGES", kResizeAllImages}, {"LARGEIMAGES", kResizeLargeImages}};
const Keyword kResizeFilter[] = {{"BOX", 0}, {"BILINEAR", 1}, {"BSPLINE", 2}, {"BICUBIC", 3},
                                 {"CATMULLROM", 4}, {"LANCZOS", 5}};
const Keyword kDither[] = {{"FS", 0}, {"BAYER4", 1}, {"BAYER8", 2}, {"BAYER16", 3},
                           {"CLUSTER6", 4}, {"CLUSTER8", 5}, {"CLUSTER16", 6}};
const Keyword kFontStyle[] = {{"REGULAR", kRegular}, {"BOLD", kBold}, {"ITALIC", kItalic},
                              {"BOLDITALIC", kBoldItalic}};
const Keyword kFontEffect[] = {{"NONE", kNoEffect}, {"UNDERLINE", kUnderline},
                               {"STRIKETHROUGHT", kStrikeout}};
const Keyword kAlignment[] = {{"LEFT", kAlignLeft}, {"CENTER", kAlignCenter}, {"RIGHT", kAlignRight}};
const Keyword kBoundary[] = {{"IMAGE", kBoundaryImage}, {"FRAME", kBoundaryFrame}};
const Keyword kPosition[] = {{"TOPLEFT", kTopLeft}, {"TOPCENTER", kTopCenter}, {"TOPRIGHT", kTopRight},
                             {"MIDDLELEFT", kMiddleLeft}, {"MIDDLECENTER", kMiddleCenter},
                             {"MIDDLERIGHT", kMiddleRight}, {"BOTTOMLEFT", kBottomLeft},
                             {"BOTTOMCENTER", kBottomCenter}, {"BOTTOMRIGHT", kBottomRight}};
// A single word, so every input, recognised or not, gives code 0.
const Keyword kSizeMode[] = {{"FIXED", 0}};
const Keyword kTimestamp[] = {{"CURRENT", kTimestampCurrent}, {"ORIGINAL", kTimestampOriginal},
                              {"CUSTOM", kTimestampCustom}};
// FrameKind and WatermarkKind are report-only in keywords.h, yet KeywordCode and IsKeyword answer
// for them like any other set.
const Keyword kFrameKind[] = {{"NONE", kNoFrame}, {"SOLID", kSolidFrame}};
const Keyword kWatermarkKind[] = {{"NONE", kNoWatermark}, {"TEXT", kTextWatermark},
                                  {"IMAGE", kImageWatermark}};

// The names a compression code has for each format that uses the set, codes 0 upwards.
struct CompressionNames {
    const char* ext;
    // Index i holds the lower-case name of code i for that format.
    std::span<const char* const> names;
};
// bmp and tga share one list: code 1 reads back as "rle" for both, though input also accepts "zip"
// for code 1.
const char* const kBmpTgaCompression[] = {"none", "rle"};
const char* const kExrCompression[] = {"none", "zip", "piz", "pxr24", "b44"};
const char* const kPngCompression[] = {"none", "zlib1", "zlib6", "zlib9"};
const char* const kTiffCompression[] = {"none", "ccittfax3", "ccittfax4", "packbits", "deflate",
                                        "adobedeflate", "lzw", "jpeg", "logluv"};
// Only these five extensions name compression codes; any other output extension gives "" in
// KeywordText.
const CompressionNames kCompressionNames[] = {
    {"bmp", kBmpTgaCompression}, {"tga", kBmpTgaCompression}, {"exr", kExrCompression},
    {"png", kPngCompression}, {"tiff", kTiffCompression}};
// clang-format on

std::span<const Keyword> KeywordsOf(KeywordSet set) {
    // Each enumerator has a case; None gets an empty span, which makes every lookup fail, and the
    // final return covers a value outside the enum the same way.
    switch (set) {
        case KeywordSet::None:
            return {};
        case KeywordSet::DdsLoad:
            return kDdsLoad;
        case KeywordSet::RawLoad:
            return kRawLoad;
        case KeywordSet::FrameChoice:
            return kFrameChoice;
        case KeywordSet::ToneMapping:
            return kToneMapping;
        case KeywordSet::Compression:
            return kCompression;
        case KeywordSet::ColorTable:
            return kColorTable;
        case KeywordSet::ColorMode:
            return kColorMode;
        case KeywordSet::Chroma:
            return kChroma;
        case KeywordSet::JpegType:
            return kJpegType;
        case KeywordSet::RotationType:
            return kRotationType;
        case KeywordSet::Unit:
            return kUnit;
        case KeywordSet::ResizeType:
            return kResizeType;
        case KeywordSet::ResizeFilter:
            return kResizeFilter;
        case KeywordSet::Dither:
            return kDither;
        case KeywordSet::FontStyle:
            return kFontStyle;
        case KeywordSet::FontEffect:
            return kFontEffect;
        case KeywordSet::Alignment:
            return kAlignment;
        case KeywordSet::Boundary:
            return kBoundary;
        case KeywordSet::Position:
            return kPosition;
        case KeywordSet::SizeMode:
            return kSizeMode;
        case KeywordSet::Timestamp:
            return kTimestamp;
        case KeywordSet::FrameKind:
            return kFrameKind;
        case KeywordSet::WatermarkKind:
            return kWatermarkKind;
    }
    return {};
}

}  // namespace

// Trims blanks and tabs, upper-cases, then takes the first matching word: " zip\t" becomes "ZIP"
// and gives 1, while "gzip" matches nothing and gives 0.
int32_t KeywordCode(KeywordSet set, std::string_view text) {
    const std::string word = UpperAscii(TrimChars(text, " \t"));
    for (const Keyword& keyword : KeywordsOf(set)) {
        if (word == keyword.word) {
            return keyword.code;
        }
    }
    return 0;
}

// Uses the same normalisation as KeywordCode, whose result 0 cannot tell the first word from no
// match.
bool IsKeyword(KeywordSet set, std::string_view text) {
    const std::string word = UpperAscii(TrimChars(text, " \t"));
    for (const Keyword& keyword : KeywordsOf(set)) {
        if (word == keyword.word) {
            return true;
        }
    }
    return false;
}

// Words keep table order and are lowered, e.g. the Chroma set gives "none, low, medium, high".
std::string KeywordWords(KeywordSet set) {
    std::string words;
    for (const Keyword& keyword : KeywordsOf(set)) {
        words += (words.empty() ? "" : ", ") + LowerAscii(keyword.word);
    }
    return words;
}

// Compression indexes the format's name list by code: code 2 gives "zlib6" with "png" and
// "ccittfax4" with "tiff"; a negative or too large code, or another extension, gives "".
std::string KeywordText(KeywordSet set, int32_t code, std::string_view outputExt) {
    if (set == KeywordSet::Compression) {
        for (const CompressionNames& format : kCompressionNames) {
            if (outputExt == format.ext) {
                // The sign test comes before the cast to size_t, so a negative code cannot wrap
                // into a huge index.
                if (code < 0 || static_cast<size_t>(code) >= format.names.size()) {
                    return {};
                }
                return format.names[static_cast<size_t>(code)];
            }
        }
        return {};
    }
    for (const Keyword& keyword : KeywordsOf(set)) {
        if (keyword.code == code) {
            return LowerAscii(keyword.word);
        }
    }
    return {};
}

}  // namespace tessaro
