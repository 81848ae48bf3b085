#include "engine/save/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "engine/save/writer_rows.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

// ---------------------------------------------------------------------------------------------
// Library diagnostics.

std::mutex& MessageLock() {
    static std::mutex lock;
    return lock;
}

// Per thread: the libraries call their handlers on the thread that does the work, and each
// worker of a batch asks about its own file.
std::string& LastMessage() {
    thread_local std::string message;
    return message;
}

void Remember(std::string text) {
    std::lock_guard<std::mutex> guard(MessageLock());
    LastMessage() = std::move(text);
}

void OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
    Remember("FreeImage (format " + std::to_string(static_cast<int>(format)) +
             "): " + (message != nullptr ? message : ""));
}

// libtiff reports an internal error for every EXIF tag FreeImage writes into a TIFF; none of
// its messages belongs on the console.
void OnTiffMessage(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    Remember(std::string("libtiff ") + (module != nullptr ? module : "") + ": " + text);
}

// ---------------------------------------------------------------------------------------------
// Scratch files beside the output.

// Creates `path` if no file of that name exists yet; false when it exists or cannot be made.
bool ClaimName(const std::string& path) {
    return Fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)).Close();
}

std::string RandomLetters(size_t count) {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string letters;
    for (size_t i = 0; i < count; ++i) {
        letters += static_cast<char>(letter(generator));
    }
    return letters;
}

// A scratch file in the output's folder that is removed again unless it was renamed over the
// output. Its name is state.TempPath when that lies in the output's folder and is free (an
// existing file of that name is never touched); otherwise a fresh hidden name.
class ScratchFile {
  public:
    explicit ScratchFile(const RunState& state) {
        const std::string folder = FolderOf(state.OutputPath);
        if (!state.TempPath.empty() && FolderOf(state.TempPath) == folder &&
            state.TempPath != state.OutputPath && ClaimName(state.TempPath)) {
            path_ = state.TempPath;
            return;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = folder + ".tessaro-" + RandomLetters(10) + "." +
                                    (state.OutputExt.empty() ? "tmp" : state.OutputExt);
            if (ClaimName(candidate)) {
                path_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST) {
                return;
            }
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }

    const std::string& Path() const { return path_; }

    // Renames the finished scratch file over `target`; false (and the file still removed on
    // destruction) when it is empty or the rename fails.
    bool CommitTo(const std::string& target) {
        struct stat info {};
        if (path_.empty() || stat(path_.c_str(), &info) != 0 || info.st_size <= 0 ||
            rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

  private:
    std::string path_;
};

}  // namespace

bool SaveOutput(const Bitmap& image, const RunState& state, const ConverterSettings& settings) {
    InstallLibraryMessageHandlers();
    if (!image || Width(image) == 0 || Height(image) == 0 || state.OutputPath.empty()) {
        return false;
    }
    ScratchFile scratch(state);
    if (scratch.Path().empty()) {
        return false;
    }
    const WriterRow* row = FindWriterRow(state.OutputExt);
    return row != nullptr && row->write(image.get(), scratch.Path(), *row, state, settings) &&
           scratch.CommitTo(state.OutputPath);
}

void InstallLibraryMessageHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        FreeImage_SetOutputMessage(OnFreeImageMessage);
        TIFFSetErrorHandler(OnTiffMessage);
        TIFFSetWarningHandler(OnTiffMessage);
    });
}

std::string LastLibraryMessage() {
    std::lock_guard<std::mutex> guard(MessageLock());
    return LastMessage();
}

}  // namespace tessaro
