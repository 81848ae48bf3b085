// Every QuickTime codec of the list through the whole decoder: pictures compressed by
// libavcodec's own encoders (and 8BPS and plain rows by hand), wrapped in a QuickTime record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "pict/decode.h"
#include "pict/quicktime.h"
#include "pict_writer.h"

namespace tessaro::pict {
namespace {

// Every picture in these tests is 16 x 8 pixels. Rectangles are written top, left, bottom, right,
// so the frame {0, 0, kHeight, kWidth} puts the height before the width.
constexpr int kWidth = 16;
constexpr int kHeight = 8;

// The source picture: smooth enough for the lossy codecs.
Rgba Source(int x, int y) {
    // Each component stays inside a byte across the 16 x 8 frame, so the casts never wrap. For
    // example, at x = 15, y = 7 the colour is r = 240, g = 224, b = 255 - 120 = 135.
    return {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 32),
            static_cast<uint8_t>(255 - x * 8), 255};
}

// Entry of Apple's 8-bit colour table the source uses at (x, y).
int PaletteIndex(int x, int y) { return (x / 4) * 36 + (y / 4) * 6 + 1; }

// Each deleter passes the object to its libavcodec or libavutil free function, which takes a
// pointer to the pointer. Because of this, every early return from Encode releases whatever was
// allocated up to that point.
struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// One picture encoded by libavcodec's encoder `name` from `format` pixels.
std::string Encode(const char* name, AVPixelFormat format) {
    // An encoder that this libavcodec build lacks gives an empty string. The test reports empty
    // data as "no encoder", so a missing encoder fails the test instead of being skipped.
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        return {};
    }
    std::unique_ptr<AVCodecContext, ContextDeleter> context(avcodec_alloc_context3(codec));
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = format;
    // The encoder needs a time base before avcodec_open2. The single frame is stamped pts 0 in it.
    context->time_base = {1, 25};
    // AV_CODEC_FLAG_QSCALE with global_quality FF_QP2LAMBDA * 2 asks for a fixed quantiser of 2
    // instead of a bitrate target. The lossy codecs are then judged against the tolerances in the
    // case table.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 2;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return {};
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = format;
    // An alignment of 0 lets libavutil choose the padding, so linesize can exceed width times
    // bytes per pixel. Every write below therefore steps rows by linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return {};
    }
    const ColourTable apple = DefaultColourTable(8);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = Source(x, y);
            // The row pointer addresses plane 0 only. The YUVJ444P case writes all three of its
            // planes itself, each with its own linesize.
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            switch (format) {
                case AV_PIX_FMT_RGB24:
                    row[x * 3] = c.r;
                    row[x * 3 + 1] = c.g;
                    row[x * 3 + 2] = c.b;
                    break;
                case AV_PIX_FMT_RGB555LE: {
                    // Each component keeps its top five bits and is stored low byte first, as the
                    // LE format requires. For example, (240, 224, 135) gives 30 << 10 | 28 << 5 |
                    // 16 = 31632: byte 0x90 first, then 0x7B.
                    const int v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
                    row[x * 2] = static_cast<uint8_t>(v & 0xFF);
                    row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case AV_PIX_FMT_PAL8:
                    // The PAL8 pixels are indices into Apple's 8-bit table, which is installed at
                    // the palette step below. The test therefore expects the table entry, not
                    // Source. For example, (15, 7) gives 3 * 36 + 1 * 6 + 1 = 115.
                    row[x] = static_cast<uint8_t>(PaletteIndex(x, y));
                    break;
                case AV_PIX_FMT_YUVJ444P: {
                    // This is full-range BT.601: luma is a weighted sum, and the chroma values are
                    // offsets from 128 scaled by 1/1.772 and 1/1.402. For example, Source(0, 0) =
                    // (0, 0, 255) gives luma 29.07 → 29, Cb 128 + 225.93 / 1.772 = 255.5 → clamped
                    // to 255, and Cr 107.26 → 107.
                    const double yy = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                    const auto byte = [](double v) {
                        // Adding 0.5 before truncation rounds to the nearest value. The clamp
                        // keeps a value that rounds past 255, like the Cb above, from wrapping to
                        // 0.
                        return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
                    };
                    frame->data[0][y * frame->linesize[0] + x] = byte(yy);
                    frame->data[1][y * frame->linesize[1] + x] = byte(128 + (c.b - yy) / 1.772);
                    frame->data[2][y * frame->linesize[2] + x] = byte(128 + (c.r - yy) / 1.402);
                    break;
                }
                default:
                    // Any other format ends with an empty string, which the test reads as a
                    // missing encoder.
                    return {};
            }
        }
    }
    // A PAL8 frame carries its palette in data[1] as 256 32-bit ARGB words in native byte order.
    // All 256 entries are filled from Apple's table with alpha forced opaque, so even indices the
    // picture never uses are defined.
    if (format == AV_PIX_FMT_PAL8) {
        auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
        for (int i = 0; i < 256; ++i) {
            palette[i] = 0xFF000000u | (uint32_t{apple[i].r} << 16) | (uint32_t{apple[i].g} << 8) |
                         apple[i].b;
        }
    }
    // Only one frame is sent, at time 0.
    frame->pts = 0;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (avcodec_send_frame(context.get(), frame.get()) < 0) {
        return {};
    }
    // A null frame puts the encoder into draining, so an encoder that holds frames back still
    // releases the packet on the next receive. Only the first packet is kept, and the drain call's
    // result is not checked.
    avcodec_send_frame(context.get(), nullptr);
    if (avcodec_receive_packet(context.get(), packet.get()) < 0) {
        return {};
    }
    // The packet's bytes are copied into the string before the packet deleter frees it on return.
    return std::string(reinterpret_cast<const char*>(packet->data), packet->size);
}

