/*
 * Describes every configurable field of ConverterSettings in one constant table and provides the
 * generic operations built on it. Each row pairs a configuration group and key with a
 * pointer-to-member held in a variant, so callers can reach any field without naming it.
 * FindSettingField locates a row by group and key. ReadIntegerField and WriteIntegerField pick the
 * integer width from the variant's alternative. ApplyDefaults walks all rows in table order,
 * computing the DefaultRule values or parsing the row's default text into the member's type. The
 * table is never modified, so there is no shared mutable state.
 */
#include "app/settings.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/text.h"
#include "platform/file_times.h"

namespace tessaro {
namespace {

// clang-format off
const SettingField kSettingFields[] = {
    {"General", "CFG", "Cfg", FieldType::Int, &ConverterSettings::Cfg, "19", DefaultRule::Constant, nullptr, false},
    {"General", "Language", "Language", FieldType::Text, &ConverterSettings::Language, "en", DefaultRule::Constant, nullptr, false},
    {"General", "Update Range", "UpdateRange", FieldType::Int, &ConverterSettings::UpdateRange, "2", DefaultRule::Constant, nullptr, false},
    {"General", "Update Date", "UpdateDate", FieldType::Date, &ConverterSettings::UpdateDate, "0", DefaultRule::Now, nullptr, false},
    {"General", "Save Window Position", "SaveWindowPosition", FieldType::Flag, &ConverterSettings::SaveWindowPosition, "1", DefaultRule::Constant, nullptr, false},
    {"Window", "IsMaximized", "IsMaximized", FieldType::Flag, &ConverterSettings::IsMaximized, "0", DefaultRule::Constant, nullptr, false},
    {"Window", "Width", "Width", FieldType::Int, &ConverterSettings::Width, "510", DefaultRule::Constant, nullptr, false},
    {"Window", "Height", "Height", FieldType::Int, &ConverterSettings::Height, "330", DefaultRule::Constant, nullptr, false},
    {"Window", "X", "X", FieldType::Int, &ConverterSettings::X, "100", DefaultRule::CentredX, nullptr, false},
    {"Window", "Y", "Y", FieldType::Int, &ConverterSettings::Y, "100", DefaultRule::CentredY, nullptr, false},
    {"Interface", "UI Theme", "UiTheme", FieldType::Text, &ConverterSettings::UiTheme, "handdrawn", DefaultRule::Constant, nullptr, false},
    {"Interface", "UI Size", "UiSize", FieldType::Int, &ConverterSettings::UiSize, "2", DefaultRule::Constant, nullptr, false},
    {"Input", "Format", "InputFormatExt", FieldType::Text, &ConverterSettings::InputFormatExt, "pic", DefaultRule::Constant, nullptr, false},
    {"Input", "Containers", "Containers", FieldType::Code, &ConverterSettings::Containers, "2", DefaultRule::Constant, nullptr, false},
    {"Input", "DDS Load As", "DdsLoadAs", FieldType::Int, &ConverterSettings::DdsLoadAs, "0", DefaultRule::Constant, "dds", false},
    {"Input", "GIF Frame Loading", "GifFrameLoading", FieldType::Int, &ConverterSettings::GifFrameLoading, "0", DefaultRule::Constant, "gif", false},
    {"Input", "ICO Frame Loading", "IcoFrameLoading", FieldType::Int, &ConverterSettings::IcoFrameLoading, "0", DefaultRule::Constant, "ico", false},
    {"Input", "PSD Color Mode", "PsdColorMode", FieldType::Int, &ConverterSettings::PsdColorMode, "0", DefaultRule::Constant, "psd", false},
    {"Input", "RAW Load As", "RawLoadAs", FieldType::Int, &ConverterSettings::RawLoadAs, "0", DefaultRule::Constant, "raw", false},
    {"Input", "RAW Header Size", "RawHeaderSize", FieldType::Int, &ConverterSettings::RawHeaderSize, "0", DefaultRule::Constant, "raw", false},
    {"Input", "RAW Image Width", "RawImageWidth", FieldType::Int, &ConverterSettings::RawImageWidth, "0", DefaultRule::Constant, "raw", false},
    {"Input", "RAW Image Height", "RawImageHeight", FieldType::Int, &ConverterSettings::RawImageHeight, "0", DefaultRule::Constant, "raw", false},
    {"Input", "RAW Tone Mapping", "RawToneMapping", FieldType::Int, &ConverterSettings::RawToneMapping, "2", DefaultRule::Constant, "raw", false},
    {"Input", "TIFF Frame Loading", "TiffFrameLoading", FieldType::Int, &ConverterSettings::TiffFrameLoading, "0", DefaultRule::Constant, "tiff", false},
    {"Output", "Format", "OutputFormatExt", FieldType::Text, &ConverterSettings::OutputFormatExt, "bmp", DefaultRule::Constant, nullptr, false},
    {"Output", "BMP BPP", "BmpBpp", FieldType::Int, &ConverterSettings::BmpBpp, "0", DefaultRule::Constant, "bmp", false},
    {"Output", "BMP Compression", "BmpCompression", FieldType::Int, &ConverterSettings::BmpCompression, "0", DefaultRule::Constant, "bmp", false},
    {"Output", "BMP Color Table", "BmpColorTable", FieldType::Int, &ConverterSettings::BmpColorTable, "0", DefaultRule::Constant, "bmp", false},
    {"Output", "DDS BPP", "DdsBpp", FieldType::Int, &ConverterSettings::DdsBpp, "0", DefaultRule::Constant, "dds", false},
    {"Output", "EXR BPP", "ExrBpp", FieldType::Int, &ConverterSettings::ExrBpp, "0", DefaultRule::Constant, "exr", false},
    {"Output", "EXR Compression", "ExrCompression", FieldType::Int, &ConverterSettings::ExrCompression, "0", DefaultRule::Constant, "exr", false},
    {"Output", "GIF BPP", "GifBpp", FieldType::Int, &ConverterSettings::GifBpp, "0", DefaultRule::Constant, "gif", false},
    {"Output", "HDR BPP", "HdrBpp", FieldType::Int, &ConverterSettings::HdrBpp, "0", DefaultRule::Constant, "hdr", false},
    {"Output", "ICO BPP", "IcoBpp", FieldType::Int, &ConverterSettings::IcoBpp, "0", DefaultRule::Constant, "ico", false},
    {"Output", "J2K BPP", "J2kBpp", FieldType::Int, &ConverterSettings::J2kBpp, "0", DefaultRule::Constant, "j2k", false},
    {"Output", "JNG BPP", "JngBpp", FieldType::Int, &ConverterSettings::JngBpp, "0", DefaultRule::Constant, "jng", false},
    {"Output", "JP2 BPP", "Jp2Bpp", FieldType::Int, &ConverterSettings::Jp2Bpp, "0", DefaultRule::Constant, "jp2", false},
    {"Output", "JPG BPP", "JpgBpp", FieldType::Int, &ConverterSettings::JpgBpp, "0", DefaultRule::Constant, "jpg", false},
    {"Output", "JPG Quality", "JpgQuality", FieldType::Int, &ConverterSettings::JpgQuality, "95", DefaultRule::Constant, "jpg", false},
    {"Output", "JPG Chroma", "JpgChroma", FieldType::Int, &ConverterSettings::JpgChroma, "0", DefaultRule::Constant, "jpg", false},
    {"Output", "JPG Save As", "JpgSaveAs", FieldType::Int, &ConverterSettings::JpgSaveAs, "0", DefaultRule::Constant, "jpg", false},
    {"Output", "JXR BPP", "JxrBpp", FieldType::Int, &ConverterSettings::JxrBpp, "0", DefaultRule::Constant, "jxr", false},
    {"Output", "PBM BPP", "PbmBpp", FieldType::Int, &ConverterSettings::PbmBpp, "0", DefaultRule::Constant, "pbm", false},
    {"Output", "PCX BPP", "PcxBpp", FieldType::Int, &ConverterSettings::PcxBpp, "0", DefaultRule::Constant, "pcx", false},
    {"Output", "PFM BPP", "PfmBpp", FieldType::Int, &ConverterSettings::PfmBpp, "0", DefaultRule::Constant, "pfm", false},
    {"Output", "PGM BPP", "PgmBpp", FieldType::Int, &ConverterSettings::PgmBpp, "0", DefaultRule::Constant, "pgm", false},
    {"Output", "PNG BPP", "PngBpp", FieldType::Int, &ConverterSettings::PngBpp, "0", DefaultRule::Constant, "png", false},
    {"Output", "PNG Compression", "PngCompression", FieldType::Int, &ConverterSettings::PngCompression, "0", DefaultRule::Constant, "png", false},
    {"Output", "PNG Interlaced", "PngInterlaced", FieldType::Flag, &ConverterSettings::PngInterlaced, "0", DefaultRule::Constant, "png", false},
    {"Output", "PPM BPP", "PpmBpp", FieldType::Int, &ConverterSettings::PpmBpp, "0", DefaultRule::Constant, "ppm", false},
    {"Output", "PSD BPP", "PsdBpp", FieldType::Int, &ConverterSettings::PsdBpp, "0", DefaultRule::Constant, "psd", false},
    {"Output", "TGA BPP", "TgaBpp", FieldType::Int, &ConverterSettings::TgaBpp, "0", DefaultRule::Constant, "tga", false},
    {"Output", "TGA Compression", "TgaCompression", FieldType::Int, &ConverterSettings::TgaCompression, "0", DefaultRule::Constant, "tga", false},
    {"Output", "TIFF BPP", "TiffBpp", FieldType::Int, &ConverterSettings::TiffBpp, "0", DefaultRule::Constant, "tiff", false},
    {"Output", "TIFF Compression", "TiffCompression", FieldType::Int, &ConverterSettings::TiffCompression, "0", DefaultRule::Constant, "tiff", false},
    {"Output", "TIFF Color Mode", "TiffColorMode", FieldType::Int, &ConverterSettings::TiffColorMode, "0", DefaultRule::Constant, "tiff", false},
    {"Output", "WBMP BPP", "WbmpBpp", FieldType::Int, &ConverterSettings::WbmpBpp, "0", DefaultRule::Constant, "wbmp", false},
    {"Output", "WEBP BPP", "WebpBpp", FieldType::Int, &ConverterSettings::WebpBpp, "0", DefaultRule::Constant, "webp", false},
    {"Output", "WEBP Quality", "WebpQuality", FieldType::Int, &ConverterSettings::WebpQuality, "100", DefaultRule::Constant, "webp", false},
    {"Output", "XPM BPP", "XpmBpp", FieldType::Int, &ConverterSettings::XpmBpp, "0", DefaultRule::Constant, "xpm", false},
    {"Output", "SVG BPP", "SvgBpp", FieldType::Int, &ConverterSettings::SvgBpp, "0", DefaultRule::Constant, "svg", false},
    {"Output", "PDF BPP", "PdfBpp", FieldType::Int, &ConverterSettings::PdfBpp, "0", DefaultRule::Constant, "pdf", false},
    {"Output", "Vector Scale", "VectorScale", FieldType::Float, &ConverterSettings::VectorScale, "1.0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Do Image Rotation", "DoImageRotation", FieldType::Flag, &ConverterSettings::DoImageRotation, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Rotation Type", "ImageRotationType", FieldType::Code, &ConverterSettings::ImageRotationType, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Rotation", "ImageRotation", FieldType::Int, &ConverterSettings::ImageRotation, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Rotation Back Color", "ImageRotationBackColor", FieldType::Colour, &ConverterSettings::ImageRotationBackColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Transform", "Do Image Resize", "DoImageResize", FieldType::Flag, &ConverterSettings::DoImageResize, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Width", "ImageWidth", FieldType::Int, &ConverterSettings::ImageWidth, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Width Unit", "ImageWidthUnit", FieldType::Code, &ConverterSettings::ImageWidthUnit, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Height", "ImageHeight", FieldType::Int, &ConverterSettings::ImageHeight, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Height Unit", "ImageHeightUnit", FieldType::Code, &ConverterSettings::ImageHeightUnit, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Keep Aspect Ratio", "KeepAspectRatio", FieldType::Flag, &ConverterSettings::KeepAspectRatio, "1", DefaultRule::KeepAspectRatio, nullptr, false},
    {"Transform", "Image Resize Type", "ImageResizeType", FieldType::Code, &ConverterSettings::ImageResizeType, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Image Resize Algorithm", "ImageResizeAlgorithm", FieldType::Code, &ConverterSettings::ImageResizeAlgorithm, "3", DefaultRule::Constant, nullptr, false},
    {"Transform", "Do Image Flip Horizontal", "DoImageFlipHorizontal", FieldType::Flag, &ConverterSettings::DoImageFlipHorizontal, "0", DefaultRule::Constant, nullptr, false},
    {"Transform", "Do Image Flip Vertical", "DoImageFlipVertical", FieldType::Flag, &ConverterSettings::DoImageFlipVertical, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Do Image Color Correction", "DoImageColorCorrection", FieldType::Flag, &ConverterSettings::DoImageColorCorrection, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Brightness", "ImageBrightness", FieldType::Int, &ConverterSettings::ImageBrightness, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Contrast", "ImageContrast", FieldType::Int, &ConverterSettings::ImageContrast, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Gamma", "ImageGamma", FieldType::Float, &ConverterSettings::ImageGamma, "1.0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Invert", "ImageInvert", FieldType::Flag, &ConverterSettings::ImageInvert, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Do Image Greyscale", "DoImageGreyscale", FieldType::Flag, &ConverterSettings::DoImageGreyscale, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Do Image Threshold", "DoImageThreshold", FieldType::Flag, &ConverterSettings::DoImageThreshold, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Threshold", "ImageThreshold", FieldType::Int, &ConverterSettings::ImageThreshold, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Do Image Dither", "DoImageDither", FieldType::Flag, &ConverterSettings::DoImageDither, "0", DefaultRule::Constant, nullptr, false},
    {"Adjustment", "Image Dither Algorithm", "ImageDitherAlgorithm", FieldType::Code, &ConverterSettings::ImageDitherAlgorithm, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Do Frame", "FrameDoFrame", FieldType::Code, &ConverterSettings::FrameDoFrame, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Solid Left", "FrameSolidLeft", FieldType::Int, &ConverterSettings::FrameSolidLeft, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Solid Right", "FrameSolidRight", FieldType::Int, &ConverterSettings::FrameSolidRight, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Solid Top", "FrameSolidTop", FieldType::Int, &ConverterSettings::FrameSolidTop, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Solid Bottom", "FrameSolidBottom", FieldType::Int, &ConverterSettings::FrameSolidBottom, "0", DefaultRule::Constant, nullptr, false},
    {"Frame", "Solid Left Color", "FrameSolidLeftColor", FieldType::Colour, &ConverterSettings::FrameSolidLeftColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Frame", "Solid Right Color", "FrameSolidRightColor", FieldType::Colour, &ConverterSettings::FrameSolidRightColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Frame", "Solid Top Color", "FrameSolidTopColor", FieldType::Colour, &ConverterSettings::FrameSolidTopColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Frame", "Solid Bottom Color", "FrameSolidBottomColor", FieldType::Colour, &ConverterSettings::FrameSolidBottomColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Frame", "Solid Opacity", "FrameSolidOpacity", FieldType::Int, &ConverterSettings::FrameSolidOpacity, "255", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Do Watermark", "WatermarkDoWatermark", FieldType::Code, &ConverterSettings::WatermarkDoWatermark, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text", "WatermarkText", FieldType::Text, &ConverterSettings::WatermarkText, "Converted with Tessaro", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Fonts", "WatermarkFonts", FieldType::Text, &ConverterSettings::WatermarkFonts, "Arial,Tahoma,Verdana", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Font", "WatermarkFont", FieldType::Text, &ConverterSettings::WatermarkFont, "Arial", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Font Size", "WatermarkFontSize", FieldType::Int, &ConverterSettings::WatermarkFontSize, "14", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Font Leading", "WatermarkFontLeading", FieldType::Int, &ConverterSettings::WatermarkFontLeading, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Font Colors", "WatermarkFontColors", FieldType::ColourList, &ConverterSettings::WatermarkFontColors, "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Font Color", "WatermarkFontColor", FieldType::Colour, &ConverterSettings::WatermarkFontColor, "FFFFFF", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Font Style", "WatermarkFontStyle", FieldType::Code, &ConverterSettings::WatermarkFontStyle, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Font Effect", "WatermarkFontEffect", FieldType::Code, &ConverterSettings::WatermarkFontEffect, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Antialiasing", "WatermarkTextAntialiasing", FieldType::Flag, &ConverterSettings::WatermarkTextAntialiasing, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Alignment", "WatermarkTextAlignment", FieldType::Code, &ConverterSettings::WatermarkTextAlignment, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Padding", "WatermarkTextPadding", FieldType::Int, &ConverterSettings::WatermarkTextPadding, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Opacity", "WatermarkTextOpacity", FieldType::Int, &ConverterSettings::WatermarkTextOpacity, "255", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Back Colors", "WatermarkBackColors", FieldType::ColourList, &ConverterSettings::WatermarkBackColors, "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Back Color", "WatermarkBackColor", FieldType::Colour, &ConverterSettings::WatermarkBackColor, "000000", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Back Opacity", "WatermarkBackOpacity", FieldType::Int, &ConverterSettings::WatermarkBackOpacity, "1", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Boundary", "WatermarkTextBoundary", FieldType::Code, &ConverterSettings::WatermarkTextBoundary, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Position", "WatermarkTextPosition", FieldType::Code, &ConverterSettings::WatermarkTextPosition, "8", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text X Offset", "WatermarkTextXOffset", FieldType::Int, &ConverterSettings::WatermarkTextXOffset, "10", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Y Offset", "WatermarkTextYOffset", FieldType::Int, &ConverterSettings::WatermarkTextYOffset, "10", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Rotation", "WatermarkTextRotation", FieldType::Int, &ConverterSettings::WatermarkTextRotation, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Size", "WatermarkTextSize", FieldType::Code, &ConverterSettings::WatermarkTextSize, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Text Scale", "WatermarkTextScale", FieldType::Int, &ConverterSettings::WatermarkTextScale, "10", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image", "WatermarkImage", FieldType::Text, &ConverterSettings::WatermarkImage, "", DefaultRule::Constant, nullptr, true},
    {"Watermark", "Image Greyscale", "WatermarkImageGreyscale", FieldType::Flag, &ConverterSettings::WatermarkImageGreyscale, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Opacity", "WatermarkImageOpacity", FieldType::Int, &ConverterSettings::WatermarkImageOpacity, "255", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Boundary", "WatermarkImageBoundary", FieldType::Code, &ConverterSettings::WatermarkImageBoundary, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Position", "WatermarkImagePosition", FieldType::Code, &ConverterSettings::WatermarkImagePosition, "8", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image X Offset", "WatermarkImageXOffset", FieldType::Int, &ConverterSettings::WatermarkImageXOffset, "10", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Y Offset", "WatermarkImageYOffset", FieldType::Int, &ConverterSettings::WatermarkImageYOffset, "10", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Rotation", "WatermarkImageRotation", FieldType::Int, &ConverterSettings::WatermarkImageRotation, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Size", "WatermarkImageSize", FieldType::Code, &ConverterSettings::WatermarkImageSize, "0", DefaultRule::Constant, nullptr, false},
    {"Watermark", "Image Scale", "WatermarkImageScale", FieldType::Int, &ConverterSettings::WatermarkImageScale, "10", DefaultRule::Constant, nullptr, false},
    {"Advanced", "Filename Mask", "FilenameMask", FieldType::Text, &ConverterSettings::FilenameMask, "%filename%.%ext%", DefaultRule::Constant, nullptr, true},
    {"Advanced", "File Timestamp", "FileTimestamp", FieldType::Code, &ConverterSettings::FileTimestamp, "0", DefaultRule::Constant, nullptr, false},
    {"Advanced", "Custom Timestamp", "CustomTimestamp", FieldType::Date, &ConverterSettings::CustomTimestamp, "0", DefaultRule::Now, nullptr, false},
    {"Advanced", "Out Folders History", "OutFoldersHistory", FieldType::Code, &ConverterSettings::OutFoldersHistory, "1", DefaultRule::Constant, nullptr, false},
    {"Advanced", "Out Folders Number", "OutFoldersNumber", FieldType::Byte, &ConverterSettings::OutFoldersNumber, "5", DefaultRule::Constant, nullptr, false},
    {"Advanced", "Keep Subfolders", "KeepSubfolders", FieldType::Flag, &ConverterSettings::KeepSubfolders, "1", DefaultRule::Constant, nullptr, false},
    {"Advanced", "Existing Outputs", "ExistingOutputs", FieldType::Code, &ConverterSettings::ExistingOutputs, "0", DefaultRule::Constant, nullptr, false},
    {"File", "Recent Out Folders", "RecentOutFolders", FieldType::Text, &ConverterSettings::RecentOutFolders, "", DefaultRule::Constant, nullptr, false},
};
// clang-format on

int32_t CentredOr100(int desktop, int window) {
    // Centres the window only when the desktop is strictly larger. For example, a 1920-wide
    // desktop and the 510-wide window give (1920 - 510) / 2 = 705, and a 1080-high desktop with
    // the 330-high window gives 375. Integer division truncates, so 1025 and 510 give 257. An
    // unknown desktop (0), or one no larger than the window, falls back to 100.
    return desktop > window ? (desktop - window) / 2 : 100;
}

}  // namespace

// The span's length comes from the array itself, so a row added to kSettingFields shows up here
// with no other change. Callers see the rows in table order, which runs group by group.
std::span<const SettingField> SettingFields() { return kSettingFields; }

// A linear scan that returns the first row whose group and key both satisfy EqualNoCase. The group
// matters because a key alone is ambiguous: "Format" exists in both "Input" and "Output".
const SettingField* FindSettingField(std::string_view group, std::string_view key) {
    for (const SettingField& field : kSettingFields) {
        if (EqualNoCase(field.group, group) && EqualNoCase(field.key, key)) {
            // The pointer refers into the static table, so it stays valid for the life of the
            // program and must not be freed.
            return &field;
        }
    }
    // Reached when no row matches the pair, so callers must check for nullptr before
    // dereferencing.
    return nullptr;
}

// The dispatch follows the variant alternative, not field.type, though the table keeps them in
// step. Flag, Code and Byte rows hold int8_t members, while Int and Date rows hold int32_t
// members.
int64_t ReadIntegerField(const ConverterSettings& settings, const SettingField& field) {
    // get_if yields a pointer to the member pointer stored in the variant. It is null unless that
    // alternative is active, hence the double dereference: *m8 gives the member pointer and .*
    // applies it to settings.
    if (auto m8 = std::get_if<int8_t ConverterSettings::*>(&field.member)) {
        // Widening to int64_t keeps the sign, so an int8_t holding -1 reads back as -1.
        return settings.**m8;
    }
    if (auto m32 = std::get_if<int32_t ConverterSettings::*>(&field.member)) {
        return settings.**m32;
    }
    // Float and std::string members land here. A result of 0 therefore cannot tell an integer
    // field set to zero from a non-integer field.
    return 0;
}

// Uses the same variant dispatch as ReadIntegerField. The static_cast keeps only the low bits of
// the target width (modular since C++20, which std::span already requires). For example, 300
// stored into an int8_t field becomes 44, and 200 becomes -56.
void WriteIntegerField(ConverterSettings& settings, const SettingField& field, int64_t value) {
    if (auto m8 = std::get_if<int8_t ConverterSettings::*>(&field.member)) {
        // The spacing in ".** m8" changes nothing; it is the same .* applied to *m8 as in
        // ReadIntegerField.
        settings.** m8 = static_cast<int8_t>(value);
    } else if (auto m32 = std::get_if<int32_t ConverterSettings::*>(&field.member)) {
        // Float and std::string members match neither branch, and the call then leaves settings
        // unchanged without any report.
        settings.** m32 = static_cast<int32_t>(value);
    }
}

// Narrows CurrentLocalDate()'s result to int32_t, the width of the Date fields UpdateDate and
// CustomTimestamp that ApplyDefaults fills from it.
int32_t LocalNowSeconds() { return static_cast<int32_t>(CurrentLocalDate()); }

// Every row in the table writes its member: the special rules all apply to integer rows, and
// Constant rows cover text, float and integer. No field described by the table keeps a value it
// held before the call.
void ApplyDefaults(ConverterSettings& settings, bool commandLine, DesktopSize desktop) {
    // The time is read once before the loop, so both Now rows (UpdateDate and CustomTimestamp)
    // receive the identical value even if the clock advances while the rows are processed.
    const int32_t now = LocalNowSeconds();
    for (const SettingField& field : kSettingFields) {
        // Special rules end with continue so that the constant parsing below is skipped. Constant
        // breaks out of the switch into that parsing. With no default label, a DefaultRule value
        // without a case here would also fall through to parse defaultValue.
        switch (field.rule) {
            case DefaultRule::CentredX:
                // The literals 510 and 330 repeat the Width and Height default strings in the
                // table, not the current settings. If either default changes, the matching literal
                // here must change with it.
                WriteIntegerField(settings, field, CentredOr100(desktop.width, 510));
                // Without this continue, the row's "100" text would be parsed below and overwrite
                // the centred value. The "100" in the X and Y rows is therefore never read.
                continue;
            case DefaultRule::CentredY:
                // With an unknown desktop height of 0, CentredOr100 returns 100. That matches the
                // default DesktopSize in the declaration, which makes both X and Y 100.
                WriteIntegerField(settings, field, CentredOr100(desktop.height, 330));
                continue;
            case DefaultRule::Now:
                // The "0" defaultValue of the Now rows is never parsed. The stored value is the
                // time read before the loop.
                WriteIntegerField(settings, field, now);
                continue;
            case DefaultRule::KeepAspectRatio:
                // The table's "1" for KeepAspectRatio is ignored here. The window front end gets 1
                // and the command line gets 0, and the value lands in an int8_t member.
                WriteIntegerField(settings, field, commandLine ? 0 : 1);
                continue;
            case DefaultRule::Constant:
                // Only Constant rows reach the parsing below. The variant alternative, not
                // field.type, decides how the default text is converted.
                break;
        }
        // Text, Colour and ColourList rows all hold std::string members. The default text is
        // copied as written, so a ColourList default stays one comma-separated string.
        if (auto text = std::get_if<std::string ConverterSettings::*>(&field.member)) {
            // Assigning the const char* builds a new std::string. Rows whose default is ""
            // (WatermarkImage, RecentOutFolders) end up holding an empty string.
            settings.** text = field.defaultValue;
        } else if (auto real = std::get_if<float ConverterSettings::*>(&field.member)) {
            // strtof is called without an end pointer, so trailing text is ignored and text with
            // no number gives 0.0f. For example, "1.0" for VectorScale and ImageGamma gives 1.0f.
            // strtof reads the decimal point of the current C locale.
            settings.** real = std::strtof(field.defaultValue, nullptr);
        } else {
            // strtoll in base 10 turns "95" into 95 and "19" into 19. Leading zeros stay decimal
            // rather than octal, and unparsable text gives 0. WriteIntegerField then narrows to
            // the member's width, so "255" fits an int32_t field unchanged while "5" goes into the
            // int8_t OutFoldersNumber.
            WriteIntegerField(settings, field, std::strtoll(field.defaultValue, nullptr, 10));
        }
    }
}

}  // namespace tessaro
