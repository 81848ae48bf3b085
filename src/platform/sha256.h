// SHA-256 digests of byte strings and files, for records that let a later run or another
// machine tell whether a file is the one it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

struct FileDigest {
    std::string sha256;  // 64 lower-case hexadecimal digits
    int64_t bytes = 0;   // the file's size as read
};

// The digest of a file, read in blocks (any size); nullopt when it cannot be opened or read.
std::optional<FileDigest> DigestFile(const std::string& path);

}  // namespace tessaro
