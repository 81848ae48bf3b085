/*
 * Recognises where a PICT picture header sits in a file's first bytes, and writes a copy of a
 * headerless picture behind a zeroed 512-byte header. ReadPictLayout reads up to kLeadingBytes
 * from a regular file for DetectPictLayout. DetectPictLayout tries offset 512 before offset 0, so
 * data that matches at both counts as WithHeader.
 */
#include "engine/decode/pict_header.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/file_io.h"

namespace tessaro {
namespace {

// Offset of the version opcode within the picture: after picSize and picFrame.
constexpr size_t kVersionOffset = 10;
// 512 + 10 + 4 = 526 bytes, enough for a four-byte version-2 opcode after a file header.
constexpr size_t kLeadingBytes = kPictFileHeaderSize + kVersionOffset + 4;

// Signed big-endian: bytes 0xFF 0xFE give −2.
int16_t BigEndian16(std::string_view bytes, size_t at) {
    return static_cast<int16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                static_cast<unsigned char>(bytes[at + 1]));
}

// Whether a picture header (size, frame, version opcode) starts at `at`.
bool IsPictureAt(std::string_view bytes, size_t at) {
    // The length check only covers the two-byte version-1 opcode. A shorter view fails the
    // four-byte compare because substr clamps.
    if (bytes.size() < at + kVersionOffset + 2) {
        return false;
    }
    const int16_t top = BigEndian16(bytes, at + 2);
    const int16_t left = BigEndian16(bytes, at + 4);
    const int16_t bottom = BigEndian16(bytes, at + 6);
    const int16_t right = BigEndian16(bytes, at + 8);
    // The frame coordinates are signed, and an empty or inverted frame is rejected.
    if (bottom <= top || right <= left) {
        return false;
    }
    const std::string_view version = bytes.substr(at + kVersionOffset);
    if (version.substr(0, 2) == std::string_view("\x11\x01", 2)) {
        return true;
    }
    return version.substr(0, 4) == std::string_view("\x00\x11\x02\xFF", 4);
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
    const std::optional<std::string> head = ReadHead(path, kLeadingBytes, HeadSource::RegularFile);
    return head ? DetectPictLayout(*head) : PictLayout::NotPict;
}

bool WriteWithFileHeader(const std::string& source, const std::string& target) {
    const Fd in = OpenForReading(source);
    if (!in) {
        return false;
    }
    // O_EXCL fails if `target` already exists. Mode 0600 keeps the copy private to its owner.
    Fd out(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) {
        return false;
    }
    bool ok = WriteAll(out.Get(), std::string(kPictFileHeaderSize, '\0'));
    std::vector<char> buffer(1 << 16);
    // Copies in 64 KiB chunks until ReadFull returns 0. A negative count ends the loop as a
    // failure.
    while (ok) {
        const long n = ReadFull(in.Get(), buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        ok = n > 0 && WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n));
    }
    // A failed close also fails the write, and the partial target is removed.
    ok = out.Close() && ok;
    if (!ok) {
        std::remove(target.c_str());
    }
    return ok;
}

}  // namespace tessaro
