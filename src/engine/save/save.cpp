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
// output. Where the file system has them it is an unnamed file (O_TMPFILE), which the writers
// reach through /proc/self/fd and which vanishes with the process however it ends, even
// killed outright; it gets a name only when it is complete. Elsewhere it is a named file,
// removed also when the process is interrupted; its name is hidden (it begins with "."), so
// that even a process killed outright never leaves a file that looks like a picture: "." + the
// file name of state.TempPath when that lies in the output's folder and is free (an existing
// file of that name is never touched), otherwise a fresh hidden name.
class ScratchFile {
  public:
    explicit ScratchFile(const RunState& state) : folder_(FolderOf(state.OutputPath)) {
        if (OpenUnnamed()) {
            return;
        }
        if (!state.TempPath.empty() && FolderOf(state.TempPath) == folder_) {
            std::string hidden = folder_ + "." + FileNameOf(state.TempPath);
            if (hidden != state.OutputPath && ClaimName(hidden)) {
                Hold(std::move(hidden));
                return;
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = HiddenName(state.OutputExt);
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
        if (!path_.empty() && !unnamed_) {
            unlink(path_.c_str());
        }
        ReleaseScratchFile(slot_);
    }

    const std::string& Path() const { return path_; }
    // Why no scratch file could be made (an errno value), 0 when it was.
    int Error() const { return error_; }

    // Renames the finished scratch file over `target`; false (and the file still removed on
    // destruction) when it is empty, cannot be flushed or the rename fails. Its data reaches
    // the disk before the rename publishes it, so that after a power cut `target` is the new
    // picture whole or the old file, never a name over missing data; the folder is flushed
    // after it, so that the rename itself lasts.
    bool CommitTo(const std::string& target) {
        errno = 0;
        const int fd = unnamed_ ? unnamedFd_.Get() : -1;
        Fd named;
        if (!unnamed_) {
            named = Fd(path_.empty() ? -1 : open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        }
        const int data = unnamed_ ? fd : named.Get();
        struct stat info {};
        if (data < 0 || fstat(data, &info) != 0 || info.st_size <= 0) {
            return false;
        }
        if (fsync(data) != 0) {
            return false;
        }
        if (unnamed_ && !Link()) {
            return false;
        }
        if (rename(path_.c_str(), target.c_str()) != 0) {
            const int error = errno;
            if (unnamed_) {
                unlink(path_.c_str());
            }
            errno = error;
            return false;
        }
        path_.clear();
        const Fd folder(
            open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            fsync(folder.Get());
        }
        return true;
    }

  private:
    std::string HiddenName(const std::string& extension) const {
        return folder_ + ".tessaro-" + RandomLetters(10) + "." +
               (extension.empty() ? "tmp" : extension);
    }

    bool OpenUnnamed() {
        Fd fd(open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (!fd) {
            return false;
        }
        const std::string path = "/proc/self/fd/" + std::to_string(fd.Get());
        if (access(path.c_str(), W_OK) != 0) {
            return false;
        }
        unnamedFd_ = std::move(fd);
        path_ = path;
        unnamed_ = true;
        return true;
    }

    // Gives the complete unnamed file a hidden name beside the output; path_ then names it.
    bool Link() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = HiddenName("tmp");
            if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                path_ = std::move(candidate);
                slot_ = RegisterScratchFile(path_);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    void Hold(std::string path) {
        path_ = std::move(path);
        slot_ = RegisterScratchFile(path_);
    }

    std::string folder_;
    std::string path_;
    Fd unnamedFd_;
    bool unnamed_ = false;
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

std::string& WriterNotes() {
    thread_local std::string notes;
    return notes;
}

std::string TakeWriterNotes() { return std::exchange(WriterNotes(), std::string()); }

void SetWriterNotes(std::string notes) { WriterNotes() = std::move(notes); }

void RememberLibraryMessage(std::string text) { Remember(std::move(text)); }

std::string LastLibraryMessage() {
    std::lock_guard<std::mutex> guard(MessageLock());
    return LastMessage();
}

}  // namespace tessaro
