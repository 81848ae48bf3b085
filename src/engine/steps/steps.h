// The optional image steps of the conversion, in pipeline order. Each takes the current
// bitmap and returns the one to continue with: a step that builds a new bitmap releases the
// one it was given; a step that is switched off returns its argument; a null bitmap passes
// through unchanged. A library call that fails gives a null bitmap, which the remaining steps
// pass on and the save then rejects.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/image.h"

namespace tessaro {

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// A colour text of six hexadecimal digits, red first ("FF8000"). A text of any other length
// is black; a pair that is not hexadecimal counts its leading hexadecimal digits only.
Colour ParseHexColor(std::string_view text);

// Rotates by ImageRotation whole degrees when DoImageRotation is set and the angle is in
// 1..359. Depths of 16 bits or less, or above 32, are rotated as 24-bit images.
Bitmap RotateImage(Bitmap image, const ConverterSettings& settings);
// Rescales to the target size of ImageWidth/ImageHeight (pixels or percent of `width` and
// `height`, the current size), keeping proportions and skipping smaller images as set.
Bitmap ResizeImage(Bitmap image, int width, int height, const ConverterSettings& settings);
// Mirrors left-right, then top-bottom, in place.
Bitmap FlipImage(Bitmap image, const ConverterSettings& settings);
// Brightness, contrast, gamma and inversion, in place (on a 24-bit copy for depths the library
// cannot adjust).
Bitmap AdjustImageColors(Bitmap image, const ConverterSettings& settings);
// An 8-bit greyscale copy.
Bitmap MakeGreyscale(Bitmap image, const ConverterSettings& settings);
// A 1-bit copy at the threshold level ImageThreshold.
Bitmap ApplyThreshold(Bitmap image, const ConverterSettings& settings);
// A 1-bit dithered copy by ImageDitherAlgorithm.
Bitmap ApplyDither(Bitmap image, const ConverterSettings& settings);
// Paints the solid frame over the image's edges; the result is always 24 bits when
// FrameDoFrame is not 0. `width` and `height` are the image's current size.
Bitmap DrawFrame(Bitmap image, int width, int height, const ConverterSettings& settings);
// Stamps the text or picture watermark; the result is always 24 bits when
// WatermarkDoWatermark is not 0. `state` gives the current file for the text's tokens.
Bitmap DrawWatermark(Bitmap image, int width, int height, const RunState& state,
                     const ConverterSettings& settings);

// True when the watermark font of the settings (face WatermarkFont, WatermarkFontSize points,
// style and effect) can be opened: the face is an installed family or a name the font
// configuration maps to installed faces (such as "Arial"), and the size is positive. The
// front ends check it before a run with a text watermark.
bool CanOpenWatermarkFont(const ConverterSettings& settings);
// Whether settings.WatermarkImage holds a picture the watermark can draw (a run with a
// picture watermark that cannot be read would otherwise convert every file without it).
bool CanReadWatermarkImage(const ConverterSettings& settings);

}  // namespace tessaro
