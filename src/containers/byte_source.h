// Random access to bytes that need not be in memory: a disk image on disk, a partition of it,
// or the sectors a compressed disk image decompresses to. Volume readers see their disk
// through this, so that a CD image of 650 MB is read by the blocks it needs, never whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "containers/bytes.h"

namespace tessaro::containers {

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The number of bytes the source holds.
    virtual uint64_t Size() const = 0;

    // Fills `out` with the bytes at `offset`: all of them, or false with `reason` (a range past
    // the end, a read error, data that cannot be decompressed). Safe to call from one thread
    // at a time; a source is not shared between threads.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const = 0;
};

// `count` bytes at `offset` as a new buffer; nullopt with `reason` when they cannot be read.
// The caller bounds `count` first.
std::optional<Bytes> ReadBytes(const ByteSource& source, uint64_t offset, uint64_t count,
                               std::string* reason);

// Bytes already in memory; the view must outlive the source.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;

  private:
    ByteView bytes_;
};

// A file on disk, read with pread as asked; nothing of it is held.
class FileSource final : public ByteSource {
  public:
    // nullptr with `reason` when the file cannot be opened.
    static std::unique_ptr<FileSource> Open(const std::string& path, std::string* reason);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;

  private:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

// A range of another source (a partition of a disk, a volume after an image header). The
// base must outlive the slice; a range reaching past the base's end is cut to it.
class SliceSource final : public ByteSource {
  public:
    SliceSource(const ByteSource& base, uint64_t offset, uint64_t size);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;

  private:
    const ByteSource& base_;
    uint64_t offset_;
    uint64_t size_;
};

}  // namespace tessaro::containers
