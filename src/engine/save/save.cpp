#include "engine/save/save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "engine/save/writer_rows.h"
#include "platform/fd.h"
#include "platform/file_io.h"
#include "platform/interrupt_undo.h"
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

// Creates `path` if no file of that name exists yet; false when it exists or cannot be made
// (errno tells which).
bool ClaimName(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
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
// output, also when the process is interrupted while it is written. Its name is hidden (it
// begins with "."), so that even a process killed outright never leaves a file that looks like
// a picture: "." + the file name of state.TempPath when that lies in the output's folder and is
// free (an existing file of that name is never touched), otherwise a fresh hidden name.
class ScratchFile {
  public:
    explicit ScratchFile(const RunState& state) {
        const std::string folder = FolderOf(state.OutputPath);
        if (!state.TempPath.empty() && FolderOf(state.TempPath) == folder) {
            std::string hidden = folder + "." + FileNameOf(state.TempPath);
            if (hidden != state.OutputPath && ClaimName(hidden)) {
                Hold(std::move(hidden));
                return;
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = folder + ".tessaro-" + RandomLetters(10) + "." +
                                    (state.OutputExt.empty() ? "tmp" : state.OutputExt);
            if (ClaimName(candidate)) {
                Hold(std::move(candidate));
                return;
            }
            if (errno != EEXIST) {
                error_ = errno;
                return;
            }
        }
        error_ = EEXIST;
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
        ReleaseScratchFile(slot_);
    }

    const std::string& Path() const { return path_; }
    // Why no scratch file could be made (an errno value), 0 when it was.
    int Error() const { return error_; }

    // Renames the finished scratch file over `target`; false (and the file still removed on
    // destruction) when it is empty or the rename fails.
    bool CommitTo(const std::string& target) {
        errno = 0;
        struct stat info {};
        if (path_.empty() || stat(path_.c_str(), &info) != 0 || info.st_size <= 0 ||
            rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

  private:
    void Hold(std::string path) {
        path_ = std::move(path);
        slot_ = RegisterScratchFile(path_);
    }

    std::string path_;
    int slot_ = -1;
    int error_ = 0;
};

// The words for a failed write's error number.
std::string WriteFailureText(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "disk full";
        case EFBIG:
            return "file size limit reached";
        case EACCES:
        case EPERM:
        case EROFS:
            return "output folder not writable";
        case ENOENT:
        case ENOTDIR:
            return "output folder missing";
        default:
            return std::string("write error (") + std::strerror(error) + ")";
    }
}

}  // namespace

bool SaveOutput(const Bitmap& image, const RunState& state, const ConverterSettings& settings,
                std::string* reason) {
    InstallLibraryMessageHandlers();
    auto fail = [&](std::string text) {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return false;
    };
    if (!image || Width(image) == 0 || Height(image) == 0 || state.OutputPath.empty()) {
        return fail("no picture to save");
    }
    const WriterRow* row = FindWriterRow(state.OutputExt);
    if (row == nullptr) {
        return fail("no writer for " + state.OutputExt);
    }
    ScratchFile scratch(state);
    if (scratch.Path().empty()) {
        return fail(WriteFailureText(scratch.Error()));
    }
    ClearLastWriteError();
    if (!row->write(image.get(), scratch.Path(), *row, state, settings)) {
        if (const int error = LastWriteError(); error != 0) {
            return fail(WriteFailureText(error));
        }
        const std::string message = LastLibraryMessage();
        return fail("the " + state.OutputExt + " writer failed" +
                    (message.empty() ? "" : " (" + message + ")"));
    }
    if (!scratch.CommitTo(state.OutputPath)) {
        return fail(errno != 0 ? WriteFailureText(errno) : "the writer left an empty file");
    }
    return true;
}

void InstallLibraryMessageHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A file-size limit then fails the write that exceeds it (EFBIG) instead of ending the
        // whole process.
        signal(SIGXFSZ, SIG_IGN);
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
