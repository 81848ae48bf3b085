// The process-wide settings record and the record of the current run.
//
// Every user option lives in ConverterSettings, one field per configuration key. The fields
// are described once, in kSettingFields (settings.cpp): that table gives each field's group,
// key, type and default, and the defaults, the configuration reader and writer, and the
// profile reader are all derived from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace tessaro {

struct ConverterSettings {
    // General
    int32_t Cfg = 0;
    std::string Language;
    int32_t UpdateRange = 0;
    int32_t UpdateDate = 0;
    int8_t SaveWindowPosition = 0;
    // Window
    int8_t IsMaximized = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    // Interface
    std::string UiTheme;
    int32_t UiSize = 0;
    // Input
    std::string InputFormatExt;
    int8_t Containers = 0;  // which containers an input list opens: 0 none, 1 Mac, 2 all
    int32_t DdsLoadAs = 0;
    int32_t GifFrameLoading = 0;
    int32_t IcoFrameLoading = 0;
    int32_t TiffFrameLoading = 0;
    int32_t PsdColorMode = 0;
    int32_t RawLoadAs = 0;
    int32_t RawHeaderSize = 0;
    int32_t RawImageWidth = 0;
    int32_t RawImageHeight = 0;
    int32_t RawToneMapping = 0;
    // Output
    std::string OutputFormatExt;
    int32_t BmpBpp = 0;
    int32_t BmpCompression = 0;
    int32_t BmpColorTable = 0;
    int32_t DdsBpp = 0;
    int32_t ExrBpp = 0;
    int32_t ExrCompression = 0;
    int32_t GifBpp = 0;
    int32_t HdrBpp = 0;
    int32_t IcoBpp = 0;
    int32_t J2kBpp = 0;
    int32_t JngBpp = 0;
    int32_t Jp2Bpp = 0;
    int32_t JpgBpp = 0;
    int32_t JpgQuality = 0;
    int32_t JpgChroma = 0;
    int32_t JpgSaveAs = 0;
    int32_t JxrBpp = 0;
    int32_t PbmBpp = 0;
    int32_t PcxBpp = 0;
    int32_t PfmBpp = 0;
    int32_t PgmBpp = 0;
    int32_t PngBpp = 0;
    int32_t PngCompression = 0;
    int8_t PngInterlaced = 0;
    int32_t PpmBpp = 0;
    int32_t PsdBpp = 0;
    int32_t TgaBpp = 0;
    int32_t TgaCompression = 0;
    int32_t TiffBpp = 0;
    int32_t TiffCompression = 0;
    int32_t TiffColorMode = 0;
    int32_t WbmpBpp = 0;
    int32_t WebpBpp = 0;
    int32_t WebpQuality = 0;
    int32_t XpmBpp = 0;
    int32_t SvgBpp = 0;
    int32_t PdfBpp = 0;
    // Vector pictures are drawn into pixels at this many times their resolution.
    float VectorScale = 0.0f;
    // Transform
    int8_t DoImageRotation = 0;
    int8_t ImageRotationType = 0;
    int32_t ImageRotation = 0;
    std::string ImageRotationBackColor;
    int8_t DoImageResize = 0;
    int32_t ImageWidth = 0;
    int8_t ImageWidthUnit = 0;
    int32_t ImageHeight = 0;
    int8_t ImageHeightUnit = 0;
    int8_t KeepAspectRatio = 0;
    int8_t ImageResizeType = 0;
    int8_t ImageResizeAlgorithm = 0;
    int8_t DoImageFlipHorizontal = 0;
    int8_t DoImageFlipVertical = 0;
    // Adjustment
    int8_t DoImageColorCorrection = 0;
    int32_t ImageBrightness = 0;
    int32_t ImageContrast = 0;
    float ImageGamma = 0.0f;
    int8_t ImageInvert = 0;
    int8_t DoImageGreyscale = 0;
    int8_t DoImageThreshold = 0;
    int32_t ImageThreshold = 0;
    int8_t DoImageDither = 0;
    int8_t ImageDitherAlgorithm = 0;
    // Frame
    int8_t FrameDoFrame = 0;
    int32_t FrameSolidLeft = 0;
    int32_t FrameSolidRight = 0;
    int32_t FrameSolidTop = 0;
    int32_t FrameSolidBottom = 0;
    std::string FrameSolidLeftColor;
    std::string FrameSolidRightColor;
    std::string FrameSolidTopColor;
    std::string FrameSolidBottomColor;
    int32_t FrameSolidOpacity = 0;
    // Watermark
    int8_t WatermarkDoWatermark = 0;
    std::string WatermarkText;
    std::string WatermarkFonts;
    std::string WatermarkFont;
    int32_t WatermarkFontSize = 0;
    int32_t WatermarkFontLeading = 0;
    std::string WatermarkFontColors;
    std::string WatermarkFontColor;
    int8_t WatermarkFontStyle = 0;
    int8_t WatermarkFontEffect = 0;
    int8_t WatermarkTextAntialiasing = 0;
    int8_t WatermarkTextAlignment = 0;
    int32_t WatermarkTextPadding = 0;
    int32_t WatermarkTextOpacity = 0;
    std::string WatermarkBackColors;
    std::string WatermarkBackColor;
    int32_t WatermarkBackOpacity = 0;
    int8_t WatermarkTextBoundary = 0;
    int8_t WatermarkTextPosition = 0;
    int32_t WatermarkTextXOffset = 0;
    int32_t WatermarkTextYOffset = 0;
    int32_t WatermarkTextRotation = 0;
    int8_t WatermarkTextSize = 0;
    int32_t WatermarkTextScale = 0;
    std::string WatermarkImage;
    int8_t WatermarkImageGreyscale = 0;
    int32_t WatermarkImageOpacity = 0;
    int8_t WatermarkImageBoundary = 0;
    int8_t WatermarkImagePosition = 0;
    int32_t WatermarkImageXOffset = 0;
    int32_t WatermarkImageYOffset = 0;
    int32_t WatermarkImageRotation = 0;
    int8_t WatermarkImageSize = 0;
    int32_t WatermarkImageScale = 0;
    // Advanced
    std::string FilenameMask;
    int8_t FileTimestamp = 0;
    int32_t CustomTimestamp = 0;
    int8_t OutFoldersHistory = 0;
    int8_t OutFoldersNumber = 0;
    int8_t KeepSubfolders = 0;
    int8_t ExistingOutputs = 0;  // what a window run does to older outputs (ExistingOutputsCode)
    // File
    std::string RecentOutFolders;
};

