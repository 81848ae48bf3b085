// The watermark: a text block or a picture, built as a 32-bit picture with alpha, rotated,
// fitted into the available area, placed at one of nine anchors and composited over the
// image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/codes.h"
#include "app/formats.h"
#include "app/text.h"
#include "engine/steps/canvas_bitmap.h"
#include "engine/steps/naming.h"
#include "engine/steps/steps.h"
#include "engine/steps/steps_internal.h"

namespace tessaro {
namespace {

constexpr std::string_view kLineBreak = "%eol%";

uint8_t ClampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

Rgba WithAlpha(const std::string& text, int alpha) {
    const Colour colour = ParseHexColor(text);
    return {colour.red, colour.green, colour.blue, ClampByte(alpha)};
}

FontSpec WatermarkFontSpec(const ConverterSettings& settings) {
    const FontAttributes attributes =
        WatermarkFontAttributes(settings.WatermarkFontStyle, settings.WatermarkFontEffect);
    return {settings.WatermarkFont, settings.WatermarkFontSize, attributes.bold,
            attributes.italic,      attributes.underline,       attributes.strikeout};
}

// The lines of a watermark text, cut at every "%eol%" in any letter case.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size();) {
        if (MatchesNoCaseAt(text, i, kLineBreak)) {
            lines.emplace_back();
            i += kLineBreak.size();
        } else {
            lines.back() += text[i++];
        }
    }
    return lines;
}

// The text block on a transparent canvas: lines measured as raster text in whole pixels,
// padded on every side, over a box of the background colour.
Canvas BuildTextCanvas(const std::string& text, const ConverterSettings& settings) {
    const FontSpec font = WatermarkFontSpec(settings);
    const bool smooth = settings.WatermarkTextAntialiasing != 0;
    const std::vector<std::string> lines = SplitLines(text);
    const int breaks = static_cast<int>(lines.size()) - 1;

    std::vector<TextSize> sizes;
    for (const std::string& line : lines) {
        const std::optional<TextSize> size = MeasureText(font, line, TextMode::Raster);
        if (!size) {
            return nullptr;
        }
        sizes.push_back(*size);
    }
    int blockWidth = sizes[0].width;
    int blockHeight = sizes[0].height;
    int lineStep = 0;
    if (breaks > 0) {
        int lineHeight = 10;
        blockWidth = 10;
        for (const TextSize& size : sizes) {
            blockWidth = std::max(blockWidth, size.width);
            lineHeight = std::max(lineHeight, size.height);
        }
        lineStep = lineHeight + settings.WatermarkFontLeading;
        blockHeight = lineHeight + breaks * lineStep;
    }
    const int padding = settings.WatermarkTextPadding;
    const int canvasWidth = blockWidth + 2 * padding;
    const int canvasHeight = blockHeight + 2 * padding;

    // Left edge of a line of width `lineWidth` within the block.
    auto lineX = [&](int lineWidth) {
        if (breaks == 0) {
            return padding;
        }
        switch (settings.WatermarkTextAlignment) {
            case kAlignLeft:
                return padding;
            case kAlignCenter:
                return static_cast<int>(
                    std::round(static_cast<float>(canvasWidth - lineWidth) / 2.0f));
            case kAlignRight:
                return canvasWidth - lineWidth - padding;
            default:
                return 0;
        }
    };

    const Rgba ink = WithAlpha(settings.WatermarkFontColor, settings.WatermarkTextOpacity);
    const Rgba back = WithAlpha(settings.WatermarkBackColor, settings.WatermarkBackOpacity);
    if (!smooth) {
        // Raster text writes its colour and alpha straight over the box: no blending.
        Canvas layer = CreateCanvas(canvasWidth, canvasHeight);
        if (!layer) {
            return nullptr;
        }
        FillCanvas(layer, back);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int top = padding + static_cast<int>(i) * lineStep;
            if (!DrawText(layer, font, lineX(sizes[i].width), top, lines[i], ink,
                          TextMode::Raster)) {
                return nullptr;
            }
        }
        return layer;
    }

    // Smoothed text: the opaque box and the opaque text are drawn on layers of their own and
    // laid onto the watermark, each with its own opacity.
    Canvas backLayer = CreateCanvas(canvasWidth, canvasHeight);
    Canvas textLayer = CreateCanvas(canvasWidth, canvasHeight);
    Canvas watermark = CreateCanvas(canvasWidth, canvasHeight);
    if (!backLayer || !textLayer || !watermark) {
        return nullptr;
    }
    FillCanvas(backLayer, {back.red, back.green, back.blue, 255});
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::optional<TextSize> vector = MeasureText(font, lines[i], TextMode::Vector);
        const int top = padding + static_cast<int>(i) * lineStep;
        if (!vector || !DrawText(textLayer, font, lineX(vector->width), top, lines[i],
                                 {ink.red, ink.green, ink.blue, 255}, TextMode::Vector)) {
            return nullptr;
        }
    }
    DrawCanvas(watermark, backLayer, 0, 0, back.alpha);
    DrawCanvas(watermark, textLayer, 0, 0, ink.alpha);
    return watermark;
}

