/*
 * Encodes a bitmap to JPEG 2000 through OpenJPEG directly, choosing fewer resolution levels when
 * its smaller side is too short for six. WriteJpeg2000 converts unusable depths to 24 bits,
 * ToOpenJpeg copies the pixels into per-component planes top row first, ResolutionsFor picks the
 * level count, and the codestream goes out through a stream whose callbacks write into a
 * CheckedFile. The stream is released before the file is finished, and the file's result joins the
 * encoder's.
 */
#include "engine/save/jpeg2000_save.h"

#include <openjpeg.h>

#include <algorithm>
#include <memory>

#include "engine/image.h"
#include "platform/file_io.h"

namespace tessaro {
namespace {

// FreeImage's writer uses OpenJPEG's default of six levels; level n needs 2^(n-1) pixels.
constexpr int kFreeImageResolutions = 6;

// Owners that hand OpenJPEG's image, codec and stream back to their destroy functions.
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

// Adds a level while the smaller side reaches 2^levels, up to six: a side of 10 passes 2, 4 and 8
// and stops at 16, giving 4; a side of 1 gives 1, one of 32 or more gives 6.
int ResolutionsFor(unsigned width, unsigned height) {
    const unsigned smaller = std::min(width, height);
    int resolutions = 1;
    while (resolutions < kFreeImageResolutions && smaller >= (1u << resolutions)) {
        ++resolutions;
    }
    return resolutions;
}

// The OpenJPEG image of a bitmap the writer takes as it is: components top row first.
std::unique_ptr<opj_image_t, ImageDeleter> ToOpenJpeg(FIBITMAP* dib) {
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const bool wide = FreeImage_GetImageType(dib) == FIT_RGB16;
    const unsigned bpp = FreeImage_GetBPP(dib);
    // 48-bit RGB16 gives three 16-bit components, 8 bits one grey component, 32 bits four with
    // alpha, any other depth three 8-bit ones.
    const int components = wide ? 3 : (bpp == 8 ? 1 : (bpp == 32 ? 4 : 3));
    opj_image_cmptparm_t parameters[4] = {};
    for (int c = 0; c < components; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = width;
        parameters[c].h = height;
        parameters[c].prec = wide ? 16 : 8;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(
        components, parameters, components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
        return image;
    }
    image->x1 = width;
    image->y1 = height;
    if (components == 4) {
        // Marks the fourth component as opacity rather than colour.
        image->comps[3].alpha = 1;
    }
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (unsigned y = 0; y < height; ++y) {
        // FreeImage's scanline 0 is the bottom row, so output row y reads scanline height - 1 - y.
        const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) {
            OPJ_INT32* at[4] = {};
            for (int c = 0; c < components; ++c) {
                // Each component is its own row-major plane of width times height samples.
                at[c] = image->comps[c].data + static_cast<size_t>(y) * width + x;
            }
            if (wide) {
                const FIRGB16& pixel = reinterpret_cast<const FIRGB16*>(line)[x];
                *at[0] = pixel.red;
                *at[1] = pixel.green;
                *at[2] = pixel.blue;
            } else if (components == 1) {
                *at[0] = palette != nullptr ? palette[line[x]].rgbRed : line[x];
            } else {
                // 3 or 4 bytes per pixel, from the 24- or 32-bit depth.
                const BYTE* pixel = line + x * (bpp / 8);
                *at[0] = pixel[FI_RGBA_RED];
                *at[1] = pixel[FI_RGBA_GREEN];
                *at[2] = pixel[FI_RGBA_BLUE];
                if (components == 4) {
                    *at[3] = pixel[FI_RGBA_ALPHA];
                }
            }
        }
    }
    return image;
}

}  // namespace

bool TooSmallForFreeImageJpeg2000(FIBITMAP* image) {
    // Below 2^5 = 32 pixels on the smaller side, six levels cannot be encoded.
    return image != nullptr && std::min(FreeImage_GetWidth(image), FreeImage_GetHeight(image)) <
                                   (1u << (kFreeImageResolutions - 1));
}

bool WriteJpeg2000(FIBITMAP* image, bool jp2, int32_t flags, const std::string& path) {
    if (image == nullptr) {
        return false;
    }
    Bitmap holder;
    FIBITMAP* dib = image;
    const unsigned bpp = FreeImage_GetBPP(image);
    // Only 8-bit bitmaps whose colour type is black-first grey go as one grey component; other
    // 8-bit bitmaps and every other unlisted depth are converted to 24 bits.
    const bool grey = bpp == 8 && FreeImage_GetColorType(image) == FIC_MINISBLACK;
    const bool usable =
        FreeImage_GetImageType(image) == FIT_RGB16 ||
        (FreeImage_GetImageType(image) == FIT_BITMAP && (grey || bpp == 24 || bpp == 32));
    if (!usable) {
        holder.reset(FreeImage_ConvertTo24Bits(image));
        dib = holder.get();
        if (dib == nullptr) {
            return false;
        }
    }
    auto picture = ToOpenJpeg(dib);
    if (!picture) {
        return false;
    }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // The level count comes from the bitmap actually encoded, which may be the converted copy.
    parameters.numresolution = ResolutionsFor(FreeImage_GetWidth(dib), FreeImage_GetHeight(dib));
    parameters.tcp_numlayers = 1;
    // One quality layer at the given compression ratio, with 0 meaning 16:1.
    parameters.tcp_rates[0] = static_cast<float>(flags != 0 ? flags : 16);
    parameters.cp_disto_alloc = 1;
    // The colour transform is used whenever there are at least three components, so also with
    // alpha.
    parameters.tcp_mct = picture->numcomps >= 3 ? 1 : 0;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, picture.get())) {
        return false;
    }
    // OpenJPEG's own file stream does not check the final flush; this one checks every write.
    CheckedFile file(path);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!file.Valid() || !stream) {
        return false;
    }
    // `file` lives on this stack frame, so no free function is given.
    opj_stream_set_user_data(stream.get(), &file, nullptr);
    opj_stream_set_write_function(stream.get(), [](void* bytes, OPJ_SIZE_T size, void* user) {
        // A short write returns -1, which makes OpenJPEG's write fail.
        return static_cast<CheckedFile*>(user)->Write(bytes, size) == size
                   ? size
                   : static_cast<OPJ_SIZE_T>(-1);
    });
    opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T offset, void* user) {
        return static_cast<CheckedFile*>(user)->Seek(offset, SEEK_CUR) ? offset
                                                                       : static_cast<OPJ_OFF_T>(-1);
    });
    opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T offset, void* user) {
        return static_cast<CheckedFile*>(user)->Seek(offset, SEEK_SET) ? OPJ_TRUE : OPJ_FALSE;
    });
    // Each step runs only if the one before it succeeded.
    const bool encoded = opj_start_compress(codec.get(), picture.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) &&
                         opj_end_compress(codec.get(), stream.get());
    // Released while `file` still lives, since the stream's callbacks point at it.
    stream.reset();
    // Finish runs first so the file is closed even when encoding failed.
    return file.Finish() && encoded;
}

}  // namespace tessaro
