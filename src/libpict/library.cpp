// The C interface of the decoder: a picture is decoded once when opened and kept as pixels;
// renders scale those pixels with a box filter. No C++ exception leaves this file.
#include "tessaro-pict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "pict/decode.h"

struct tessaro_pict {
    tessaro::pict::DecodeResult decoded;
    std::string error;  // empty when the picture can be drawn
};

namespace {

// Larger sides are refused by the scale: no picture this decoder draws comes near it.
constexpr int kMaxScaledSide = 65535;

bool Usable(const tessaro_pict* picture) { return picture != nullptr && picture->error.empty(); }

// The rendered size at `scale`, or false for a scale that gives no usable size.
bool ScaledSize(const tessaro_pict& picture, double scale, int& width, int& height) {
    width = 0;
    height = 0;
    if (!picture.error.empty() || !std::isfinite(scale) || scale <= 0) {
        return false;
    }
    const double w = std::max(1.0, std::round(picture.decoded.image.width * scale));
    const double h = std::max(1.0, std::round(picture.decoded.image.height * scale));
    if (w > kMaxScaledSide || h > kMaxScaledSide) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// One source pixel's share of one output pixel.
struct Tap {
    int source;
    float weight;
};

// For each of `out` pixels along a side of `in` source pixels, the source pixels it covers and
// the share of its area each takes (the shares of one output pixel add up to 1).
std::vector<std::vector<Tap>> BoxTaps(int in, int out) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(out));
    const double step = static_cast<double>(in) / out;
    for (int o = 0; o < out; ++o) {
        const double from = o * step;
        const double to = std::min<double>(in, (o + 1) * step);
        for (int s = static_cast<int>(from); s < in && s < to; ++s) {
            const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
            if (covered > 0) {
                taps[static_cast<size_t>(o)].push_back({s, static_cast<float>(covered / step)});
            }
        }
    }
    return taps;
}

// Draws the decoded blue-green-red-alpha pixels scaled into the caller's rows, red first,
// averaging with premultiplied alpha so that transparent pixels lend no colour.
void Resample(const tessaro::pict::Image& image, int width, int height, uint8_t* rgba,
              size_t stride) {
    const std::vector<std::vector<Tap>> columns = BoxTaps(image.width, width);
    const std::vector<std::vector<Tap>> rows = BoxTaps(image.height, height);
    std::vector<float> line(static_cast<size_t>(image.width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (const Tap& row : rows[static_cast<size_t>(y)]) {
            const uint8_t* source = image.bgra.data() + static_cast<size_t>(row.source) *
                                                            static_cast<size_t>(image.width) * 4;
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = source + static_cast<size_t>(x) * 4;
                const float alpha = p[3] * row.weight;
                float* acc = line.data() + static_cast<size_t>(x) * 4;
                acc[0] += p[2] * alpha;
                acc[1] += p[1] * alpha;
                acc[2] += p[0] * alpha;
                acc[3] += alpha;
            }
        }
        uint8_t* out = rgba + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& column : columns[static_cast<size_t>(x)]) {
                const float* acc = line.data() + static_cast<size_t>(column.source) * 4;
                for (int c = 0; c < 4; ++c) {
                    sum[c] += acc[c] * column.weight;
                }
            }
            uint8_t* pixel = out + static_cast<size_t>(x) * 4;
            const float alpha = sum[3];
            for (int c = 0; c < 3; ++c) {
                const float value = alpha > 0 ? sum[c] / alpha : 0.0f;
                pixel[c] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
            pixel[3] = static_cast<uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
        }
    }
}

}  // namespace

extern "C" {

const char* tessaro_pict_version(void) { return TESSARO_PICT_VERSION; }

tessaro_pict* tessaro_pict_open(const void* data, size_t size) {
    try {
        auto* picture = new tessaro_pict;
        if (data == nullptr && size > 0) {
            picture->error = "no data";
            return picture;
        }
        const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), size);
        picture->decoded = tessaro::pict::DecodePicture(bytes);
        if (picture->decoded.outcome != tessaro::pict::Outcome::Drawn) {
            picture->error = picture->decoded.reason.empty()
                                 ? tessaro::pict::OutcomeName(picture->decoded.outcome)
                                 : picture->decoded.reason;
            picture->decoded.image = {};
        }
        return picture;
    } catch (...) {
        return nullptr;  // only memory runs out here
    }
}

const char* tessaro_pict_error(const tessaro_pict* picture) {
    if (picture == nullptr) {
        return "no picture";
    }
    return picture->error.empty() ? nullptr : picture->error.c_str();
}

void tessaro_pict_frame(const tessaro_pict* picture, int* width, int* height) {
    const bool usable = Usable(picture);
    if (width != nullptr) {
        *width = usable ? picture->decoded.image.width : 0;
    }
    if (height != nullptr) {
        *height = usable ? picture->decoded.image.height : 0;
    }
}

void tessaro_pict_resolution(const tessaro_pict* picture, double* x_dpi, double* y_dpi) {
    const bool usable = Usable(picture);
    if (x_dpi != nullptr) {
        *x_dpi = usable ? picture->decoded.image.xDpi : 72.0;
    }
    if (y_dpi != nullptr) {
        *y_dpi = usable ? picture->decoded.image.yDpi : 72.0;
    }
}

int tessaro_pict_has_alpha(const tessaro_pict* picture) {
    return Usable(picture) && picture->decoded.image.hasAlpha ? 1 : 0;
}

const char* tessaro_pict_notes(const tessaro_pict* picture) {
    return picture == nullptr ? "" : picture->decoded.notes.c_str();
}

int tessaro_pict_scaled_size(const tessaro_pict* picture, double scale, int* width, int* height) {
    int w = 0;
    int h = 0;
    const bool fits = picture != nullptr && ScaledSize(*picture, scale, w, h);
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    return fits ? 1 : 0;
}

int tessaro_pict_render(const tessaro_pict* picture, double scale, uint8_t* rgba, size_t stride) {
    int width = 0;
    int height = 0;
    if (picture == nullptr || rgba == nullptr || !ScaledSize(*picture, scale, width, height) ||
        stride < static_cast<size_t>(width) * 4) {
        return 0;
    }
    try {
        Resample(picture->decoded.image, width, height, rgba, stride);
        return 1;
    } catch (...) {
        return 0;  // only memory runs out here
    }
}

void tessaro_pict_free(tessaro_pict* picture) { delete picture; }

}  // extern "C"
