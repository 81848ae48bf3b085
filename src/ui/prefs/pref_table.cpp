/*
 * Describes the preferences window as constant tables: page keys, the item keys of each list,
 * value ranges, one row per setting, the format and type panels, and the rules that tie a
 * controller row to the rows or panels it governs. Each row gives its page, panel name, label key,
 * control kind, a ConverterSettings member pointer, its items, its range and its rule; some also
 * give a second member, such as the resize unit fields or the watermark font and colour lists.
 * Rules name their controller row by the id that RowId builds, and each rule's mask sets bit n for
 * controller value n. The functions at the end return spans over the tables, build and look up row
 * ids, apply value checks to ranges and map an output extension to its depth setting.
 */
#include "ui/prefs/pref_table.h"

#include <cmath>

#include "app/codes.h"
#include "app/formats.h"
#include "app/value_checks.h"

namespace tessaro {
namespace {

using K = ControlKind;
using R = RuleId;
using S = ConverterSettings;

// PageKey indexes this array by the integer value of PrefPage, so the order must follow the enum.
// These names also start every row id and every rule controller id, such as "Transform//Image
// Rotation".
constexpr const char* kPageKeys[kPrefPageCount] = {
    "General",    "Interface", "Input",     "Output",   "Transform",
    "Adjustment", "Frame",     "Watermark", "Advanced",
};

// Item keys of the lists, in position order.
constexpr const char* kUpdateRanges[] = {"Every day",      "Every week",     "Every month",
                                         "Every 3 months", "Every 6 months", "Never"};
// A list's stored value is an item's position, so adding or reordering items shifts the meaning of
// stored settings and of any rule bit that names a position.
constexpr const char* kUiSizes[] = {"Small", "Medium", "Large", "Extra Large", "Huge"};
// Used only by the dds input panel's Load As row.
constexpr const char* kDdsLoadAs[] = {"Auto", "BGRA", "RGBA"};
// Shared by the gif, ico and tiff Frame Loading rows, so any edit here changes all three lists.
constexpr const char* kFrameLoading[] = {"All Frames", "First Frame", "Middle Frame", "Last Frame",
                                         "Random Frame"};
// Items of the Look Inside row on the Input page.
constexpr const char* kContainerChoices[] = {"PICT files only", "Mac files and resource forks",
                                             "Mac files, archives and Office documents"};
constexpr const char* kPsdColorModes[] = {"RGB", "CMYK", "LAB"};
// Positions 1 and 2 (RGB8, RGB16) and positions 4 and 5 (RGB48HS, RGB48) are the values named by
// the RawSizes and RawTone masks in kRules. Inserting an item before them would move those rules
// onto the wrong loads.
constexpr const char* kRawLoadAs[] = {"Auto", "RGB8", "RGB16", "RGB24", "RGB48HS", "RGB48"};
constexpr const char* kToneMappings[] = {"None", "Linear", "Adaptive Logarithmic", "DR Reduction",
                                         "Gradient Domain"};
// A one-item list that works as a unit label: the raw Header Size row counts in bytes.
constexpr const char* kBytes[] = {"Bytes"};
// A unit label shared by the raw sizes, the solid frame edges, font leading, text padding and the
// watermark offsets.
constexpr const char* kPixels[] = {"Pixels"};
// Offered only by the resize Width and Height rows, which also name ImageWidthUnit and
// ImageHeightUnit to hold the chosen position.
constexpr const char* kPixelsPercent[] = {"Pixels", "Percent"};
// Unit label of the watermark Font Size row.
constexpr const char* kPoints[] = {"Points"};
// Shared by the bmp and tga Compression lists.
constexpr const char* kNoneRle[] = {"None", "RLE"};
// The only item of the pcx Compression row. That row is Fixed and names no settings field, so it
// only displays this item.
constexpr const char* kRle[] = {"RLE"};
constexpr const char* kColorTables[] = {"Auto", "Exact"};
// Items of the exr Compression row.
constexpr const char* kExrCompressions[] = {"None", "ZIP", "PIZ", "PXR24", "B44"};
constexpr const char* kJpgChroma[] = {"None", "Low", "Medium", "High"};
constexpr const char* kJpgSaveAs[] = {"Baseline Standard", "Baseline Simple", "Baseline Optimized",
                                      "Progressive"};
// Items of the png Compression row.
constexpr const char* kPngCompressions[] = {"None", "ZLIB1", "ZLIB6", "ZLIB9"};
// The nine items of the tiff Compression row, stored by position in TiffCompression.
constexpr const char* kTiffCompressions[] = {"None",     "CCITTFAX3", "CCITTFAX4",
                                             "PACKBITS", "DEFLATE",   "ADOBEDEFLATE",
                                             "LZW",      "JPEG",      "LOGLUV"};
// Items of the tiff Color Mode row.
constexpr const char* kRgbCmyk[] = {"RGB", "CMYK"};
// Rotation Type items, a row under the Rotation rule, which is controlled by the Image Rotation
// checkbox.
constexpr const char* kRotationTypes[] = {"Simple Rotation", "Advanced Rotation"};
constexpr const char* kResizeTypes[] = {"All Images", "Large Images"};
// Resize Algorithm items, a row under the Resize rule.
constexpr const char* kResizeAlgorithms[] = {"Box",     "Bilinear",   "Bspline",
                                             "Bicubic", "Catmullrom", "Lanczos"};
// Dither Algorithm items, a row under the Dither rule, which the Image Dither checkbox controls.
constexpr const char* kDitherAlgorithms[] = {"FS",       "Bayer4",   "Bayer8",   "Bayer16",
                                             "Cluster6", "Cluster8", "Cluster16"};
// Items of the Frame Type row, which is the controller of the FramePanel rule.
constexpr const char* kFrameTypes[] = {"None", "Frame Solid"};
// Items of the Watermark Type row, which controls the WatermarkPanels rule for the text and image
// panels.
constexpr const char* kWatermarkTypes[] = {"None", "Watermark Text", "Watermark Image"};
// Font Style items for the text watermark.
constexpr const char* kFontStyles[] = {"Regular", "Bold", "Italic", "Bold Italic"};
constexpr const char* kFontEffects[] = {"None", "Underline", "Strikeout"};
// Text Alignment items for the text watermark.
constexpr const char* kAlignments[] = {"Align Left", "Align Center", "Align Right"};
// Shared by the text and image Boundary rows.
constexpr const char* kBoundaries[] = {"Bound Image", "Bound Frame"};
// Nine positions in reading order, three per line from top to bottom. The text and image Position
// rows share them.
constexpr const char* kPositions[] = {"Top-Left",    "Top-Center",    "Top-Right",
                                      "Middle-Left", "Middle-Center", "Middle-Right",
                                      "Bottom-Left", "Bottom-Center", "Bottom-Right"};
// Shared by both watermark Size rows. With a single item, position 0 is the only value these lists
// can produce.
constexpr const char* kSizes[] = {"Fixed"};
// Items of the File Timestamp row, which controls the CustomTime rule through kTimestampCustom.
constexpr const char* kTimestamps[] = {"Current", "Original", "Custom"};
// Items of the Out Folders History row on the Advanced page.
constexpr const char* kFolderHistory[] = {"Clean On Exit", "Keep Folders"};
// Items of the Existing Outputs row on the Advanced page.
constexpr const char* kExistingOutputs[] = {"Overwrite", "Skip", "Rename"};

// The empty item list for every row whose control takes no items from this file.
constexpr std::span<const char* const> kNoItems{};

// The ranges the dialog offers. Opacities start at 1 here although a stored 0 is valid.
constexpr ValueRange kJpgQuality{0, 0, 0, "--JPG-QUALITY"};
// These ranges hold only zeros plus a check name. RangeOf replaces min and max with the named
// check's limits, so the numbers here apply only when FindValueCheck finds no such check.
constexpr ValueRange kWebpQuality{0, 0, 0, "--WEBP-QUALITY"};
// Brightness and contrast write 100 beside their zeros, but RangeOf overwrites min and max
// whenever the named check exists.
constexpr ValueRange kBrightness{0, 0, 100, "--BRIGHTNESS"};
constexpr ValueRange kContrast{0, 0, 100, "--CONTRAST"};
// Gamma and vector scale belong to GammaPair rows, so RangeOf multiplies their check limits by 100
// before use.
constexpr ValueRange kGamma{0, 0, 0, "--GAMMA"};
constexpr ValueRange kVectorScale{0, 0, 0, "--VECTOR-SCALE"};
// Ranges without a check name are used exactly as written: angles 0 to 360 for the rotation rows.
constexpr ValueRange kAngle{0, 360};
constexpr ValueRange kOpacity{1, 255};
// The range for both watermark Scale rows.
constexpr ValueRange kScale{1, 200};
// The range for the Threshold Level row.
constexpr ValueRange kLevel{0, 255};
// The range for Out Folders Number.
constexpr ValueRange kFolders{1, 50};
// The value-initialised range for rows that have no numeric bounds.
constexpr ValueRange kNoRange{};

// Rule states: bit n stands for the controller's value n.
constexpr uint32_t Bit(int code) { return 1u << code; }
// The value a checkbox controller has when it is ticked. Bit(kChecked) is therefore 2, the mask
// matching controller value 1.
constexpr int kChecked = 1;

using P = PrefPage;

// clang-format off
const PrefRow kRows[] = {
    {P::General, "", "Language", K::Fixed, &S::Language, kNoItems, kNoRange, R::None, kNoField, "en", "English"},
    {P::General, "", "Check For Updates", K::List, &S::UpdateRange, kUpdateRanges, kNoRange, R::None},
    {P::General, "", "Save window position", K::Checkbox, &S::SaveWindowPosition, kNoItems, kNoRange, R::None},

    {P::Interface, "", "UI Theme", K::ThemeList, &S::UiTheme, kNoItems, kNoRange, R::None},
    {P::Interface, "", "UI Size", K::List, &S::UiSize, kUiSizes, kNoRange, R::None},

    {P::Input, "", "Input Format", K::InputList, &S::InputFormatExt, kNoItems, kNoRange, R::None},
    {P::Input, "", "Look Inside", K::List, &S::Containers, kContainerChoices, kNoRange, R::None},
    {P::Input, "dds", "Load As", K::List, &S::DdsLoadAs, kDdsLoadAs, kNoRange, R::None},
    {P::Input, "gif", "Frame Loading", K::List, &S::GifFrameLoading, kFrameLoading, kNoRange, R::None},
    {P::Input, "ico", "Frame Loading", K::List, &S::IcoFrameLoading, kFrameLoading, kNoRange, R::None},
    {P::Input, "psd", "Color Mode", K::List, &S::PsdColorMode, kPsdColorModes, kNoRange, R::None},
    {P::Input, "raw", "Load As", K::List, &S::RawLoadAs, kRawLoadAs, kNoRange, R::None},
    {P::Input, "raw", "Header Size", K::Number, &S::RawHeaderSize, kBytes, kNoRange, R::RawSizes},
    {P::Input, "raw", "Image Width", K::Number, &S::RawImageWidth, kPixels, kNoRange, R::RawSizes},
    {P::Input, "raw", "Image Height", K::Number, &S::RawImageHeight, kPixels, kNoRange, R::RawSizes},
    {P::Input, "raw", "Tone Mapping", K::List, &S::RawToneMapping, kToneMappings, kNoRange, R::RawTone},
    {P::Input, "tiff", "Frame Loading", K::List, &S::TiffFrameLoading, kFrameLoading, kNoRange, R::None},

    {P::Output, "", "Output Format", K::OutputList, &S::OutputFormatExt, kNoItems, kNoRange, R::None},
    {P::Output, "bmp", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "bmp", "Compression", K::List, &S::BmpCompression, kNoneRle, kNoRange, R::None},
    {P::Output, "bmp", "Color Table", K::List, &S::BmpColorTable, kColorTables, kNoRange, R::None},
    {P::Output, "dds", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "exr", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "exr", "Compression", K::List, &S::ExrCompression, kExrCompressions, kNoRange, R::None},
    {P::Output, "gif", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "hdr", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "ico", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "j2k", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "jng", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "jp2", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "jpg", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "jpg", "Image Quality", K::Pair, &S::JpgQuality, kNoItems, kJpgQuality, R::None},
    {P::Output, "jpg", "Chroma Subsampling", K::List, &S::JpgChroma, kJpgChroma, kNoRange, R::None},
    {P::Output, "jpg", "Save As", K::List, &S::JpgSaveAs, kJpgSaveAs, kNoRange, R::None},
    {P::Output, "jxr", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "pbm", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "pcx", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "pcx", "Compression", K::Fixed, kNoField, kRle, kNoRange, R::None},
    {P::Output, "pfm", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "pgm", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "png", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "png", "Compression", K::List, &S::PngCompression, kPngCompressions, kNoRange, R::None},
    {P::Output, "png", "Interlaced", K::Checkbox, &S::PngInterlaced, kNoItems, kNoRange, R::None},
    {P::Output, "ppm", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "psd", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "tga", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "tga", "Compression", K::List, &S::TgaCompression, kNoneRle, kNoRange, R::None},
    {P::Output, "tiff", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "tiff", "Compression", K::List, &S::TiffCompression, kTiffCompressions, kNoRange, R::None},
    {P::Output, "tiff", "Color Mode", K::List, &S::TiffColorMode, kRgbCmyk, kNoRange, R::None},
    {P::Output, "wbmp", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "webp", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "webp", "Image Quality", K::Pair, &S::WebpQuality, kNoItems, kWebpQuality, R::None},
    {P::Output, "xpm", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "svg", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},
    {P::Output, "pdf", "Bits Per Pixel", K::DepthList, kNoField, kNoItems, kNoRange, R::None},

    {P::Transform, "", "Image Rotation", K::Checkbox, &S::DoImageRotation, kNoItems, kNoRange, R::None},
    {P::Transform, "", "Rotation Type", K::List, &S::ImageRotationType, kRotationTypes, kNoRange, R::Rotation},
    {P::Transform, "", "Rotation Angle", K::Pair, &S::ImageRotation, kNoItems, kAngle, R::Rotation},
    {P::Transform, "", "Background Color", K::ColourRow, &S::ImageRotationBackColor, kNoItems, kNoRange, R::Rotation},
    {P::Transform, "", "Image Resize", K::Checkbox, &S::DoImageResize, kNoItems, kNoRange, R::None},
    {P::Transform, "", "Image Width", K::Number, &S::ImageWidth, kPixelsPercent, kNoRange, R::Resize, &S::ImageWidthUnit},
    {P::Transform, "", "Image Height", K::Number, &S::ImageHeight, kPixelsPercent, kNoRange, R::Resize, &S::ImageHeightUnit},
    {P::Transform, "", "Keep Aspect Ratio", K::Checkbox, &S::KeepAspectRatio, kNoItems, kNoRange, R::Resize},
    {P::Transform, "", "Resize Type", K::List, &S::ImageResizeType, kResizeTypes, kNoRange, R::Resize},
    {P::Transform, "", "Resize Algorithm", K::List, &S::ImageResizeAlgorithm, kResizeAlgorithms, kNoRange, R::Resize},
    {P::Transform, "", "Image Flip Horizontal", K::Checkbox, &S::DoImageFlipHorizontal, kNoItems, kNoRange, R::None},
    {P::Transform, "", "Image Flip Vertical", K::Checkbox, &S::DoImageFlipVertical, kNoItems, kNoRange, R::None},

    {P::Adjustment, "", "Image Brightness", K::Pair, &S::ImageBrightness, kNoItems, kBrightness, R::None},
    {P::Adjustment, "", "Image Contrast", K::Pair, &S::ImageContrast, kNoItems, kContrast, R::None},
    {P::Adjustment, "", "Image Gamma", K::GammaPair, &S::ImageGamma, kNoItems, kGamma, R::None},
    {P::Adjustment, "", "Image Invert", K::Checkbox, &S::ImageInvert, kNoItems, kNoRange, R::None},
    {P::Adjustment, "", "Image Greyscale", K::Checkbox, &S::DoImageGreyscale, kNoItems, kNoRange, R::None},
    {P::Adjustment, "", "Image Threshold", K::Checkbox, &S::DoImageThreshold, kNoItems, kNoRange, R::None},
    {P::Adjustment, "", "Threshold Level", K::Pair, &S::ImageThreshold, kNoItems, kLevel, R::Threshold},
    {P::Adjustment, "", "Image Dither", K::Checkbox, &S::DoImageDither, kNoItems, kNoRange, R::None},
    {P::Adjustment, "", "Dither Algorithm", K::List, &S::ImageDitherAlgorithm, kDitherAlgorithms, kNoRange, R::Dither},

    {P::Frame, "", "Frame Type", K::List, &S::FrameDoFrame, kFrameTypes, kNoRange, R::None},
    {P::Frame, "solid", "Left", K::Number, &S::FrameSolidLeft, kPixels, kNoRange, R::None},
    {P::Frame, "solid", "Right", K::Number, &S::FrameSolidRight, kPixels, kNoRange, R::None},
    {P::Frame, "solid", "Top", K::Number, &S::FrameSolidTop, kPixels, kNoRange, R::None},
    {P::Frame, "solid", "Bottom", K::Number, &S::FrameSolidBottom, kPixels, kNoRange, R::None},
    {P::Frame, "solid", "Left Color", K::ColourRow, &S::FrameSolidLeftColor, kNoItems, kNoRange, R::None},
    {P::Frame, "solid", "Right Color", K::ColourRow, &S::FrameSolidRightColor, kNoItems, kNoRange, R::None},
    {P::Frame, "solid", "Top Color", K::ColourRow, &S::FrameSolidTopColor, kNoItems, kNoRange, R::None},
    {P::Frame, "solid", "Bottom Color", K::ColourRow, &S::FrameSolidBottomColor, kNoItems, kNoRange, R::None},
    {P::Frame, "solid", "Opacity", K::Pair, &S::FrameSolidOpacity, kNoItems, kOpacity, R::None},

    {P::Watermark, "", "Watermark Type", K::List, &S::WatermarkDoWatermark, kWatermarkTypes, kNoRange, R::None},
    {P::Watermark, "text", "Text", K::Text, &S::WatermarkText, kNoItems, kNoRange, R::None},
    {P::Watermark, "text", "Font", K::FontList, &S::WatermarkFont, kNoItems, kNoRange, R::None, &S::WatermarkFonts},
    {P::Watermark, "text", "Font Size", K::Number, &S::WatermarkFontSize, kPoints, kNoRange, R::None},
    {P::Watermark, "text", "Font Leading", K::Number, &S::WatermarkFontLeading, kPixels, kNoRange, R::None},
    {P::Watermark, "text", "Font Color", K::ColourList, &S::WatermarkFontColor, kNoItems, kNoRange, R::None, &S::WatermarkFontColors},
    {P::Watermark, "text", "Font Style", K::List, &S::WatermarkFontStyle, kFontStyles, kNoRange, R::None},
    {P::Watermark, "text", "Font Effect", K::List, &S::WatermarkFontEffect, kFontEffects, kNoRange, R::None},
    {P::Watermark, "text", "Antialiasing", K::Checkbox, &S::WatermarkTextAntialiasing, kNoItems, kNoRange, R::None},
    {P::Watermark, "text", "Text Alignment", K::List, &S::WatermarkTextAlignment, kAlignments, kNoRange, R::None},
    {P::Watermark, "text", "Text Padding", K::Number, &S::WatermarkTextPadding, kPixels, kNoRange, R::None},
    {P::Watermark, "text", "Text Opacity", K::Pair, &S::WatermarkTextOpacity, kNoItems, kOpacity, R::None},
    {P::Watermark, "text", "Background Color", K::ColourList, &S::WatermarkBackColor, kNoItems, kNoRange, R::None, &S::WatermarkBackColors},
    {P::Watermark, "text", "Background Opacity", K::Pair, &S::WatermarkBackOpacity, kNoItems, kOpacity, R::None},
    {P::Watermark, "text", "Boundary", K::List, &S::WatermarkTextBoundary, kBoundaries, kNoRange, R::None},
    {P::Watermark, "text", "Position", K::List, &S::WatermarkTextPosition, kPositions, kNoRange, R::None},
    {P::Watermark, "text", "X-Offset", K::Number, &S::WatermarkTextXOffset, kPixels, kNoRange, R::None},
    {P::Watermark, "text", "Y-Offset", K::Number, &S::WatermarkTextYOffset, kPixels, kNoRange, R::None},
    {P::Watermark, "text", "Rotation Angle", K::Pair, &S::WatermarkTextRotation, kNoItems, kAngle, R::None},
    {P::Watermark, "text", "Size", K::List, &S::WatermarkTextSize, kSizes, kNoRange, R::None},
    {P::Watermark, "text", "Scale", K::Pair, &S::WatermarkTextScale, kNoItems, kScale, R::TextScale},
    {P::Watermark, "image", "Image", K::ImagePath, &S::WatermarkImage, kNoItems, kNoRange, R::None},
    {P::Watermark, "image", "Image Greyscale", K::Checkbox, &S::WatermarkImageGreyscale, kNoItems, kNoRange, R::None},
    {P::Watermark, "image", "Opacity", K::Pair, &S::WatermarkImageOpacity, kNoItems, kOpacity, R::None},
    {P::Watermark, "image", "Boundary", K::List, &S::WatermarkImageBoundary, kBoundaries, kNoRange, R::None},
    {P::Watermark, "image", "Position", K::List, &S::WatermarkImagePosition, kPositions, kNoRange, R::None},
    {P::Watermark, "image", "X-Offset", K::Number, &S::WatermarkImageXOffset, kPixels, kNoRange, R::None},
    {P::Watermark, "image", "Y-Offset", K::Number, &S::WatermarkImageYOffset, kPixels, kNoRange, R::None},
    {P::Watermark, "image", "Rotation Angle", K::Pair, &S::WatermarkImageRotation, kNoItems, kAngle, R::None},
    {P::Watermark, "image", "Size", K::List, &S::WatermarkImageSize, kSizes, kNoRange, R::None},
    {P::Watermark, "image", "Scale", K::Pair, &S::WatermarkImageScale, kNoItems, kScale, R::ImageScale},

    {P::Advanced, "", "Filename Mask", K::Text, &S::FilenameMask, kNoItems, kNoRange, R::None},
    {P::Advanced, "", "File Timestamp", K::List, &S::FileTimestamp, kTimestamps, kNoRange, R::None},
    {P::Advanced, "", "Custom Timestamp", K::DateTime, &S::CustomTimestamp, kNoItems, kNoRange, R::CustomTime},
    {P::Advanced, "", "Out Folders History", K::List, &S::OutFoldersHistory, kFolderHistory, kNoRange, R::None},
    {P::Advanced, "", "Out Folders Number", K::Pair, &S::OutFoldersNumber, kNoItems, kFolders, R::None},
    {P::Advanced, "", "Keep Subfolders", K::Checkbox, &S::KeepSubfolders, kNoItems, kNoRange, R::None},
    {P::Advanced, "", "Existing Outputs", K::List, &S::ExistingOutputs, kExistingOutputs, kNoRange, R::None},
    {P::Advanced, "", "Vector Scale", K::GammaPair, &S::VectorScale, kNoItems, kVectorScale, R::None},
};

// There is one entry per panel, and its panel name matches the panel field of the rows it holds,
// such as "raw". The input and output panels belong to the rules whose controllers are the two
// format lists. The last three entries carry true and a value constant in place of false and -1.
const PrefPanel kPanels[] = {
    {P::Input, "dds", false, R::InputPanel, -1},
    {P::Input, "gif", false, R::InputPanel, -1},
    {P::Input, "ico", false, R::InputPanel, -1},
    {P::Input, "psd", false, R::InputPanel, -1},
    {P::Input, "raw", false, R::InputPanel, -1},
    {P::Input, "tiff", false, R::InputPanel, -1},
    {P::Output, "bmp", false, R::OutputPanel, -1},
    {P::Output, "dds", false, R::OutputPanel, -1},
    {P::Output, "exr", false, R::OutputPanel, -1},
    {P::Output, "gif", false, R::OutputPanel, -1},
    {P::Output, "hdr", false, R::OutputPanel, -1},
    {P::Output, "ico", false, R::OutputPanel, -1},
    {P::Output, "j2k", false, R::OutputPanel, -1},
    {P::Output, "jng", false, R::OutputPanel, -1},
    {P::Output, "jp2", false, R::OutputPanel, -1},
    {P::Output, "jpg", false, R::OutputPanel, -1},
    {P::Output, "jxr", false, R::OutputPanel, -1},
    {P::Output, "pbm", false, R::OutputPanel, -1},
    {P::Output, "pcx", false, R::OutputPanel, -1},
    {P::Output, "pfm", false, R::OutputPanel, -1},
    {P::Output, "pgm", false, R::OutputPanel, -1},
    {P::Output, "png", false, R::OutputPanel, -1},
    {P::Output, "ppm", false, R::OutputPanel, -1},
    {P::Output, "psd", false, R::OutputPanel, -1},
    {P::Output, "tga", false, R::OutputPanel, -1},
    {P::Output, "tiff", false, R::OutputPanel, -1},
    {P::Output, "wbmp", false, R::OutputPanel, -1},
    {P::Output, "webp", false, R::OutputPanel, -1},
    {P::Output, "xpm", false, R::OutputPanel, -1},
    {P::Output, "svg", false, R::OutputPanel, -1},
    {P::Output, "pdf", false, R::OutputPanel, -1},
    {P::Frame, "solid", true, R::FramePanel, kSolidFrame},
    {P::Watermark, "text", true, R::WatermarkPanels, kTextWatermark},
    {P::Watermark, "image", true, R::WatermarkPanels, kImageWatermark},
};

// Each controller id has the RowId form page/panel/key, and an empty panel gives a double slash.
// Renaming a page key, panel or row key in the tables above therefore requires the same change
// here. Masks combine bits by controller value: Bit(1) | Bit(2) is 6 and Bit(4) | Bit(5) is 48.
// The ShowPanels entries carry 0.
const PrefRule kRules[] = {
    {R::InputPanel, "Input//Input Format", RuleEffect::ShowPanels, 0},
    // Raw sizes matter for RGB 8-bit and 16-bit, tone mapping for the two 48-bit loads.
    {R::RawSizes, "Input/raw/Load As", RuleEffect::EnableRows, Bit(1) | Bit(2)},
    {R::RawTone, "Input/raw/Load As", RuleEffect::EnableRows, Bit(4) | Bit(5)},
    {R::OutputPanel, "Output//Output Format", RuleEffect::ShowPanels, 0},
    {R::Rotation, "Transform//Image Rotation", RuleEffect::EnableRows, Bit(kChecked)},
    {R::Resize, "Transform//Image Resize", RuleEffect::EnableRows, Bit(kChecked)},
    {R::Threshold, "Adjustment//Image Threshold", RuleEffect::EnableRows, Bit(kChecked)},
    {R::Dither, "Adjustment//Image Dither", RuleEffect::EnableRows, Bit(kChecked)},
    {R::FramePanel, "Frame//Frame Type", RuleEffect::ShowPanels, 0},
    {R::WatermarkPanels, "Watermark//Watermark Type", RuleEffect::ShowPanels, 0},
    // Scale belongs to a size mode after Fixed, which the lists do not offer yet.
    {R::TextScale, "Watermark/text/Size", RuleEffect::ShowRows, Bit(1)},
    {R::ImageScale, "Watermark/image/Size", RuleEffect::ShowRows, Bit(1)},
    {R::CustomTime, "Advanced//File Timestamp", RuleEffect::EnableRows, Bit(kTimestampCustom)},
};
// clang-format on

}  // namespace

// page must be one of PrefPage's values below kPrefPageCount, since the cast result is used
// directly as the array index.
const char* PageKey(PrefPage page) { return kPageKeys[static_cast<int>(page)]; }

// True for the Transform and Adjustment pages only; every other page gives false.
bool IsScrollingPage(PrefPage page) {
    return page == PrefPage::Transform || page == PrefPage::Adjustment;
}

// FieldMember is a variant of member pointers. The visit returns true when whichever pointer it
// holds is non-null, whatever that pointer's type.
bool HasField(const FieldMember& member) {
    return std::visit([](auto pointer) { return pointer != nullptr; }, member);
}

// Each span covers a whole table with static storage, so it stays valid for the life of the
// program.
std::span<const PrefRow> PrefRows() { return kRows; }
std::span<const PrefPanel> PrefPanels() { return kPanels; }
std::span<const PrefRule> PrefRules() { return kRules; }

// Joins page key, panel and row key with slashes. The raw Load As row gives "Input/raw/Load As",
// and the Language row, which has no panel, gives "General//Language".
std::string RowId(const PrefRow& row) {
    std::string id = PageKey(row.page);
    id += '/';
    id += row.panel;
    id += '/';
    id += row.key;
    return id;
}

// Scans kRows in order and builds each row's id to compare, so every call costs one string per row
// until a match is found. The first match wins, and nullptr means no row has that id.
const PrefRow* FindRow(std::string_view id) {
    for (const PrefRow& row : kRows) {
        if (RowId(row) == id) {
            return &row;
        }
    }
    return nullptr;
}

// Starts from the table's range. If the range names a check that FindValueCheck finds, min and max
// come from that check instead.
ValueRange RangeOf(const PrefRow& row) {
    ValueRange range = row.range;
    if (range.check != nullptr) {
        if (const ValueCheck* check = FindValueCheck(range.check)) {
            // GammaPair controls work in hundredths, so their limits are scaled by 100: a check
            // maximum of 2.5 becomes 250. Other kinds keep a scale of 1.
            const double scale = row.kind == ControlKind::GammaPair ? 100.0 : 1.0;
            // std::lround rounds half away from zero before narrowing to int, so a scaled limit of
            // 0.1 times 100 lands on 10 even if the product is slightly below it.
            range.min = static_cast<int>(std::lround(check->min * scale));
            range.max = static_cast<int>(std::lround(check->max * scale));
        }
    }
    return range;
}

// Rows of the DepthList kind carry no field of their own; their setting comes from the output
// format table by extension. An unknown extension yields a null member pointer, which the caller
// must handle.
int32_t ConverterSettings::*DepthSetting(std::string_view ext) {
    const OutputFormatInfo* format = FindOutputFormat(ext);
    return format != nullptr ? format->depthSetting : nullptr;
}

}  // namespace tessaro
