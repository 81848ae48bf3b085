// Reading a zip theme pack with libarchive: its entry list and single entries into memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tessaro {

// Entry name to unpacked size, for every entry of a zip archive whose size is above 0.
// Empty (and false from `ok`) when the file is not a readable zip.
struct PackListing {
    bool ok = false;
    std::map<std::string, int64_t> entries;
};

PackListing ListPack(const std::string& zipPath);

// At most `limit` bytes of the entry `name` (exact); nullopt when the archive or the entry
// cannot be read.
std::optional<std::string> ReadPackEntry(const std::string& zipPath, const std::string& name,
                                         size_t limit);

}  // namespace tessaro
