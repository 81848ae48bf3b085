/*
 * Builds a StuffIt archive in memory: each file becomes a 112-byte header followed by its resource
 * fork and then its data fork, and consecutive files of one folder sit between a folder-start and
 * a folder-end header. Header lays out the method and name, the caller fills the other fields, and
 * Sealed writes the CRC-16 of the first 110 bytes last, so every field must be set before sealing.
 * The 22-byte archive header is built after the body, since it needs the count of top-level
 * entries and the total length.
 */
#include "stuffit_writer.h"

#include <cstdint>

namespace tessaro::test {
namespace {

// Every entry header, whether file or folder marker, has this fixed size; its last two bytes (110
// and 111) hold its own CRC.
constexpr size_t kHeaderBytes = 112;
// Folder markers are written as the method in bytes 0 and 1, where files carry method 0.
constexpr uint8_t kFolderStart = 32;
constexpr uint8_t kFolderEnd = 33;

// The CRC-16 of StuffIt (reflected polynomial 0xA001, initial value 0).
uint16_t Crc16(const std::string& bytes) {
    uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // `>>` binds tighter than `^`, so this is `(crc >> 1) ^ 0xA001` when the bit shifted
            // out was 1.
            crc = static_cast<uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

// Big-endian, low 16 bits only: 0x1234 becomes the bytes 0x12, 0x34.
void Put16(std::string& out, size_t at, uint32_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

void Put32(std::string& out, size_t at, uint32_t value) {
    Put16(out, at, value >> 16);
    Put16(out, at + 2, value & 0xFFFF);
}

std::string Header(uint8_t method, const std::string& name) {
    std::string header(kHeaderBytes, '\0');
    header[0] = static_cast<char>(method);
    header[1] = static_cast<char>(method);
    // One length byte, then the name from byte 3 on.
    header[2] = static_cast<char>(name.size());
    header.replace(3, name.size(), name);
    return header;
}

// Works on a copy and must come after every other field is written, or the stored CRC no longer
// matches.
std::string Sealed(std::string header) {
    Put16(header, 110, Crc16(header.substr(0, 110)));
    return header;
}

}  // namespace

std::string StuffIt(const std::vector<StuffItFile>& files) {
    std::string body;
    std::string folder;
    // Each folder counts once, at its start entry, and each file outside a folder counts once.
    uint32_t topLevel = 0;
    for (const StuffItFile& entry : files) {
        // Only consecutive entries are grouped, so a folder name that comes back after another one
        // gets a second start and end pair.
        if (entry.folder != folder) {
            if (!folder.empty()) {
                body += Sealed(Header(kFolderEnd, folder));
            }
            if (!entry.folder.empty()) {
                body += Sealed(Header(kFolderStart, entry.folder));
                ++topLevel;
            }
            folder = entry.folder;
        }
        topLevel += folder.empty() ? 1 : 0;
        const MacFileParts& file = entry.file;
        std::string header = Header(0, file.name);
        header.replace(66, 4, file.type);
        header.replace(70, 4, file.creator);
        const auto rsrc = static_cast<uint32_t>(file.resources.size());
        const auto data = static_cast<uint32_t>(file.data.size());
        // Both length pairs hold the same values, because the forks are stored unchanged.
        Put32(header, 84, rsrc);
        Put32(header, 88, data);
        Put32(header, 92, rsrc);
        Put32(header, 96, data);
        Put16(header, 100, Crc16(file.resources));
        Put16(header, 102, Crc16(file.data));
        body += Sealed(header) + file.resources + file.data;
    }
    if (!folder.empty()) {
        body += Sealed(Header(kFolderEnd, folder));
    }
    std::string archive(22, '\0');
    archive.replace(0, 4, "SIT!");
    Put16(archive, 4, topLevel);
    Put32(archive, 6, static_cast<uint32_t>(22 + body.size()));
    archive.replace(10, 4, "rLau");
    archive[14] = 1;
    return archive + body;
}

}  // namespace tessaro::test
