#include "engine/save/jxr_save.h"

#include <cstring>
#include <vector>

#include "engine/image.h"
#include "engine/save/jxr_encoder.h"

namespace tessaro {
namespace {

float DotsPerInch(unsigned dotsPerMetre) {
    return dotsPerMetre == 0 ? 96.0f : static_cast<float>(dotsPerMetre) * 0.0254f;
}

// The layout jxrlib is given for `image`, converting it in `holder` where no layout fits: 8-bit
// and 1-bit pictures go as grey levels or black and white when their palette is grey, colour
// palettes and other depths as 24-bit colour.
FIBITMAP* JxrReady(FIBITMAP* image, JxrPicture& picture, Bitmap& holder) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image);
    const unsigned bpp = FreeImage_GetBPP(image);
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(image);
    if (type == FIT_RGB16) {
        picture.layout = JxrLayout::kRgb48;
        return image;
    }
    if (type == FIT_RGBF) {
        picture.layout = JxrLayout::kRgbFloat96;
        return image;
    }
    if (type == FIT_BITMAP) {
        if (bpp == 1 && (colour == FIC_MINISBLACK || colour == FIC_MINISWHITE)) {
            picture.layout = JxrLayout::kBlackWhite;
            picture.oneIsBlack = colour == FIC_MINISWHITE;
            return image;
        }
        if (bpp == 8 && colour == FIC_MINISBLACK) {
            picture.layout = JxrLayout::kGray8;
            return image;
        }
        if (bpp == 8 && colour == FIC_MINISWHITE) {
            holder.reset(FreeImage_ConvertToGreyscale(image));
            picture.layout = JxrLayout::kGray8;
            return holder.get();
        }
        if (bpp == 16) {
            picture.layout = FreeImage_GetRedMask(image) == FI16_555_RED_MASK ? JxrLayout::kBgr555
                                                                              : JxrLayout::kBgr565;
            return image;
        }
        if (bpp == 24 || bpp == 32) {
            picture.layout = bpp == 24 ? JxrLayout::kBgr24 : JxrLayout::kBgra32;
            return image;
        }
    }
    holder.reset(FreeImage_ConvertTo24Bits(image));
    picture.layout = JxrLayout::kBgr24;
    return holder.get();
}

}  // namespace

bool SaveJxr(FIBITMAP* image, const std::string& path) {
    JxrPicture picture;
    Bitmap holder;
    FIBITMAP* ready = JxrReady(image, picture, holder);
    if (ready == nullptr) {
        return false;
    }
    picture.width = FreeImage_GetWidth(ready);
    picture.height = FreeImage_GetHeight(ready);
    picture.stride = FreeImage_GetPitch(ready);
    picture.dpiX = DotsPerInch(FreeImage_GetDotsPerMeterX(ready));
    picture.dpiY = DotsPerInch(FreeImage_GetDotsPerMeterY(ready));
    // FreeImage keeps the bottom row first; the encoder wants the top row first.
    std::vector<uint8_t> rows(static_cast<size_t>(picture.stride) * picture.height);
    for (unsigned y = 0; y < picture.height; ++y) {
        std::memcpy(rows.data() + static_cast<size_t>(y) * picture.stride,
                    FreeImage_GetScanLine(ready, static_cast<int>(picture.height - 1 - y)),
                    picture.stride);
    }
    picture.rows = rows.data();
    return EncodeJxr(picture, path);
}

}  // namespace tessaro
