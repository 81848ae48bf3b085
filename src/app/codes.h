// Names for the coded values of settings, so that code compares with a name instead of a bare
// number. The numbers are the ones stored in configuration files and profiles and must not
// change; app/keywords.cpp gives each its command-line word.
#pragma once

#include <cstdint>

namespace tessaro {

// FrameDoFrame
enum FrameKindCode : int32_t { kNoFrame = 0, kSolidFrame = 1 };
// WatermarkDoWatermark
enum WatermarkKindCode : int32_t { kNoWatermark = 0, kTextWatermark = 1, kImageWatermark = 2 };
// FileTimestamp
enum TimestampCode : int32_t {
    kTimestampCurrent = 0,
    kTimestampOriginal = 1,
    kTimestampCustom = 2
};
// BmpColorTable
enum ColorTableCode : int32_t { kColorTableAuto = 0, kColorTableExact = 1 };
// ImageRotationType
enum RotationTypeCode : int32_t { kRotateSimple = 0, kRotateAdvanced = 1 };
// ImageWidthUnit, ImageHeightUnit
enum UnitCode : int32_t { kUnitPixels = 0, kUnitPercent = 1 };
// ImageResizeType
enum ResizeTypeCode : int32_t { kResizeAllImages = 0, kResizeLargeImages = 1 };
// WatermarkTextAlignment
enum AlignmentCode : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
// WatermarkTextBoundary, WatermarkImageBoundary
enum BoundaryCode : int32_t { kBoundaryImage = 0, kBoundaryFrame = 1 };
// WatermarkTextPosition, WatermarkImagePosition
enum PositionCode : int32_t {
    kTopLeft = 0,
    kTopCenter = 1,
    kTopRight = 2,
    kMiddleLeft = 3,
    kMiddleCenter = 4,
    kMiddleRight = 5,
    kBottomLeft = 6,
    kBottomCenter = 7,
    kBottomRight = 8,
};
// ExistingOutputs: the order of the ExistingOutputs policy (app/run_state.h)
enum ExistingOutputsCode : int32_t {
    kExistingOverwrite = 0,
    kExistingSkip = 1,
    kExistingRename = 2
};
// WatermarkFontStyle
enum FontStyleCode : int32_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
// WatermarkFontEffect
enum FontEffectCode : int32_t { kNoEffect = 0, kUnderline = 1, kStrikeout = 2 };

}  // namespace tessaro