// 8BPS by hand: the lengths of every packed row of every plane, then the rows, plane by plane.
std::string EightBps() {
    // The result is a table of 24 big-endian 16-bit counts (8 rows x 3 planes, in the order red,
    // green, blue), followed by the PackBits rows in the same order. In Source, green is constant
    // along a row (y * 32), while red and blue change at every pixel.
    std::string lengths;
    std::string rows;
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < kHeight; ++y) {
            std::string row;
            for (int x = 0; x < kWidth; ++x) {
                const Rgba c = Source(x, y);
                row += static_cast<char>(plane == 0 ? c.r : plane == 1 ? c.g : c.b);
            }
            const std::string packed = test::PackBits(row);
            // The count is written high byte first, as PICT stores it.
            lengths += static_cast<char>(packed.size() >> 8);
            lengths += static_cast<char>(packed.size() & 0xFF);
            rows += packed;
        }
    }
    return lengths + rows;
}

// Each case runs its own encoder, wraps the data in a QuickTime record of the declared depth and
// decodes it. The ASSERTs stop the test at the first codec that is missing or not drawn.
TEST(PictCodecs, EveryListedCodecDrawsItsPicture) {
    struct Case {
        const char* codec;
        int depth;
        std::function<std::string()> data;
        int tolerance;  // largest difference of a component from the source
        bool palette;   // the source is drawn from Apple's 8-bit colour table
    };
    // Codec names are four characters, padded with a space. Tolerance 0 marks the lossless paths.
    // The 5-bit RGB555 input of rpza alone can cost up to 7 levels per component, which the 8
    // allows for.
    const Case cases[] = {
        {"rle ", 24, [] { return Encode("qtrle", AV_PIX_FMT_RGB24); }, 0, false},
        {"png ", 24, [] { return Encode("png", AV_PIX_FMT_RGB24); }, 0, false},
        {"tiff", 24, [] { return Encode("tiff", AV_PIX_FMT_RGB24); }, 0, false},
        {"raw ", 24, [] { return Encode("rawvideo", AV_PIX_FMT_RGB24); }, 0, false},
        {"8BPS", 24, EightBps, 0, false},
        {"smc ", 8, [] { return Encode("smc", AV_PIX_FMT_PAL8); }, 0, true},
        {"rpza", 16, [] { return Encode("rpza", AV_PIX_FMT_RGB555LE); }, 8, false},
        {"jpeg", 24, [] { return Encode("mjpeg", AV_PIX_FMT_YUVJ444P); }, 6, false},
        {"cvid", 24, [] { return Encode("cinepak", AV_PIX_FMT_RGB24); }, 32, false},
    };
    // Apple's table is read only for the palette cases (smc), whose expected colour is the table
    // entry at PaletteIndex.
    const ColourTable apple = DefaultColourTable(8);
    for (const Case& c : cases) {
        // Data is generated when its case runs, so a missing encoder stops the loop right at that
        // codec.
        const std::string data = c.data();
        ASSERT_FALSE(data.empty()) << c.codec << ": no encoder";
        // This builds a version-2 picture holding one QuickTime record. The two trailing zeros
        // place the record at the frame's origin, as the slices test shows with a y of 2.
        const std::string file = test::PictWriter(2, {0, 0, kHeight, kWidth})
                                     .QuickTime(c.codec, kWidth, kHeight, c.depth, data, 0, 0)
                                     .Finish();
        const DecodeResult result = DecodePicture(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        ASSERT_EQ(result.outcome, Outcome::Drawn) << c.codec << ": " << result.reason;
        int largest = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgba want = c.palette ? apple[PaletteIndex(x, y)] : Source(x, y);
                // The decoded image is BGRA, with rows kWidth * 4 bytes long, so p[2] is red, p[1]
                // green and p[0] blue. Alpha is not compared.
                const uint8_t* p = result.image.bgra.data() + (y * kWidth + x) * 4;
                // Only the worst component difference over the whole picture is kept and compared
                // with the case's tolerance.
                largest = std::max({largest, std::abs(p[2] - want.r), std::abs(p[1] - want.g),
                                    std::abs(p[0] - want.b)});
            }
        }
        EXPECT_LE(largest, c.tolerance) << c.codec;
    }
}

