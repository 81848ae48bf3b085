// Rotation, resize, flips, colour correction, greyscale, threshold and dithering: thin,
// exactly parametrised uses of FreeImage.
#include <algorithm>
#include <cmath>

#include "app/codes.h"
#include "app/text.h"
#include "engine/steps/steps.h"
#include "engine/steps/steps_internal.h"

namespace tessaro {
namespace {

// Value of the leading hexadecimal digits of a two-character pair; 0 when there are none.
uint8_t HexPair(std::string_view pair) {
    int value = 0;
    for (char c : pair) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    return static_cast<uint8_t>(value);
}

struct FilterChoice {
    int algorithm;
    FREE_IMAGE_FILTER filter;
};
constexpr FilterChoice kResizeFilters[] = {
    {0, FILTER_BOX},     {1, FILTER_BILINEAR},   {2, FILTER_BSPLINE},
    {3, FILTER_BICUBIC}, {4, FILTER_CATMULLROM}, {5, FILTER_LANCZOS3},
};

struct DitherChoice {
    int algorithm;
    FREE_IMAGE_DITHER dither;
};
constexpr DitherChoice kDitherAlgorithms[] = {
    {0, FID_FS},         {1, FID_BAYER4x4},   {2, FID_BAYER8x8},     {3, FID_BAYER16x16},
    {4, FID_CLUSTER6x6}, {5, FID_CLUSTER8x8}, {6, FID_CLUSTER16x16},
};

FREE_IMAGE_FILTER ResizeFilter(int algorithm) {
    for (const FilterChoice& choice : kResizeFilters) {
        if (choice.algorithm == algorithm) {
            return choice.filter;
        }
    }
    return FILTER_BICUBIC;
}

FREE_IMAGE_DITHER DitherAlgorithm(int algorithm) {
    for (const DitherChoice& choice : kDitherAlgorithms) {
        if (choice.algorithm == algorithm) {
            return choice.dither;
        }
    }
    return FID_FS;
}

// A target side: unit 0 is pixels; unit 1 is percent of the current side, rounded to the
// nearest integer with ties to the even one; any other unit gives 0.
int TargetSide(int value, int unit, int current) {
    switch (unit) {
        case kUnitPixels:
            return value;
        case kUnitPercent:
            return static_cast<int>(std::nearbyint(value / 100.0 * current));
        default:
            return 0;
    }
}

// Converts to 24 bits when the depth is outside minBpp..maxBpp.
Bitmap ConvertOutside(Bitmap image, int minBpp, int maxBpp) {
    const int bpp = Bpp(image);
    if (image && (bpp < minBpp || bpp > maxBpp)) {
        return ConvertTo24Bits(std::move(image));
    }
    return image;
}

}  // namespace

Colour ParseHexColor(std::string_view text) {
    if (text.size() != 6) {
        return {};
    }
    return {HexPair(text.substr(0, 2)), HexPair(text.substr(2, 2)), HexPair(text.substr(4, 2))};
}

Bitmap RotateImage(Bitmap image, const ConverterSettings& settings) {
    const int angle = settings.ImageRotation;
    if (!image || !settings.DoImageRotation || angle <= 0 || angle >= 360) {
        return image;
    }
    image = ConvertOutside(std::move(image), 17, 32);
    if (!image) {
        return image;
    }
    switch (settings.ImageRotationType) {
        case kRotateSimple: {
            const Colour back = ParseHexColor(settings.ImageRotationBackColor);
            // The fourth byte is alpha on 32-bit images: their new corners are transparent.
            const RGBQUAD background = {back.blue, back.green, back.red, 0};
            return Bitmap(FreeImage_Rotate(image.get(), angle, &background));
        }
        case kRotateAdvanced:
            return Bitmap(FreeImage_RotateEx(image.get(), angle, 0.0, 0.0, Width(image) / 2.0,
                                             Height(image) / 2.0, FALSE));
        default:
            return image;
    }
}

Bitmap ResizeImage(Bitmap image, int width, int height, const ConverterSettings& settings) {
    if (!image || !settings.DoImageResize || width <= 0 || height <= 0) {
        return image;
    }
    const int targetWidth = TargetSide(settings.ImageWidth, settings.ImageWidthUnit, width);
    const int targetHeight = TargetSide(settings.ImageHeight, settings.ImageHeightUnit, height);
    if (targetWidth <= 0 || targetHeight <= 0) {
        return image;
    }
    if (targetWidth == width && targetHeight == height) {
        return image;
    }
    if (settings.ImageResizeType == kResizeLargeImages && width < targetWidth &&
        height < targetHeight) {
        return image;
    }
    int newWidth = targetWidth;
    int newHeight = targetHeight;
    if (settings.KeepAspectRatio) {
        // The governing side is kept; the other follows the current proportions, computed in
        // single precision and rounded half away from zero. A side never shrinks below one
        // pixel, so that a thin picture still gives an image.
        if (width < height) {
            const float ratio = static_cast<float>(height) / static_cast<float>(width);
            newWidth = static_cast<int>(std::round(static_cast<float>(targetHeight) / ratio));
        } else {
            const float ratio = static_cast<float>(width) / static_cast<float>(height);
            newHeight = static_cast<int>(std::round(static_cast<float>(targetWidth) / ratio));
        }
        newWidth = std::max(newWidth, 1);
        newHeight = std::max(newHeight, 1);
    }
    return Bitmap(FreeImage_Rescale(image.get(), newWidth, newHeight,
                                    ResizeFilter(settings.ImageResizeAlgorithm)));
}

Bitmap FlipImage(Bitmap image, const ConverterSettings& settings) {
    if (!image) {
        return image;
    }
    if (settings.DoImageFlipHorizontal) {
        FreeImage_FlipHorizontal(image.get());
    }
    if (settings.DoImageFlipVertical) {
        FreeImage_FlipVertical(image.get());
    }
    return image;
}

Bitmap AdjustImageColors(Bitmap image, const ConverterSettings& settings) {
    if (!image || !settings.DoImageColorCorrection) {
        return image;
    }
    image = ConvertOutside(std::move(image), 8, 32);
    if (image) {
        // Works in place; a refused adjustment (a gamma of 0 or less) leaves the pixels as
        // they are.
        FreeImage_AdjustColors(image.get(), settings.ImageBrightness, settings.ImageContrast,
                               settings.ImageGamma, settings.ImageInvert ? TRUE : FALSE);
    }
    return image;
}

Bitmap MakeGreyscale(Bitmap image, const ConverterSettings& settings) {
    if (!image || !settings.DoImageGreyscale) {
        return image;
    }
    image = ConvertOutside(std::move(image), 0, 32);
    if (!image) {
        return image;
    }
    return Bitmap(FreeImage_ConvertToGreyscale(image.get()));
}

Bitmap ApplyThreshold(Bitmap image, const ConverterSettings& settings) {
    if (!image || !settings.DoImageThreshold) {
        return image;
    }
    image = ConvertOutside(std::move(image), 4, 32);
    if (!image) {
        return image;
    }
    return Bitmap(FreeImage_Threshold(image.get(), static_cast<BYTE>(settings.ImageThreshold)));
}

Bitmap ApplyDither(Bitmap image, const ConverterSettings& settings) {
    if (!image || !settings.DoImageDither) {
        return image;
    }
    image = ConvertOutside(std::move(image), 4, 32);
    if (!image) {
        return image;
    }
    return Bitmap(FreeImage_Dither(image.get(), DitherAlgorithm(settings.ImageDitherAlgorithm)));
}

}  // namespace tessaro
