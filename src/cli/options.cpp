/*
 * Maps command-line setting options onto fields of ConverterSettings. A constant table gives each
 * option's upper-case name, how its value is read, the field it writes by name and, optionally, a
 * companion field set to a fixed integer that switches a step on. FindSettingOption finds a row by
 * exact name. ApplySettingOption then writes the companion, parses the value according to the
 * row's kind and stores it through the field found by name in SettingFields(). Integer values take
 * a sign and a '$' hexadecimal or '%' binary prefix and saturate to the 32-bit range, while float
 * values use the configuration file's notation. Because rows name their fields as text, a name
 * that matches no field is passed over without any error.
 */
#include "cli/options.h"

#include <algorithm>
#include <limits>

#include "app/text.h"
#include "persist/ini.h"

namespace tessaro {
namespace {

// Row builders, so that the table below reads as the list of options it is.
constexpr SettingOption Int(const char* name, const char* field) {
    // Each builder fills a row's members in this order: name, kind, keyword set, field, fixed
    // value, companion, companion value. A null companion means no other field is touched.
    return {name, OptionKind::Integer, KeywordSet::None, field, 0, nullptr, 0};
}
// The companion value is a parameter so that one companion field can take different codes, as the
// watermark text (1) and image (2) rows do.
constexpr SettingOption IntOn(const char* name, const char* companion, int32_t companionValue,
                              const char* field) {
    return {name, OptionKind::Integer, KeywordSet::None, field, 0, companion, companionValue};
}
constexpr SettingOption Float(const char* name, const char* field) {
    return {name, OptionKind::Float, KeywordSet::None, field, 0, nullptr, 0};
}
// FloatOn and KeyOn, like IntOn with 1, set their companion to 1.
constexpr SettingOption FloatOn(const char* name, const char* companion, const char* field) {
    return {name, OptionKind::Float, KeywordSet::None, field, 0, companion, 1};
}
constexpr SettingOption Key(const char* name, KeywordSet set, const char* field) {
    return {name, OptionKind::Keyword, set, field, 0, nullptr, 0};
}
constexpr SettingOption KeyOn(const char* name, KeywordSet set, const char* companion,
                              const char* field) {
    return {name, OptionKind::Keyword, set, field, 0, companion, 1};
}
constexpr SettingOption Text(const char* name, const char* field) {
    return {name, OptionKind::Text, KeywordSet::None, field, 0, nullptr, 0};
}
constexpr SettingOption TextOn(const char* name, const char* companion, int32_t companionValue,
                               const char* field) {
    return {name, OptionKind::Text, KeywordSet::None, field, 0, companion, companionValue};
}
// A switch reads no value and always writes `value` to its field, so --NO-SUBFOLDERS stores 0 in
// KeepSubfolders. An optional companion is set to 1, which is how --INVERT also switches on
// DoImageColorCorrection.
constexpr SettingOption Switch(const char* name, const char* field, int32_t value,
                               const char* companion = nullptr) {
    return {name, OptionKind::Switch, KeywordSet::None, field, value, companion, 1};
}

// clang-format off
const SettingOption kSettingOptions[] = {
    // Input formats (read by no conversion step; kept for profiles written for them).
    Key("--DDS-LOAD-AS", KeywordSet::DdsLoad, "DdsLoadAs"),
    Key("--GIF-FRAME-LOADING", KeywordSet::FrameChoice, "GifFrameLoading"),
    Key("--ICO-FRAME-LOADING", KeywordSet::FrameChoice, "IcoFrameLoading"),
    Key("--PSD-COLOR-MODE", KeywordSet::ColorMode, "PsdColorMode"),
    Key("--RAW-LOAD-AS", KeywordSet::RawLoad, "RawLoadAs"),
    Int("--RAW-HEADER-SIZE", "RawHeaderSize"),
    Int("--RAW-WIDTH", "RawImageWidth"),
    Int("--RAW-HEIGHT", "RawImageHeight"),
    Key("--RAW-TONE-MAPPING", KeywordSet::ToneMapping, "RawToneMapping"),
    Key("--TIFF-FRAME-LOADING", KeywordSet::FrameChoice, "TiffFrameLoading"),
    // Output formats. A depth is checked only when its format is the run's output format.
    Int("--BMP-BPP", "BmpBpp"),
    Key("--BMP-COMPRESSION", KeywordSet::Compression, "BmpCompression"),
    Key("--BMP-COLOR-TABLE", KeywordSet::ColorTable, "BmpColorTable"),
    Int("--DDS-BPP", "DdsBpp"),
    Int("--EXR-BPP", "ExrBpp"),
    Key("--EXR-COMPRESSION", KeywordSet::Compression, "ExrCompression"),
    Int("--GIF-BPP", "GifBpp"),
    Int("--HDR-BPP", "HdrBpp"),
    Int("--ICO-BPP", "IcoBpp"),
    Int("--J2K-BPP", "J2kBpp"),
    Int("--JNG-BPP", "JngBpp"),
    Int("--JP2-BPP", "Jp2Bpp"),
    Int("--JPG-BPP", "JpgBpp"),
    Int("--JPG-QUALITY", "JpgQuality"),
    Key("--JPG-CHROMA", KeywordSet::Chroma, "JpgChroma"),
    Key("--JPG-SAVE-AS", KeywordSet::JpegType, "JpgSaveAs"),
    Int("--JXR-BPP", "JxrBpp"),
    Int("--PBM-BPP", "PbmBpp"),
    Int("--PCX-BPP", "PcxBpp"),
    Int("--PFM-BPP", "PfmBpp"),
    Int("--PGM-BPP", "PgmBpp"),
    Int("--PNG-BPP", "PngBpp"),
    Key("--PNG-COMPRESSION", KeywordSet::Compression, "PngCompression"),
    Switch("--PNG-INTERLACED", "PngInterlaced", 1),
    Int("--PPM-BPP", "PpmBpp"),
    Int("--PSD-BPP", "PsdBpp"),
    Int("--TGA-BPP", "TgaBpp"),
    Key("--TGA-COMPRESSION", KeywordSet::Compression, "TgaCompression"),
    Int("--TIFF-BPP", "TiffBpp"),
    Key("--TIFF-COMPRESSION", KeywordSet::Compression, "TiffCompression"),
    Key("--TIFF-COLOR-MODE", KeywordSet::ColorMode, "TiffColorMode"),
    Int("--WBMP-BPP", "WbmpBpp"),
    Int("--WEBP-BPP", "WebpBpp"),
    Int("--WEBP-QUALITY", "WebpQuality"),
    Int("--XPM-BPP", "XpmBpp"),
    Int("--SVG-BPP", "SvgBpp"),
    Int("--PDF-BPP", "PdfBpp"),
    Float("--VECTOR-SCALE", "VectorScale"),
    // Transform: a value switches its step on.
    Key("--ROTATION-TYPE", KeywordSet::RotationType, "ImageRotationType"),
    IntOn("--ROTATION", "DoImageRotation", 1, "ImageRotation"),
    Text("--ROTATION-BACK-COLOR", "ImageRotationBackColor"),
    IntOn("--WIDTH", "DoImageResize", 1, "ImageWidth"),
    Key("--WIDTH-UNIT", KeywordSet::Unit, "ImageWidthUnit"),
    IntOn("--HEIGHT", "DoImageResize", 1, "ImageHeight"),
    Key("--HEIGHT-UNIT", KeywordSet::Unit, "ImageHeightUnit"),
    Switch("--KEEP-ASPECT-RATIO", "KeepAspectRatio", 1),
    Key("--RESIZE-TYPE", KeywordSet::ResizeType, "ImageResizeType"),
    Key("--RESIZE-ALGORITHM", KeywordSet::ResizeFilter, "ImageResizeAlgorithm"),
    Switch("--FLIP-HORIZONTAL", "DoImageFlipHorizontal", 1),
    Switch("--FLIP-VERTICAL", "DoImageFlipVertical", 1),
    // Adjustment: any of the four colour options switches colour correction on.
    IntOn("--BRIGHTNESS", "DoImageColorCorrection", 1, "ImageBrightness"),
    IntOn("--CONTRAST", "DoImageColorCorrection", 1, "ImageContrast"),
    FloatOn("--GAMMA", "DoImageColorCorrection", "ImageGamma"),
    Switch("--INVERT", "ImageInvert", 1, "DoImageColorCorrection"),
    Switch("--GREYSCALE", "DoImageGreyscale", 1),
    IntOn("--THRESHOLD", "DoImageThreshold", 1, "ImageThreshold"),
    KeyOn("--DITHER", KeywordSet::Dither, "DoImageDither", "ImageDitherAlgorithm"),
    // Frame: only the four widths switch the frame on.
    IntOn("--FR-SOLID-LEFT", "FrameDoFrame", 1, "FrameSolidLeft"),
    IntOn("--FR-SOLID-RIGHT", "FrameDoFrame", 1, "FrameSolidRight"),
    IntOn("--FR-SOLID-TOP", "FrameDoFrame", 1, "FrameSolidTop"),
    IntOn("--FR-SOLID-BOTTOM", "FrameDoFrame", 1, "FrameSolidBottom"),
    Text("--FR-SOLID-LEFT-COLOR", "FrameSolidLeftColor"),
    Text("--FR-SOLID-RIGHT-COLOR", "FrameSolidRightColor"),
    Text("--FR-SOLID-TOP-COLOR", "FrameSolidTopColor"),
    Text("--FR-SOLID-BOTTOM-COLOR", "FrameSolidBottomColor"),
    Int("--FR-SOLID-OPACITY", "FrameSolidOpacity"),
    // Watermark: the text or the image chooses the kind; the later of the two wins.
    TextOn("--WM-TEXT", "WatermarkDoWatermark", 1, "WatermarkText"),
    Text("--WM-FONT", "WatermarkFont"),
    Int("--WM-FONT-SIZE", "WatermarkFontSize"),
    Int("--WM-FONT-LEADING", "WatermarkFontLeading"),
    Text("--WM-FONT-COLOR", "WatermarkFontColor"),
    Key("--WM-FONT-STYLE", KeywordSet::FontStyle, "WatermarkFontStyle"),
    Key("--WM-FONT-EFFECT", KeywordSet::FontEffect, "WatermarkFontEffect"),
    Switch("--WM-TEXT-ANTIALIASING", "WatermarkTextAntialiasing", 1),
    Key("--WM-TEXT-ALIGNMENT", KeywordSet::Alignment, "WatermarkTextAlignment"),
    Int("--WM-TEXT-PADDING", "WatermarkTextPadding"),
    Int("--WM-TEXT-OPACITY", "WatermarkTextOpacity"),
    Text("--WM-BACK-COLOR", "WatermarkBackColor"),
    Int("--WM-BACK-OPACITY", "WatermarkBackOpacity"),
    Key("--WM-TEXT-BOUNDARY", KeywordSet::Boundary, "WatermarkTextBoundary"),
    Key("--WM-TEXT-POSITION", KeywordSet::Position, "WatermarkTextPosition"),
    Int("--WM-TEXT-X-OFFSET", "WatermarkTextXOffset"),
    Int("--WM-TEXT-Y-OFFSET", "WatermarkTextYOffset"),
    Int("--WM-TEXT-ROTATION", "WatermarkTextRotation"),
    Key("--WM-TEXT-SIZE", KeywordSet::SizeMode, "WatermarkTextSize"),
    TextOn("--WM-IMAGE", "WatermarkDoWatermark", 2, "WatermarkImage"),
    Switch("--WM-IMAGE-GREYSCALE", "WatermarkImageGreyscale", 1),
    Int("--WM-IMAGE-OPACITY", "WatermarkImageOpacity"),
    Key("--WM-IMAGE-BOUNDARY", KeywordSet::Boundary, "WatermarkImageBoundary"),
    Key("--WM-IMAGE-POSITION", KeywordSet::Position, "WatermarkImagePosition"),
    Int("--WM-IMAGE-X-OFFSET", "WatermarkImageXOffset"),
    Int("--WM-IMAGE-Y-OFFSET", "WatermarkImageYOffset"),
    Int("--WM-IMAGE-ROTATION", "WatermarkImageRotation"),
    Key("--WM-IMAGE-SIZE", KeywordSet::SizeMode, "WatermarkImageSize"),
    // Advanced
    Text("--FILENAME-MASK", "FilenameMask"),
    Key("--FILE-TIMESTAMP", KeywordSet::Timestamp, "FileTimestamp"),
    Int("--FILE-TIMESTAMP-CUSTOM", "CustomTimestamp"),
    Switch("--NO-SUBFOLDERS", "KeepSubfolders", 0),
};
// clang-format on

std::string_view TrimBlanks(std::string_view text) { return TrimChars(text, " \t"); }

// Writes an integer to a field looked up by name. A name that matches no field in SettingFields()
// is skipped without report.
void StoreInteger(ConverterSettings& settings, const char* fieldName, int64_t value) {
    if (const SettingField* field = FindFieldByName(fieldName)) {
        WriteIntegerField(settings, *field, value);
    }
}

}  // namespace

// The whole table in declaration order, for callers that walk every option.
std::span<const SettingOption> SettingOptions() { return kSettingOptions; }

// This is a linear search with an exact, case-sensitive comparison, so callers must upper-case the
// name first: "--width" finds nothing while "--WIDTH" finds its row. Unknown names give null.
const SettingOption* FindSettingOption(std::string_view upperName) {
    for (const SettingOption& option : kSettingOptions) {
        if (upperName == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Returns the first field whose name equals `name` exactly, or null when none does.
const SettingField* FindFieldByName(std::string_view name) {
    for (const SettingField& field : SettingFields()) {
        if (name == field.name) {
            return &field;
        }
    }
    return nullptr;
}

// Parsing stops at the first character that is not a digit of the chosen base, so trailing text is
// ignored. Empty or all-blank text yields 0.
int32_t ParseIntegerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // Only one prefix is read, and only after the sign, so "-$10" gives -16.
    if (i < text.size() && (text[i] == '$' || text[i] == '%')) {
        base = text[i] == '$' ? 16 : 2;
        ++i;
    }
    // Accumulate past the 32-bit range only as far as needed to know the value is out of it.
    constexpr int64_t kLimit = int64_t{1} << 40;
    int64_t value = 0;
    // HexDigitValue serves every base, but a digit counts only when it is below the base. In
    // decimal, "12abc" reads as 12; in binary, "%102" reads as 2.
    for (int digit = 0; i < text.size() && (digit = HexDigitValue(text[i])) >= 0 && digit < base;
         ++i) {
        // Capping at 2^40 keeps value * base from overflowing however many digits follow, and any
        // capped value still clamps the same way. For example, "99999999999" accumulates to
        // 99999999999 and then clamps to 2147483647.
        value = std::min(value * base + digit, kLimit);
    }
    if (negative) {
        value = -value;
    }
    // The sign is applied before clamping, so "-3000000000" becomes -2147483648 rather than
    // wrapping around.
    value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

// Blanks and tabs around the text are dropped before parsing, as ParseIntegerValue does with
// leading ones.
float ParseFloatValue(std::string_view text) {
    // The same decimal notation and special words as the configuration file.
    return ParseIniFloat(TrimBlanks(text));
}

// The companion is stored first, and it is stored even when the option's own field name matches
// nothing. So --WIDTH switches DoImageResize on whatever its value. When two options share a
// companion, the later call's value stays, which lets --WM-TEXT (1) and --WM-IMAGE (2) choose the
// watermark kind by order.
void ApplySettingOption(ConverterSettings& settings, const SettingOption& option,
                        std::string_view value) {
    if (option.companion != nullptr) {
        StoreInteger(settings, option.companion, option.companionValue);
    }
    const SettingField* field = FindFieldByName(option.field);
    if (field == nullptr) {
        return;
    }
    // Integer, keyword and switch rows go through WriteIntegerField. Float and text rows write
    // through the field's member pointer directly.
    switch (option.kind) {
        case OptionKind::Integer:
            WriteIntegerField(settings, *field, ParseIntegerValue(value));
            break;
        case OptionKind::Keyword:
            // The keyword text is turned into a code by KeywordCode, checked against this row's
            // own keyword set.
            WriteIntegerField(settings, *field, KeywordCode(option.keywords, value));
            break;
        case OptionKind::Switch:
            WriteIntegerField(settings, *field, option.fixedValue);
            break;
        case OptionKind::Float:
            // The value is stored only when the field's member is a float member. A field of
            // another type leaves the settings as they were, apart from the companion already
            // written.
            if (auto real = std::get_if<float ConverterSettings::*>(&field->member)) {
                settings.** real = ParseFloatValue(value);
            }
            break;
        case OptionKind::Text:
            // A text value is copied into the string member as given, without trimming. A field
            // that is not a string member is passed over.
            if (auto text = std::get_if<std::string ConverterSettings::*>(&field->member)) {
                settings.** text = std::string(value);
            }
            break;
    }
}

}  // namespace tessaro