// The picture with each pixel's alpha scaled by the opacity and, when asked, its colour
// turned grey.
Bitmap BuildPicture(const ConverterSettings& settings) {
    Bitmap picture = CanvasToBitmap(LoadPictureCanvas(settings.WatermarkImage));
    if (!picture) {
        return nullptr;
    }
    const int opacity = std::clamp(settings.WatermarkImageOpacity, 0, 255);
    const bool grey = settings.WatermarkImageGreyscale != 0;
    const int width = Width(picture);
    const int height = Height(picture);
    for (int y = 0; y < height; ++y) {
        BYTE* pixel = FreeImage_GetScanLine(picture.get(), y);
        for (int x = 0; x < width; ++x, pixel += 4) {
            pixel[FI_RGBA_ALPHA] = static_cast<BYTE>((pixel[FI_RGBA_ALPHA] * opacity + 127) / 255);
            if (grey) {
                const int value = (77 * pixel[FI_RGBA_RED] + 150 * pixel[FI_RGBA_GREEN] +
                                   29 * pixel[FI_RGBA_BLUE]) /
                                  256;
                pixel[FI_RGBA_RED] = pixel[FI_RGBA_GREEN] = pixel[FI_RGBA_BLUE] =
                    static_cast<BYTE>(value);
            }
        }
    }
    return picture;
}

struct Anchor {
    int x;
    int y;
};

// Top-left corner of a w x h watermark in an a x b area at anchor `position` with offsets.
Anchor AnchorPosition(int position, int a, int b, int w, int h, int offsetX, int offsetY) {
    const int left = offsetX;
    const int centreX = (a - w) / 2;
    const int right = a - w - offsetX;
    const int top = offsetY;
    const int middleY = (b - h) / 2;
    const int bottom = b - h - offsetY;
    switch (position) {
        case kTopLeft:
            return {left, top};
        case kTopCenter:
            return {centreX, top};
        case kTopRight:
            return {right, top};
        case kMiddleLeft:
            return {left, middleY};
        case kMiddleCenter:
            return {centreX, middleY};
        case kMiddleRight:
            return {right, middleY};
        case kBottomLeft:
            return {left, bottom};
        case kBottomCenter:
            return {centreX, bottom};
        case kBottomRight:
            return {right, bottom};
        default:
            return {0, 0};
    }
}

// The settings of the active kind of watermark (1 text, 2 picture).
struct Layout {
    int boundary;
    int position;
    int offsetX;
    int offsetY;
    int rotation;
};

Layout ActiveLayout(const ConverterSettings& s) {
    if (s.WatermarkDoWatermark == kTextWatermark) {
        return {s.WatermarkTextBoundary, s.WatermarkTextPosition, s.WatermarkTextXOffset,
                s.WatermarkTextYOffset, s.WatermarkTextRotation};
    }
    return {s.WatermarkImageBoundary, s.WatermarkImagePosition, s.WatermarkImageXOffset,
            s.WatermarkImageYOffset, s.WatermarkImageRotation};
}

