/*
 * Decodes the pixels of a QuickTimeImage into a top-down, row-major Rgba buffer of its width by
 * height. Plain bottom-up BGR rows are converted here; every other code is looked up in kCodecs
 * and handed to a libavcodec decoder reached through TheCodecLibrary, fed one packet (carrying a
 * palette for indexed codecs) and drained for one frame. FrameToRgba turns that frame's palette,
 * RGB, grey or Y'CbCr layout into 8-bit RGBA. IsQuickTimeCodecDrawn tells beforehand which codes
 * DecodeQuickTime can attempt, and DefaultColourTable supplies a palette when the description has
 * none. Every failure sets reason and returns false.
 */
#include "pict/quicktime.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "pict/codec_library.h"

namespace tessaro::pict {
namespace {

// The first character lands in the high byte, as in QuickTimeImage::codec: in "raw " the 'r' is
// bits 31-24 and the space bits 7-0.
constexpr uint32_t FourCc(const char (&code)[5]) {
    return (uint32_t{static_cast<uint8_t>(code[0])} << 24) |
           (uint32_t{static_cast<uint8_t>(code[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(code[2])} << 8) | uint32_t{static_cast<uint8_t>(code[3])};
}

// Plain bottom-up BGR rows, each padded to four bytes.
constexpr uint32_t kPlainRows = FourCc("WRLE");

// One drawn codec: its code as stored in the picture, the libavcodec decoder for it, and whether a
// palette must go with the packet.
struct CodecRow {
    uint32_t fourCc;
    AVCodecID codec;
    bool indexed;  // may carry palette indices that need a colour table
};

// The codecs drawn, and the libavcodec decoder of each.
constexpr CodecRow kCodecs[] = {
    {FourCc("jpeg"), AV_CODEC_ID_MJPEG, false},  {FourCc("png "), AV_CODEC_ID_PNG, false},
    {FourCc("tiff"), AV_CODEC_ID_TIFF, false},   {FourCc("raw "), AV_CODEC_ID_RAWVIDEO, true},
    {FourCc("cvid"), AV_CODEC_ID_CINEPAK, true}, {FourCc("rpza"), AV_CODEC_ID_RPZA, false},
    {FourCc("smc "), AV_CODEC_ID_SMC, true},     {FourCc("rle "), AV_CODEC_ID_QTRLE, true},
    {FourCc("8BPS"), AV_CODEC_ID_8BPS, true},
};

// Null for any code not in the table.
const CodecRow* FindCodec(uint32_t fourCc) {
    for (const CodecRow& row : kCodecs) {
        if (row.fourCc == fourCc) {
            return &row;
        }
    }
    return nullptr;
}

// The libav free functions take the address of the pointer; each deleter reaches them through
// TheCodecLibrary when the object is destroyed.
struct ContextDeleter {
    void operator()(AVCodecContext* c) const { TheCodecLibrary()->avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { TheCodecLibrary()->av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { TheCodecLibrary()->av_frame_free(&f); }
};
using CodecContext = std::unique_ptr<AVCodecContext, ContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// Deeper components drop their low bits (10-bit 1023 >> 2 = 255); shallower ones scale so their
// maximum reaches 255 (5-bit 16 gives 16 * 255 / 31 = 131).
uint8_t To8(unsigned value, int depth) {
    if (depth == 8) {
        return static_cast<uint8_t>(value);
    }
    if (depth > 8) {
        return static_cast<uint8_t>(value >> (depth - 8));
    }
    const unsigned most = (1u << depth) - 1;
    return static_cast<uint8_t>(most == 0 ? 0 : value * 255 / most);
}

// Adding 0.5 before the truncating cast rounds to nearest; the clamp keeps the result in 0..255.
uint8_t Clamp8(double value) { return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

// One component plane of a frame read into 16-bit values.
std::vector<uint16_t> ReadPlane(const CodecLibrary& av, const AVFrame& frame,
                                const AVPixFmtDescriptor& desc, int c, int width, int height) {
    // Lines are read as 16-bit elements with palette lookup off, so palette formats give raw
    // indices; width and height are the plane's own, the subsampled sizes for chroma.
    std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        av.av_read_image_line2(plane.data() + static_cast<size_t>(y) * width,
                               const_cast<const uint8_t**>(frame.data), frame.linesize, &desc, 0, y,
                               c, width, 0, 2);
    }
    return plane;
}

// Turns a decoded frame of any pixel format libavcodec hands out into RGBA.
bool FrameToRgba(const CodecLibrary& av, const AVFrame& frame, std::vector<Rgba>& out,
                 std::string& reason) {
    const AVPixFmtDescriptor* desc =
        av.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    // Hardware frames and float formats cannot be read through the per-component path below.
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0 ||
        (desc->flags & AV_PIX_FMT_FLAG_FLOAT) != 0) {
        reason = "QuickTime decoder gave an unusable pixel format";
        return false;
    }
    const int w = frame.width;
    const int h = frame.height;
    // Sized to the frame rather than the description; DecodeQuickTime checks that the two agree
    // before calling.
    out.assign(static_cast<size_t>(w) * h, kBlack);
    const int components = desc->nb_components;
    const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;

    if ((desc->flags & AV_PIX_FMT_FLAG_PAL) != 0) {
        const std::vector<uint16_t> index = ReadPlane(av, frame, *desc, 0, w, h);
        // libavcodec keeps a palette frame's 256 entries as native-endian 32-bit ARGB words in the
        // second data plane; masking the index to 8 bits keeps the lookup inside them, and palette
        // alpha is dropped.
        const auto* palette = reinterpret_cast<const uint32_t*>(frame.data[1]);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint32_t argb = palette[index[i] & 0xFF];
            out[i] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                      static_cast<uint8_t>(argb), 255};
        }
        return true;
    }
    if ((desc->flags & AV_PIX_FMT_FLAG_RGB) != 0) {
        std::vector<uint16_t> planes[4];
        // Each RGB component is scaled by its own depth; a fourth component becomes alpha only
        // when the format is flagged as having alpha.
        for (int c = 0; c < components && c < 4; ++c) {
            planes[c] = ReadPlane(av, frame, *desc, c, w, h);
        }
        for (size_t i = 0; i < out.size(); ++i) {
            out[i].r = To8(planes[0][i], desc->comp[0].depth);
            out[i].g = To8(planes[1][i], desc->comp[1].depth);
            out[i].b = To8(planes[2][i], desc->comp[2].depth);
            out[i].a = alpha && components == 4 ? To8(planes[3][i], desc->comp[3].depth) : 255;
        }
        return true;
    }
    if (components <= 2) {  // grey, possibly with alpha
        const std::vector<uint16_t> grey = ReadPlane(av, frame, *desc, 0, w, h);
        std::vector<uint16_t> a;
        if (components == 2) {
            a = ReadPlane(av, frame, *desc, 1, w, h);
        }
        // In this format a zero bit is white, so the scaled value is inverted.
        const bool whiteIsZero = frame.format == AV_PIX_FMT_MONOWHITE;
        for (size_t i = 0; i < out.size(); ++i) {
            uint8_t v = To8(grey[i], desc->comp[0].depth);
            if (whiteIsZero) {
                v = static_cast<uint8_t>(255 - v);
            }
            out[i] = {v, v, v, components == 2 ? To8(a[i], desc->comp[1].depth) : uint8_t{255}};
        }
        return true;
    }

    // Y'CbCr: chroma planes upsampled bilinearly from their sample centres, BT.601.
    const int cw = AV_CEIL_RSHIFT(w, desc->log2_chroma_w);
    const int ch = AV_CEIL_RSHIFT(h, desc->log2_chroma_h);
    const std::vector<uint16_t> luma = ReadPlane(av, frame, *desc, 0, w, h);
    const std::vector<uint16_t> cb = ReadPlane(av, frame, *desc, 1, cw, ch);
    const std::vector<uint16_t> cr = ReadPlane(av, frame, *desc, 2, cw, ch);
    std::vector<uint16_t> a;
    if (alpha && components == 4) {
        a = ReadPlane(av, frame, *desc, 3, w, h);
    }
    // Full range comes from the frame's colour range or from the J formats, which are full range
    // by definition.
    const bool full = frame.color_range == AVCOL_RANGE_JPEG ||
                      frame.format == AV_PIX_FMT_YUVJ420P || frame.format == AV_PIX_FMT_YUVJ422P ||
                      frame.format == AV_PIX_FMT_YUVJ444P || frame.format == AV_PIX_FMT_YUVJ440P ||
                      frame.format == AV_PIX_FMT_YUVJ411P;
    // The share of a chroma sample per luma pixel: 0.5 each way for 4:2:0.
    const double sx = 1.0 / (1 << desc->log2_chroma_w);
    const double sy = 1.0 / (1 << desc->log2_chroma_h);
    const int depth = desc->comp[0].depth;
    // Chroma is scaled by the luma depth as well, e.g. 255 / 1023 for 10-bit planes.
    const double scale = 255.0 / ((1 << depth) - 1);
    // Bilinear lookup clamped to the plane's edges, so positions before the first sample centre
    // reuse that sample.
    auto sample = [&](const std::vector<uint16_t>& plane, double x, double y) {
        x = std::clamp(x, 0.0, cw - 1.0);
        y = std::clamp(y, 0.0, ch - 1.0);
        const int x0 = static_cast<int>(x);
        const int y0 = static_cast<int>(y);
        const int x1 = std::min(x0 + 1, cw - 1);
        const int y1 = std::min(y0 + 1, ch - 1);
        const double fx = x - x0;
        const double fy = y - y0;
        auto at = [&](int px, int py) { return plane[static_cast<size_t>(py) * cw + px]; };
        return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
               (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    };
    for (int y = 0; y < h; ++y) {
        // Maps a luma pixel's centre into chroma sample coordinates: with sx = 0.5, x = 0 gives
        // -0.25, clamped to sample 0, and x = 1 gives 0.25, three quarters of sample 0 and a
        // quarter of sample 1.
        const double cy = (y + 0.5) * sy - 0.5;
        for (int x = 0; x < w; ++x) {
            const double cx = (x + 0.5) * sx - 0.5;
            const size_t i = static_cast<size_t>(y) * w + x;
            double yy = luma[i] * scale;
            double u = sample(cb, cx, cy) * scale - 128.0;
            double v = sample(cr, cx, cy) * scale - 128.0;
            // Limited range stretches luma 16..235 and chroma ±112 to full scale: a luma of 235
            // becomes (235 - 16) * 255 / 219 = 255.
            if (!full) {
                yy = (yy - 16.0) * 255.0 / 219.0;
                u *= 255.0 / 224.0;
                v *= 255.0 / 224.0;
            }
            out[i] = {Clamp8(yy + 1.402 * v), Clamp8(yy - 0.344136 * u - 0.714136 * v),
                      Clamp8(yy + 1.772 * u),
                      a.empty() ? uint8_t{255} : To8(a[i], desc->comp[3].depth)};
        }
    }
    return true;
}

bool DecodePlainRows(const QuickTimeImage& image, std::vector<Rgba>& pixels, std::string& reason) {
    // In both depths the first three bytes of a pixel are blue, green, red; a fourth byte is
    // ignored.
    if (image.depth != 24 && image.depth != 32) {
        reason = "plain rows of depth " + std::to_string(image.depth);
        return false;
    }
    const size_t bytesPerPixel = static_cast<size_t>(image.depth / 8);
    // Rows are padded to four bytes: width 3 at 24 bits is 9 bytes, stored as 12.
    const size_t stride = (static_cast<size_t>(image.width) * bytesPerPixel + 3) & ~size_t{3};
    // Counting the whole rows the payload holds avoids multiplying stride by height.
    if (image.payload.size() / stride < static_cast<size_t>(image.height)) {
        reason = "QuickTime rows run past their data";
        return false;
    }
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Stored rows run bottom-up, so output row y comes from stored row height - 1 - y.
        const uint8_t* row = image.payload.data() + (image.height - 1 - y) * stride;
        Rgba* out = pixels.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = row + x * bytesPerPixel;
            out[x] = {p[2], p[1], p[0], 255};
        }
    }
    return true;
}

}  // namespace

bool IsQuickTimeCodecDrawn(uint32_t codec) {
    // Plain rows need no library; other codes need a table entry and a loaded libavcodec.
    return codec == kPlainRows || (FindCodec(codec) != nullptr && TheCodecLibrary() != nullptr);
}

std::string FourCcText(uint32_t codec) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Bytes outside printable ASCII show as '?', so the text is always four characters.
        const char c = static_cast<char>((codec >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

ColourTable DefaultColourTable(int depth) {
    // Entries not set below stay black.
    ColourTable table;
    table.fill(kBlack);
    // Ramps run from white at index 0 to black at the last level: depth 34 gives 2 bits, 4 levels,
    // 255, 170, 85, 0.
    if (depth > 32 && depth <= 40) {  // grey ramps: 34, 36, 40 for 2, 4, 8 bits
        const int bits = depth - 32;
        const int levels = 1 << bits;
        for (int i = 0; i < levels; ++i) {
            const auto v = static_cast<uint8_t>(255 - i * 255 / (levels - 1));
            table[static_cast<size_t>(i)] = {v, v, v, 255};
        }
        return table;
    }
    // Any depth other than 1, 2, 4 or 33 to 40 takes the 256-colour table in the last branch.
    if (depth == 1) {
        table[0] = kWhite;
        table[1] = kBlack;
    } else if (depth == 2) {
        const uint8_t levels[] = {255, 172, 85, 0};
        for (size_t i = 0; i < 4; ++i) {
            table[i] = {levels[i], levels[i], levels[i], 255};
        }
    } else if (depth == 4) {
        constexpr uint32_t kColours16[] = {
            0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5, 0x0000D4, 0x02ABEA,
            0x1FB714, 0x006411, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        for (size_t i = 0; i < 16; ++i) {
            table[i] = {static_cast<uint8_t>(kColours16[i] >> 16),
                        static_cast<uint8_t>(kColours16[i] >> 8),
                        static_cast<uint8_t>(kColours16[i]), 255};
        }
    } else {
        // The 6 x 6 x 6 colour cube from white down, then ramps of red, green, blue and grey
        // without the cube's levels, then black.
        size_t n = 0;
        // The cube gives 6 * 6 * 6 - 1 = 215 entries, black left out here, each level a multiple
        // of 0x33.
        for (int r = 5; r >= 0; --r) {
            for (int g = 5; g >= 0; --g) {
                for (int b = 5; b >= 0; --b) {
                    if (r == 0 && g == 0 && b == 0) {
                        continue;
                    }
                    table[n++] = {static_cast<uint8_t>(r * 0x33), static_cast<uint8_t>(g * 0x33),
                                  static_cast<uint8_t>(b * 0x33), 255};
                }
            }
        }
        constexpr uint8_t kRamp[] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
        // Four ramps of 10 levels add 40 entries, bringing n to 255 for the final black, so all
        // 256 entries are filled; channel 3 sets all three components and gives the grey ramp.
        for (int channel = 0; channel < 4; ++channel) {
            for (uint8_t level : kRamp) {
                Rgba c{0, 0, 0, 255};
                if (channel == 0 || channel == 3) {
                    c.r = level;
                }
                if (channel == 1 || channel == 3) {
                    c.g = level;
                }
                if (channel == 2 || channel == 3) {
                    c.b = level;
                }
                table[n++] = c;
            }
        }
        table[n] = kBlack;
    }
    return table;
}

bool DecodeQuickTime(const QuickTimeImage& image, std::vector<Rgba>& pixels, std::string& reason) {
    if (image.codec == kPlainRows) {
        return DecodePlainRows(image, pixels, reason);
    }
    const CodecLibrary* library = TheCodecLibrary();
    if (library == nullptr) {
        reason = "the QuickTime decoders (libavcodec) cannot be loaded";
        return false;
    }
    const CodecLibrary& av = *library;
    const CodecRow* row = FindCodec(image.codec);
    // Fails for a code outside kCodecs or one whose decoder the loaded library lacks; past here
    // row is not null.
    const AVCodec* codec = row ? av.avcodec_find_decoder(row->codec) : nullptr;
    if (codec == nullptr) {
        reason = "no decoder for QuickTime codec " + FourCcText(image.codec);
        return false;
    }
    CodecContext context(av.avcodec_alloc_context3(codec));
    Packet packet(av.av_packet_alloc());
    Frame frame(av.av_frame_alloc());
    if (!context || !packet || !frame) {
        reason = "out of memory";
        return false;
    }
    // The payload reaches the decoder without any container, so the description's size and depth
    // are set on the context for decoders that need them.
    context->width = image.width;
    context->height = image.height;
    context->coded_width = image.width;
    context->coded_height = image.height;
    context->bits_per_coded_sample = image.depth;
    // libavcodec keeps four-character codes with the first character in the low byte.
    const uint32_t code = image.codec;
    // MKTAG puts its first argument in the low byte, so the high byte of code goes first: "jpeg"
    // becomes 'j' | 'p' << 8 | 'e' << 16 | 'g' << 24.
    context->codec_tag = MKTAG(code >> 24, (code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF);
    context->thread_count = 1;
    if (av.avcodec_open2(context.get(), codec, nullptr) < 0) {
        reason = "cannot open the QuickTime decoder";
        return false;
    }
    // av_new_packet allocates the payload size plus zeroed padding that libavcodec readers may
    // read into; the payload is then copied in.
    if (av.av_new_packet(packet.get(), static_cast<int>(image.payload.size())) < 0) {
        reason = "out of memory";
        return false;
    }
    std::memcpy(packet->data, image.payload.data(), image.payload.size());
    // The single picture depends on no other frame, so it is marked as a key frame.
    packet->flags |= AV_PKT_FLAG_KEY;
    // Indexed codecs at 8 bits or fewer, or at the grey depths above 32, get a palette as packet
    // side data: the description's table if present, else the default for the depth.
    // AVPALETTE_SIZE holds 256 four-byte entries, written as native-endian opaque ARGB words.
    if (row->indexed && (image.depth <= 8 || image.depth > 32)) {
        const ColourTable table = image.colours.value_or(DefaultColourTable(image.depth));
        uint8_t* side =
            av.av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (side == nullptr) {
            reason = "out of memory";
            return false;
        }
        for (size_t i = 0; i < table.size(); ++i) {
            const uint32_t argb = 0xFF000000u | (uint32_t{table[i].r} << 16) |
                                  (uint32_t{table[i].g} << 8) | table[i].b;
            std::memcpy(side + i * 4, &argb, 4);
        }
    }
    // After the packet, a null packet signals end of stream so a decoder that holds frames back
    // releases this one; a single frame is then received, and failure of the first send or of the
    // receive fails the decode.
    int got = av.avcodec_send_packet(context.get(), packet.get());
    if (got >= 0) {
        av.avcodec_send_packet(context.get(), nullptr);
        got = av.avcodec_receive_frame(context.get(), frame.get());
    }
    if (got < 0) {
        reason = "QuickTime " + FourCcText(image.codec) + " data could not be decoded";
        return false;
    }
    // Callers read the pixels as the description's width by height, so a frame of another size is
    // refused rather than converted.
    if (frame->width != image.width || frame->height != image.height) {
        reason = "QuickTime picture decodes to another size than its description";
        return false;
    }
    return FrameToRgba(av, *frame, pixels, reason);
}

}  // namespace tessaro::pict
