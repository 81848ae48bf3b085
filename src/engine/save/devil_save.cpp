#include "engine/save/devil_save.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/image.h"
#include "platform/file_io.h"

namespace tessaro {
namespace {

std::mutex& DevilLock() {
    static std::mutex lock;
    return lock;
}

// One DevIL image name, bound on creation and deleted with the object.
class DevilImage {
  public:
    DevilImage() {
        ilGenImages(1, &name_);
        ilBindImage(name_);
    }
    DevilImage(DevilImage&& other) noexcept : name_(other.name_) { other.name_ = 0; }
    DevilImage& operator=(DevilImage&&) = delete;
    DevilImage(const DevilImage&) = delete;
    DevilImage& operator=(const DevilImage&) = delete;
    ~DevilImage() {
        if (name_ != 0) {
            // After a DDS save the current image is the smallest mipmap level, not the image
            // itself; binding the name again makes the base image current before it goes.
            ilBindImage(name_);
            ilDeleteImages(1, &name_);
            ilBindImage(0);
        }
    }

    ILuint Name() const { return name_; }

  private:
    ILuint name_ = 0;
};

// DevIL's own file output does not look at what fwrite and fclose report; its output is routed
// through these procedures into a CheckedFile instead. DevilLock is held while they are set.
struct DevilOutput {
    std::unique_ptr<CheckedFile> file;
    bool closed = false;
    bool complete = false;
};
DevilOutput* gOutput = nullptr;

CheckedFile* FileOf(ILHANDLE handle) { return static_cast<CheckedFile*>(handle); }

ILHANDLE ILAPIENTRY OpenForDevil(ILconst_string name) {
    gOutput->file = std::make_unique<CheckedFile>(name);
    return gOutput->file->Valid() ? gOutput->file.get() : nullptr;
}
void ILAPIENTRY CloseForDevil(ILHANDLE handle) {
    gOutput->complete = FileOf(handle)->Finish();
    gOutput->closed = true;
}
ILint ILAPIENTRY PutcForDevil(ILubyte byte, ILHANDLE handle) {
    return FileOf(handle)->Write(&byte, 1) == 1 ? byte : -1;
}
ILint ILAPIENTRY SeekForDevil(ILHANDLE handle, ILint offset, ILint origin) {
    return FileOf(handle)->Seek(offset, origin) ? 0 : -1;
}
ILint ILAPIENTRY TellForDevil(ILHANDLE handle) {
    return static_cast<ILint>(FileOf(handle)->Tell());
}
ILint ILAPIENTRY WriteForDevil(const void* bytes, ILuint size, ILuint count, ILHANDLE handle) {
    return size == 0
               ? 0
               : static_cast<ILint>(FileOf(handle)->Write(bytes, size_t{size} * count) / size);
}

}  // namespace

bool SaveWithDevil(FIBITMAP* image, int32_t type, const std::string& path) {
    if (image == nullptr || FreeImage_GetWidth(image) == 0 || FreeImage_GetHeight(image) == 0) {
        return false;
    }
    // DevIL receives plain 8-bit BGR or BGRA samples: anything else becomes 24-bit first.
    Bitmap truecolour;
    FIBITMAP* source = image;
    const unsigned bpp = FreeImage_GetBPP(image);
    if (FreeImage_GetImageType(image) != FIT_BITMAP || (bpp != 24 && bpp != 32)) {
        truecolour.reset(FreeImage_ConvertTo24Bits(image));
        if (!truecolour) {
            return false;
        }
        source = truecolour.get();
    }
    const bool alpha = FreeImage_GetBPP(source) == 32;
    const ILint bytesPerPixel = alpha ? 4 : 3;
    const ILenum pixelFormat = alpha ? IL_BGRA : IL_BGR;
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);

    // FreeImage pads every row to 4 bytes; DevIL expects rows without gaps.
    const size_t rowLength = static_cast<size_t>(width) * bytesPerPixel;
    std::vector<BYTE> pixels;
    try {
        pixels.resize(rowLength * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    FreeImage_ConvertToRawBits(pixels.data(), source, static_cast<int>(rowLength),
                               FreeImage_GetBPP(source), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK, FALSE);

    std::lock_guard<std::mutex> guard(DevilLock());
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        ilInit();
        iluInit();
    });
    // Without this DevIL refuses to write over an existing file, such as the claimed scratch name.
    ilEnable(IL_FILE_OVERWRITE);
    DevilImage devilImage;
    const ILint depth = ilGetInteger(IL_IMAGE_DEPTH);
    if (!ilTexImage(width, height, depth, static_cast<ILubyte>(bytesPerPixel), pixelFormat,
                    IL_UNSIGNED_BYTE, pixels.data())) {
        return false;
    }
    if (type == IL_DDS && !iluBuildMipmaps()) {
        return false;
    }
    DevilOutput output;
    gOutput = &output;
    ilSetWrite(OpenForDevil, CloseForDevil, PutcForDevil, SeekForDevil, TellForDevil,
               WriteForDevil);
    const bool saved = ilSave(static_cast<ILenum>(type), path.c_str()) == IL_TRUE &&
                       output.closed && output.complete;
    ilResetWrite();
    gOutput = nullptr;
    while (ilGetError() != IL_NO_ERROR) {
        // DevIL keeps an error stack per process; leave it empty for the next save.
    }
    return saved;
}

}  // namespace tessaro