// How a field is stored; the configuration file writes all integer kinds in decimal.
enum class FieldType { Flag, Code, Byte, Int, Float, Text, Colour, ColourList, Date };

using FieldMember = std::variant<int8_t ConverterSettings::*, int32_t ConverterSettings::*,
                                 float ConverterSettings::*, std::string ConverterSettings::*>;

// Defaults that cannot be written as a constant.
enum class DefaultRule {
    Constant,         // defaultValue as written
    CentredX,         // centred on the desktop width, else 100
    CentredY,         // centred on the desktop height, else 100
    Now,              // the current local date and time
    KeepAspectRatio,  // 1 for the window front end, 0 for the command line
};

struct SettingField {
    const char* group;  // configuration group, without brackets
    const char* key;    // configuration key as written
    const char* name;   // field name, for reports and tests
    FieldType type;
    FieldMember member;
    const char* defaultValue;  // decimal, float or text form of the default
    DefaultRule rule;
    const char* formatExt;    // per-format key: the format's extension; nullptr otherwise
    bool trimTrailingSpaces;  // the reader strips trailing spaces from this text value
};

// Every field, in the order the configuration file writes them (group by group).
std::span<const SettingField> SettingFields();

// The row of a configuration key in a group (both without regard to case), or nullptr.
const SettingField* FindSettingField(std::string_view group, std::string_view key);

// Desktop size used for the centred window default; 0 when unknown.
struct DesktopSize {
    int width = 0;
    int height = 0;
};

// Sets every field to its default. `commandLine` selects the command line's defaults
// (proportions not kept when resizing); `desktop` centres the window, 100/100 when unknown.
void ApplyDefaults(ConverterSettings& settings, bool commandLine, DesktopSize desktop = {});

// Integer value of a field, whatever its integer width; 0 for text and float fields.
int64_t ReadIntegerField(const ConverterSettings& settings, const SettingField& field);
// Stores an integer into an integer field, truncating to the field's width.
void WriteIntegerField(ConverterSettings& settings, const SettingField& field, int64_t value);

// The current local date and time as seconds since local 1970-01-01 00:00:00.
int32_t LocalNowSeconds();

}  // namespace tessaro