// Lays the watermark onto the 24-bit image; the image alone when it does not fit.
Bitmap Stamp(Bitmap image, Bitmap mark, const ConverterSettings& settings) {
    const Layout layout = ActiveLayout(settings);
    if (layout.rotation > 0 && layout.rotation < 360) {
        // Without a background colour the corners of the larger canvas stay transparent.
        mark = Bitmap(FreeImage_Rotate(mark.get(), layout.rotation, nullptr));
        if (!mark) {
            return image;
        }
    }
    const int imageWidth = Width(image);
    const int imageHeight = Height(image);
    const bool insideFrame = settings.FrameDoFrame != kNoFrame && layout.boundary == kBoundaryFrame;
    const int left = insideFrame ? settings.FrameSolidLeft : 0;
    const int top = insideFrame ? settings.FrameSolidTop : 0;
    const int availableWidth =
        insideFrame ? imageWidth - settings.FrameSolidLeft - settings.FrameSolidRight : imageWidth;
    const int availableHeight =
        insideFrame ? imageHeight - settings.FrameSolidTop - settings.FrameSolidBottom
                    : imageHeight;

    // Too large for the area: keep the top-left part that fits.
    int w = Width(mark);
    int h = Height(mark);
    const bool tooWide = w + layout.offsetX > availableWidth;
    const bool tooHigh = h + layout.offsetY > availableHeight;
    if (tooWide) {
        w = availableWidth - layout.offsetX;
    }
    if (tooHigh) {
        h = availableHeight - layout.offsetY;
    }
    if (tooWide || tooHigh) {
        if (w <= 0 || h <= 0) {
            return image;
        }
        mark = Bitmap(FreeImage_Copy(mark.get(), 0, 0, w, h));
        if (!mark) {
            return image;
        }
    }

    Anchor at = AnchorPosition(layout.position, availableWidth, availableHeight, w, h,
                               layout.offsetX, layout.offsetY);
    at.x += left;
    at.y += top;

    Bitmap canvas(FreeImage_AllocateT(FIT_BITMAP, imageWidth, imageHeight, 32, FI_RGBA_RED_MASK,
                                      FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!canvas) {
        return image;
    }
    std::memset(FreeImage_GetBits(canvas.get()), 0,
                static_cast<size_t>(FreeImage_GetPitch(canvas.get())) * imageHeight);
    // An alpha above 255 makes the paste a straight copy; 255 would still blend and lower
    // every byte by one.
    if (!FreeImage_Paste(canvas.get(), mark.get(), at.x, at.y, 256)) {
        return image;
    }
    Bitmap result(FreeImage_Composite(canvas.get(), FALSE, nullptr, image.get()));
    return result ? std::move(result) : std::move(image);
}

}  // namespace

bool CanOpenWatermarkFont(const ConverterSettings& settings) {
    return MeasureText(WatermarkFontSpec(settings), "", TextMode::Raster).has_value();
}

bool CanReadWatermarkImage(const ConverterSettings& settings) {
    return CanvasToBitmap(LoadPictureCanvas(settings.WatermarkImage)) != nullptr;
}

// The watermark is placed within the bitmap's own size, which the pipeline also passes in.
Bitmap DrawWatermark(Bitmap image, int, int, const RunState& state,
                     const ConverterSettings& settings) {
    if (!image || settings.WatermarkDoWatermark == kNoWatermark) {
        return image;
    }
    image = ConvertTo24Bits(std::move(image));
    if (!image) {
        return image;
    }
    Bitmap mark;
    if (settings.WatermarkDoWatermark == kTextWatermark) {
        // Tokens first: a value holding "%eol%" breaks the line like the text's own.
        const std::string text = ExpandWatermarkText(settings.WatermarkText, state);
        mark = CanvasToBitmap(BuildTextCanvas(text, settings));
    } else if (settings.WatermarkDoWatermark == kImageWatermark) {
        mark = BuildPicture(settings);
    }
    if (!mark) {
        return image;
    }
    return Stamp(std::move(image), std::move(mark), settings);
}

}  // namespace tessaro
