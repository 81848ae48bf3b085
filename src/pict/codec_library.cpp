/*
 * Loads libavcodec and libavutil at run time and fills a CodecLibrary with pointers to the
 * functions the QuickTime decoding calls. TheCodecLibrary runs that load once per process under
 * std::call_once. Callers that arrive during the first load wait for it, and every later call
 * returns the same pointer, or nullptr if the load failed.
 */
#include "pict/codec_library.h"

#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

namespace tessaro::pict {
namespace {

// The shared objects are named by the major versions in the headers compiled against. The
// functions loaded are then of the same major version as the declarations whose types CodecLibrary
// uses.
constexpr char kCodecSoname[] = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr char kUtilSoname[] = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    // dlsym yields a void*, which is cast to the member's function-pointer type; a name that is
    // not found leaves the member null.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loads both libraries and every function; false when any is missing. The libraries stay
// loaded for the rest of the process.
bool Load(CodecLibrary& f) {
    // RTLD_NOW resolves each library's own symbols at load, so a broken library fails here rather
    // than at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* codec = dlopen(kCodecSoname, RTLD_NOW | RTLD_LOCAL);
    void* util = dlopen(kUtilSoname, RTLD_NOW | RTLD_LOCAL);
    if (codec == nullptr || util == nullptr) {
        return false;
    }
// The macro uses one name both as the symbol string and as the CodecLibrary member, so the two
// cannot drift apart.
#define TESSARO_RESOLVE(library, name) Resolve(library, #name, f.name)
    // The && chain stops at the first name not found, leaving later members unset; TheCodecLibrary
    // then hands out nullptr, never the partly filled struct.
    const bool all =
        TESSARO_RESOLVE(codec, avcodec_find_decoder) &&
        TESSARO_RESOLVE(codec, avcodec_alloc_context3) &&
        TESSARO_RESOLVE(codec, avcodec_free_context) && TESSARO_RESOLVE(codec, avcodec_open2) &&
        TESSARO_RESOLVE(codec, avcodec_send_packet) &&
        TESSARO_RESOLVE(codec, avcodec_receive_frame) && TESSARO_RESOLVE(codec, av_packet_alloc) &&
        TESSARO_RESOLVE(codec, av_packet_free) && TESSARO_RESOLVE(codec, av_new_packet) &&
        TESSARO_RESOLVE(codec, av_packet_new_side_data) && TESSARO_RESOLVE(util, av_frame_alloc) &&
        TESSARO_RESOLVE(util, av_frame_free) && TESSARO_RESOLVE(util, av_log_set_level) &&
        TESSARO_RESOLVE(util, av_pix_fmt_desc_get) && TESSARO_RESOLVE(util, av_read_image_line2);
#undef TESSARO_RESOLVE
    if (all) {
        f.av_log_set_level(AV_LOG_QUIET);
    }
    return all;
}

}  // namespace

const CodecLibrary* TheCodecLibrary() {
    static CodecLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(library); });
    return loaded ? &library : nullptr;
}

}  // namespace tessaro::pict
