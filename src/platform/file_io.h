// Reading and writing whole files through POSIX calls: interrupted calls are retried, partial
// writes continued, and a replaced file is never seen half written.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace tessaro {

// A file as it is on disk: its path, device and inode, size and modification time. A cache
// that finds the same identity later takes the file for unchanged.
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const;
};
// The identity of `path` from its `stat` record.
FileIdentity IdentityFrom(const std::string& path, const struct stat& info);
// The identity of `path` as it is now; nullopt when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Opens `path` read-only (close-on-exec) with `extraFlags` added; empty on failure.
Fd OpenForReading(const std::string& path, int extraFlags = 0);

// Reads into `buffer` until it is full or the file ends; the count read, or -1 on an error.
// Interrupted calls are retried.
long ReadFull(int fd, void* buffer, size_t size);

// Writes every byte, continuing after partial writes and retrying interrupted calls; false
// on the first real error.
bool WriteAll(int fd, std::string_view bytes);
bool WriteAll(int fd, const void* bytes, size_t size);

// The whole file; empty when it cannot be opened or read, or holds more than `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit);

// Which files ReadHead reads.
enum class HeadSource {
    Any,          // whatever the path names (a fifo gives what is there without waiting)
    RegularFile,  // only a regular file; anything else reads as empty
};
// The first `count` bytes of a file (fewer when it is shorter; a read error keeps what was
// read before it); empty when it cannot be opened or is not of `source`'s kind. Opened without
// blocking and never as a controlling terminal, so that a fifo or a device named like a picture
// cannot stall the caller.
std::optional<std::string> ReadHead(const std::string& path, size_t count,
                                    HeadSource source = HeadSource::Any);

// The error number (errno) of the most recent failed write, flush or close made through this
// file on the calling thread; 0 when none failed. Lets a caller say why a save failed ("disk
// full", "file size limit") after a library that reports only success or failure.
int LastWriteError();
// Forgets the remembered error of the calling thread.
void ClearLastWriteError();
// Remembers `error` (an errno value) as the calling thread's last write error, for writers
// that do their own output.
void RememberWriteError(int error);

// A file written through stdio that remembers every failure: a short or failed write, a failed
// seek, flush or close. Libraries that write through a FILE* and ignore the results of fwrite
// and fclose are given Stream() and judged afterwards by Finish().
class CheckedFile {
  public:
    // Opens `path` for writing (and reading back), truncating it; see Valid().
    explicit CheckedFile(const std::string& path);
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool Valid() const { return file_ != nullptr; }
    std::FILE* Stream() const { return file_; }
    // Writes `size` bytes; the count written (less than `size` after a failure).
    size_t Write(const void* bytes, size_t size);
    size_t Read(void* bytes, size_t size);
    bool Seek(long long offset, int whence);
    long long Tell();
    // Flushes and closes the file; true only when it was opened and every write, seek, the
    // flush and the close succeeded. Without it the destructor closes the file unchecked.
    bool Finish();

  private:
    void Fail();
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// Creates or truncates `path` and writes `bytes` to it; false when any step fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Replaces the file at `path` (the target, when `path` is a symbolic link) by one holding
// `bytes`: written and flushed under a temporary name beside it, given the old file's
// permissions, then renamed over it and the folder flushed. On failure the old file is
// untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tessaro
