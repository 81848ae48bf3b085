/*
 * Reads and writes whole files through POSIX calls, retrying calls cut short by a signal (EINTR)
 * and continuing partial writes. Every write-side failure stores its errno in a per-thread slot
 * that LastWriteError later reads. CheckedFile wraps a stdio stream and keeps a single failure
 * flag that Finish reports. ReplaceFileAtomically writes a temporary file, flushes it to disk,
 * renames it over the target, then flushes the folder. FileIdentity captures a file's stat fields
 * so a later check can tell whether the file changed.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/paths.h"

namespace tessaro {
namespace {

// Kept per thread so that two threads saving at once each keep their own reason for failing.
thread_local int tLastWriteError = 0;

// When errno is 0 (for example, write returned 0 or fwrite came up short), EIO is stored instead,
// so a failure never reads as "no error".
void NoteWriteError() { tLastWriteError = errno != 0 ? errno : EIO; }

// The file a replacement must replace: the target of a symbolic link, else the path itself.
std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself. When realpath fails, the path is returned unchanged and the
    // rename will replace the link.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return path;
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    // An empty folder means the current directory. The fsync makes a rename in that folder
    // durable; its result is ignored.
    const Fd fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        fsync(fd.Get());
    }
}

}  // namespace

Fd OpenForReading(const std::string& path, int extraFlags) {
    return Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags));
}

long ReadFull(int fd, void* buffer, size_t size) {
    char* next = static_cast<char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = read(fd, next + filled, size - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    return static_cast<long>(filled);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write counts as an error, because retrying it could loop forever.
        if (written <= 0) {
            NoteWriteError();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
    return WriteAll(fd, std::string_view(static_cast<const char*>(bytes), size));
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
    const Fd fd = OpenForReading(path);
    if (!fd) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const long got = ReadFull(fd.Get(), buffer, sizeof buffer);
        // The limit is checked before appending. With limit 100, a 100-byte file passes (0+100,
        // then 100+0), but a 101-byte file fails on its first read.
        if (got < 0 || bytes.size() + static_cast<size_t>(got) > limit) {
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::optional<std::string> ReadHead(const std::string& path, size_t count, HeadSource source) {
    // O_NONBLOCK stops opening a fifo from waiting for a writer.
    const Fd fd = OpenForReading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        return std::nullopt;
    }
    struct stat info {};
    if (source == HeadSource::RegularFile &&
        (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        return std::nullopt;
    }
    std::string bytes(count, '\0');
    size_t filled = 0;
    while (filled < count) {
        const ssize_t n = read(fd.Get(), bytes.data() + filled, count - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An empty nonblocking fifo fails the read with EAGAIN, so what was read so far is
        // returned.
        if (n <= 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

int LastWriteError() { return tLastWriteError; }

void ClearLastWriteError() { tLastWriteError = 0; }

void RememberWriteError(int error) { tLastWriteError = error != 0 ? error : EIO; }

CheckedFile::CheckedFile(const std::string& path) {
    // "w+" truncates and allows reading back; "b" has no effect on POSIX; "e" asks for
    // close-on-exec (a glibc extension).
    file_ = std::fopen(path.c_str(), "w+be");
    if (file_ == nullptr) {
        NoteWriteError();
    }
}

CheckedFile::~CheckedFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void CheckedFile::Fail() {
    // Only the first failure records its errno, so a later flush or close error does not hide the
    // original cause.
    if (!failed_) {
        NoteWriteError();
    }
    failed_ = true;
}

size_t CheckedFile::Write(const void* bytes, size_t size) {
    if (file_ == nullptr || failed_) {
        return 0;
    }
    const size_t written = std::fwrite(bytes, 1, size, file_);
    if (written != size) {
        Fail();
    }
    return written;
}

size_t CheckedFile::Read(void* bytes, size_t size) {
    return file_ != nullptr ? std::fread(bytes, 1, size, file_) : 0;
}

bool CheckedFile::Seek(long long offset, int whence) {
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(offset), whence) != 0) {
        Fail();
        return false;
    }
    return true;
}

long long CheckedFile::Tell() { return file_ != nullptr ? ftello(file_) : -1; }

bool CheckedFile::Finish() {
    if (file_ == nullptr) {
        return false;
    }
    // file_ is cleared first, so the destructor will not close the stream again and a second
    // Finish returns false.
    std::FILE* file = std::exchange(file_, nullptr);
    // Clearing errno keeps a stale value from an earlier call from being blamed; a failure that
    // sets no errno is recorded as EIO.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
        Fail();
    }
    errno = 0;
    if (std::fclose(file) != 0) {
        Fail();
    }
    return !failed_;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    // The permissions 0666 are reduced by the process umask.
    Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) {
        NoteWriteError();
        return false;
    }
    if (!WriteAll(fd.Get(), bytes)) {
        return false;
    }
    errno = 0;
    if (!fd.Close()) {
        NoteWriteError();
        return false;
    }
    return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string target = ResolveTarget(path);
    // The name looks like "dir/name.4242-0.tmp". The process id and counter keep names distinct
    // across processes and threads, and placing it beside the target keeps the rename on one
    // filesystem.
    const std::string temp = target + "." + std::to_string(getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    // O_EXCL and O_NOFOLLOW refuse an existing file or symbolic link at the temporary name.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    Fd fd(open(temp.c_str(), kCreate, 0666));
    if (!fd && errno == EEXIST) {
        // Left behind by an earlier process of the same id that died mid-save.
        unlink(temp.c_str());
        fd.Reset(open(temp.c_str(), kCreate, 0666));
    }
    if (!fd) {
        return false;
    }
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Copies the permission bits, including setuid, setgid and sticky; a failure here is
        // ignored.
        fchmod(fd.Get(), old.st_mode & 07777);
    }
    bool ok = WriteAll(fd.Get(), bytes) && fsync(fd.Get()) == 0;
    // Close runs even after a failed write, and its own failure also fails the save.
    ok = fd.Close() && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Runs only after a successful rename, so the folder entry now names the new file.
    SyncFolderOf(target);
    return true;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    // Includes the modification time's nanoseconds, so a change within the same second is still
    // noticed.
    return path == other.path && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

FileIdentity IdentityFrom(const std::string& path, const struct stat& info) {
    return {path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(path, info);
}

}  // namespace tessaro
