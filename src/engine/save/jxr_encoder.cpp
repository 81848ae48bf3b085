#include "engine/save/jxr_encoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_io.h"

// jxrlib's headers define min and max as macros; keep them after the standard headers.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace tessaro {
namespace {

// The installed library passes 16-byte GUIDs; a different size here means the headers were
// configured differently from the library and every pixel format would be misread.
static_assert(sizeof(GUID) == 16, "jxrlib GUID layout differs from the installed library");

struct LayoutInfo {
    JxrLayout layout;
    const PKPixelFormatGUID* format;
    bool grey;
    bool alpha;
};

const LayoutInfo kLayouts[] = {
    {JxrLayout::kBlackWhite, &GUID_PKPixelFormatBlackWhite, true, false},
    {JxrLayout::kGray8, &GUID_PKPixelFormat8bppGray, true, false},
    {JxrLayout::kBgr555, &GUID_PKPixelFormat16bppRGB555, false, false},
    {JxrLayout::kBgr565, &GUID_PKPixelFormat16bppRGB565, false, false},
    {JxrLayout::kBgr24, &GUID_PKPixelFormat24bppBGR, false, false},
    {JxrLayout::kBgra32, &GUID_PKPixelFormat32bppBGRA, false, true},
    {JxrLayout::kRgb48, &GUID_PKPixelFormat48bppRGB, false, false},
    {JxrLayout::kRgbFloat96, &GUID_PKPixelFormat96bppRGBFloat, false, false},
};

const LayoutInfo* FindLayout(JxrLayout layout) {
    for (const LayoutInfo& info : kLayouts) {
        if (info.layout == layout) {
            return &info;
        }
    }
    return nullptr;
}

// Owners of the library's objects, released in reverse order of creation. The encoder owns
// the stream from the moment it is initialised with it; releasing an encoder without a stream
// would crash the library, so one always gets the stream before it is released.
struct JxrSession {
    PKFactory* factory = nullptr;
    PKCodecFactory* codecs = nullptr;
    WMPStream* stream = nullptr;
    PKImageEncode* encoder = nullptr;

    JxrSession() = default;
    JxrSession(const JxrSession&) = delete;
    JxrSession& operator=(const JxrSession&) = delete;
    ~JxrSession() {
        if (encoder != nullptr) {
            if (encoder->pStream == nullptr) {
                encoder->pStream = stream;
                stream = nullptr;
            }
            encoder->Release(&encoder);
        }
        if (stream != nullptr) {
            stream->Close(&stream);
        }
        if (codecs != nullptr) {
            codecs->Release(&codecs);
        }
        if (factory != nullptr) {
            factory->Release(&factory);
        }
    }
};

}  // namespace

bool EncodeJxr(const JxrPicture& picture, const std::string& path) {
    const LayoutInfo* info = FindLayout(picture.layout);
    if (info == nullptr || picture.rows == nullptr || picture.width == 0 || picture.height == 0) {
        return false;
    }
    JxrSession session;
    if (PKCreateFactory(&session.factory, PK_SDK_VERSION) < 0 ||
        session.factory->CreateStreamFromFilename(&session.stream, path.c_str(), "wb") < 0 ||
        PKCreateCodecFactory(&session.codecs, WMP_SDK_VERSION) < 0 ||
        session.codecs->CreateCodec(&IID_PKImageWmpEncode,
                                    reinterpret_cast<void**>(&session.encoder)) < 0) {
        return false;
    }
    PKImageEncode* encoder = session.encoder;

    // Quantisation index 1 everywhere is the lossless setting.
    CWMIStrCodecParam params;
    std::memset(&params, 0, sizeof params);
    params.cfColorFormat = info->grey ? Y_ONLY : YUV_444;
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = SPATIAL;
    params.olOverlap = OL_ONE;
    params.sbSubband = SB_ALL;
    params.uAlphaMode = info->alpha ? 2 : 0;  // 2: alpha as its own plane
    params.uiDefaultQPIndex = 1;
    params.uiDefaultQPIndexAlpha = 1;
    params.bBlackWhite = picture.oneIsBlack ? 1 : 0;

    if (encoder->Initialize(encoder, session.stream, &params, sizeof params) < 0) {
        return false;
    }
    session.stream = nullptr;  // closed by the encoder from now on
    const bool written = encoder->SetPixelFormat(encoder, *info->format) >= 0 &&
                         encoder->SetSize(encoder, static_cast<I32>(picture.width),
                                          static_cast<I32>(picture.height)) >= 0 &&
                         encoder->SetResolution(encoder, picture.dpiX, picture.dpiY) >= 0 &&
                         encoder->WritePixels(encoder, picture.height,
                                              const_cast<U8*>(picture.rows), picture.stride) >= 0;
    // The library closes its file without looking at the result, so whatever it still buffers
    // is flushed, and judged, here.
    FILE* file = encoder->pStream != nullptr ? encoder->pStream->state.file.pFile : nullptr;
    if (file != nullptr && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        RememberWriteError(errno);
        return false;
    }
    return written && file != nullptr;
}

}  // namespace tessaro
