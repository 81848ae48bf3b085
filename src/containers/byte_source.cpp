/*
 * Implements bounds-checked reads for memory, file and slice byte sources. Each ReadAt first runs
 * the shared InRange check, then copies, preads or forwards. ReadBytes checks the range against
 * Size(), allocates a buffer of that length, then fills it through the virtual ReadAt. A
 * SliceSource clamps its range once, when it is built, and shifts each read by its offset into its
 * base.
 */
#include "containers/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessaro::containers {
namespace {

bool InRange(uint64_t size, uint64_t offset, uint64_t count, std::string* reason) {
    // Subtracting instead of adding avoids wraparound: size 100, offset 90, count 20 fails because
    // 20 > 100 - 90.
    if (offset <= size && count <= size - offset) {
        return true;
    }
    if (reason != nullptr) {
        *reason = "a read of " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                  " lies past the end (" + std::to_string(size) + " bytes)";
    }
    return false;
}

}  // namespace

std::optional<Bytes> ReadBytes(const ByteSource& source, uint64_t offset, uint64_t count,
                               std::string* reason) {
    // Checking before allocating keeps a count larger than the source from reserving that much
    // memory.
    if (!InRange(source.Size(), offset, count, reason)) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<size_t>(count));
    if (!source.ReadAt(offset, bytes, reason)) {
        return std::nullopt;
    }
    return bytes;
}

bool MemorySource::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
    if (!InRange(bytes_.size(), offset, out.size(), reason)) {
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (reason != nullptr) {
            *reason = fd < 0 ? std::strerror(errno) : "not a regular file";
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    // The size is taken once at open, so a file that shrinks later shows up as pread returning 0.
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<uint64_t>(info.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

bool FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
    if (!InRange(size_, offset, out.size(), reason)) {
        return false;
    }
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop resumes at `done`, and retries when a
    // signal interrupts it.
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (reason != nullptr) {
                *reason = got < 0 ? std::strerror(errno) : "the file became shorter";
            }
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// With base size 100: offset 120 becomes 100 and size 0, while offset 80 with size 50 keeps size
// 20.
SliceSource::SliceSource(const ByteSource& base, uint64_t offset, uint64_t size)
    : base_(base),
      offset_(std::min(offset, base.Size())),
      size_(std::min(size, base.Size() - std::min(offset, base.Size()))) {}

bool SliceSource::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
    return InRange(size_, offset, out.size(), reason) &&
           base_.ReadAt(offset_ + offset, out, reason);
}

}  // namespace tessaro::containers
