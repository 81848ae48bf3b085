#include "engine/decode/pict_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessaro {
namespace {

// Offset of the version opcode within the picture: after picSize and picFrame.
constexpr size_t kVersionOffset = 10;
constexpr size_t kLeadingBytes = kPictFileHeaderSize + kVersionOffset + 4;

int16_t BigEndian16(std::string_view bytes, size_t at) {
    return static_cast<int16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                static_cast<unsigned char>(bytes[at + 1]));
}

// Whether a picture header (size, frame, version opcode) starts at `at`.
bool IsPictureAt(std::string_view bytes, size_t at) {
    if (bytes.size() < at + kVersionOffset + 2) {
        return false;
    }
    const int16_t top = BigEndian16(bytes, at + 2);
    const int16_t left = BigEndian16(bytes, at + 4);
    const int16_t bottom = BigEndian16(bytes, at + 6);
    const int16_t right = BigEndian16(bytes, at + 8);
    if (bottom <= top || right <= left) {
        return false;
    }
    const std::string_view version = bytes.substr(at + kVersionOffset);
    if (version.substr(0, 2) == std::string_view("\x11\x01", 2)) {
        return true;
    }
    return version.substr(0, 4) == std::string_view("\x00\x11\x02\xFF", 4);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

PictLayout DetectPictLayout(std::string_view leadingBytes) {
    if (IsPictureAt(leadingBytes, kPictFileHeaderSize)) {
        return PictLayout::WithHeader;
    }
    if (IsPictureAt(leadingBytes, 0)) {
        return PictLayout::Headerless;
    }
    return PictLayout::NotPict;
}

PictLayout ReadPictLayout(const std::string& path) {
    // O_NONBLOCK keeps a fifo or device named like a picture from stalling the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return PictLayout::NotPict;
    }
    struct stat info {};
    std::string bytes(kLeadingBytes, '\0');
    size_t got = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    close(fd);
    bytes.resize(got);
    return DetectPictLayout(bytes);
}

bool WriteWithFileHeader(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    const std::vector<char> header(kPictFileHeaderSize, '\0');
    bool ok = WriteAll(out, header.data(), header.size());
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        ok = n > 0 && WriteAll(out, buffer.data(), static_cast<size_t>(n));
    }
    close(in);
    ok = close(out) == 0 && ok;
    if (!ok) {
        std::remove(target.c_str());
    }
    return ok;
}

}  // namespace tessaro
