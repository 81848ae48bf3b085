// HFS+ and HFSX volumes, read in process and never mounted.
//
// The volume header at byte 1024 (mark 'H+' or 'HX') gives the allocation block size (block 0
// starts at the volume's first byte) and the fork records of the extents overflow file and the
// catalog: a length and eight extents of 32-bit block numbers each. The B-trees have their own
// node size (in their header node) and two-byte key lengths. Catalog keys are the parent folder
// id and a UTF-16 name; names are kept as stored (HFS+ stores them decomposed), turned into
// UTF-8 without changing their normalisation. A hard link is a file of type 'hlnk' and creator
// 'hfs+' whose BSD "special" field is the number of the file "iNode<n>" in the hidden folder
// "\0\0\0\0HFS+ Private Data" at the root, which holds the forks.
#include <unordered_map>

#include "containers/item_ref.h"
#include "containers/volume.h"
#include "platform/mac_text.h"

namespace tessaro::containers {
namespace {

constexpr size_t kHeaderOffset = 1024;
constexpr size_t kHeaderBytes = 512;
constexpr uint16_t kFolderRecord = 1;
constexpr uint16_t kFileRecord = 2;
constexpr size_t kFolderRecordBytes = 88;
constexpr size_t kFileRecordBytes = 248;
constexpr size_t kExtentsPerRecord = 8;
constexpr size_t kExtentKeyBytes = 10;
constexpr char kPrivateFolderName[] = "\0\0\0\0HFS+ Private Data";

// A fork data record (length, clump size, total blocks, eight extents) at `at`.
Fork ForkAt(ByteView b, size_t at) {
    Fork fork;
    fork.length = uint64_t{Be32(b, at)} << 32 | Be32(b, at + 4);
    for (size_t i = 0; i < kExtentsPerRecord; ++i) {
        fork.first.push_back({Be32(b, at + 16 + i * 8), Be32(b, at + 20 + i * 8)});
    }
    return fork;
}

std::vector<Extent> ExtentsAt(ByteView b, size_t at) {
    std::vector<Extent> record;
    for (size_t i = 0; i < kExtentsPerRecord; ++i) {
        record.push_back({Be32(b, at + i * 8), Be32(b, at + 4 + i * 8)});
    }
    return record;
}

// `units` big-endian UTF-16 code units at `at` as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(ByteView b, size_t at, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t code = Be16(b, at + 2 * i);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
            const uint32_t low = Be16(b, at + 2 * i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
    }
    return out;
}

bool GeometryOf(ByteView header, Volume& volume, std::string* reason) {
    const uint16_t mark = Be16(header, 0);
    if (mark != kHfsPlusMark && mark != kHfsxMark) {
        *reason = "no HFS+ volume header";
        return false;
    }
    volume.blockBytes = Be32(header, 40);
    volume.blocks = Be32(header, 44);
    volume.firstBlockAt = 0;
    if (volume.blockBytes < 512 || (volume.blockBytes & (volume.blockBytes - 1)) != 0) {
        *reason = "allocation block size " + std::to_string(volume.blockBytes) +
                  " is not a power of two from 512";
        return false;
    }
    if (volume.blocks == 0) {
        *reason = "volume header out of shape";
        return false;
    }
    return true;
}

}  // namespace

bool HfsPlusHeaderAt(ByteView head) {
    Volume volume;
    std::string reason;
    return Fits(head, kHeaderOffset, 48) &&
           GeometryOf(head.subspan(kHeaderOffset, 48), volume, &reason);
}

bool OpenHfsPlusVolume(const ByteSource& disk, Volume& volume, std::string* reason) {
    Bytes header(kHeaderBytes);
    if (disk.Size() < kHeaderOffset + kHeaderBytes || !disk.ReadAt(kHeaderOffset, header, reason)) {
        *reason = "no HFS+ volume header";
        return false;
    }
    volume.disk = &disk;
    volume.plus = true;
    if (!GeometryOf(header, volume, reason)) {
        return false;
    }
    const Fork extentsTree = ForkAt(header, 192);
    const Fork catalogTree = ForkAt(header, 272);
    const auto overflowRecord = [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
        if (keyBytes >= kExtentKeyBytes && Fits(node, data, kExtentsPerRecord * 8)) {
            volume.overflow[{node[key], Be32(node, key + 2), Be32(node, key + 6)}] =
                ExtentsAt(node, data);
        }
        return true;
    };
    if (!ReadTreeFiles(volume, extentsTree, catalogTree, overflowRecord, reason)) {
        return false;
    }
    struct Found {
        uint32_t parent;
        uint32_t link;  // the BSD "special" field: a hard link's inode number
        VolumeFile file;
    };
    std::vector<Found> found;
    Folders folders;
    WalkLeaves(volume, catalogTree, kCatalogFileId, "catalog",
               [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
                   if (keyBytes < 6 || !Fits(node, data, 2)) {
                       return true;
                   }
                   const uint32_t parent = Be32(node, key);
                   const size_t units = std::min<size_t>(Be16(node, key + 4), (keyBytes - 6) / 2);
                   std::string name = Utf16ToUtf8(node, key + 6, units);
                   const uint16_t type = Be16(node, data);
                   if (type == kFolderRecord && Fits(node, data, kFolderRecordBytes)) {
                       folders[Be32(node, data + 8)] = FolderEntry{parent, std::move(name)};
                   } else if (type == kFileRecord && Fits(node, data, kFileRecordBytes)) {
                       if (found.size() >= kMaxHfsFilesPerVolume) {
                           volume.problems.push_back("more files than the limit of " +
                                                     std::to_string(kMaxHfsFilesPerVolume));
                           return false;
                       }
                       VolumeFile file;
                       file.macName = name;
                       file.type = FourCharCode(node, data + 48);
                       file.creator = FourCharCode(node, data + 52);
                       file.id = Be32(node, data + 8);
                       file.data = ForkAt(node, data + 88);
                       file.resources = ForkAt(node, data + 168);
                       found.push_back({parent, Be32(node, data + 44), std::move(file)});
                   }
                   return true;
               });
    // The hidden folder of hard links' files, and its files by name.
    uint32_t hidden = 0;
    const std::string hiddenName(kPrivateFolderName, sizeof kPrivateFolderName - 1);
    for (const auto& [id, folder] : folders) {
        if (folder.parent == kRootFolderId && folder.name == hiddenName) {
            hidden = id;
        }
    }
    std::unordered_map<std::string, size_t> inodes;
    for (size_t i = 0; hidden != 0 && i < found.size(); ++i) {
        if (found[i].parent == hidden) {
            inodes.emplace(found[i].file.macName, i);
        }
    }
    for (Found& entry : found) {
        if (hidden != 0 && entry.parent == hidden) {
            continue;  // reached through its links
        }
        if (entry.file.type == "hlnk" && entry.file.creator == "hfs+") {
            const auto target = inodes.find("iNode" + std::to_string(entry.link));
            if (target == inodes.end()) {
                volume.problems.push_back("hard link " +
                                          PathIn(folders, entry.parent, entry.file.macName) +
                                          " to a missing file");
                continue;
            }
            const VolumeFile& inode = found[target->second].file;
            entry.file.type = inode.type;
            entry.file.creator = inode.creator;
            entry.file.id = inode.id;
            entry.file.data = inode.data;
            entry.file.resources = inode.resources;
        }
        entry.file.path = PathIn(folders, entry.parent, entry.file.macName);
        volume.files.push_back(std::move(entry.file));
    }
    return true;
}

}  // namespace tessaro::containers
