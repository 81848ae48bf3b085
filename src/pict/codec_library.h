// libavcodec and libavutil, loaded when a picture first needs a QuickTime codec. Most pictures
// never do, and linking them (with the dozens of codec libraries they bring) would load them
// into every run: about half of the program's start-up time and 17 MiB of its memory.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace tessaro::pict {

// The functions the QuickTime decoding uses, by the same names.
struct CodecLibrary {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_new_packet) av_new_packet;
    decltype(&::av_packet_new_side_data) av_packet_new_side_data;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_pix_fmt_desc_get) av_pix_fmt_desc_get;
    decltype(&::av_read_image_line2) av_read_image_line2;
};

// The libraries of the major versions this program was built against, loaded on the first
// call (from any thread) with their logging silenced; nullptr when they cannot be loaded.
const CodecLibrary* TheCodecLibrary();

}  // namespace tessaro::pict