TEST(PictCodecs, DamagedOrMisdescribedDataIsRefused) {
    // A real 16 x 8 PNG stream is needed for the case whose description claims a different size.
    const std::string png = Encode("png", AV_PIX_FMT_RGB24);
    ASSERT_FALSE(png.empty());
    // The cases are: 200 bytes that are not PNG, a description 32 pixels wide around a 16-pixel
    // PNG, a depth of 4608, and WRLE plain rows given 10 bytes when 16 x 8 pixels at 3 bytes need
    // 384.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage instead of PNG",
         test::PictWriter(2, {0, 0, kHeight, kWidth})
             .QuickTime("png ", kWidth, kHeight, 24, std::string(200, 'x'), 0, 0)
             .Finish()},
        {"description of another size", test::PictWriter(2, {0, 0, kHeight, kWidth})
                                            .QuickTime("png ", kWidth * 2, kHeight, 24, png, 0, 0)
                                            .Finish()},
        {"depth no QuickTime writes",
         test::PictWriter(2, {0, 0, kHeight, kWidth})
             .QuickTime("raw ", kWidth, kHeight, 4608, std::string(200, 'x'), 0, 0)
             .Finish()},
        {"plain rows cut short",
         test::PictWriter(2, {0, 0, kHeight, kWidth})
             .QuickTime("WRLE", kWidth, kHeight, 24, std::string(10, 'x'), 0, 0)
             .Finish()},
    };
    for (const auto& [name, file] : cases) {
        const DecodeResult result = DecodePicture(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        // Each case must be Refused, not NotFullyDrawn, since NotFullyDrawn leaves the picture to
        // the external converter.
        EXPECT_EQ(result.outcome, Outcome::Refused) << name;
    }
}

}  // namespace
}  // namespace tessaro::pict
