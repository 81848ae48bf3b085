// Classic HFS volumes, read in process and never mounted.
//
// A volume is 512-byte sectors: the master directory block (MDB) at byte 1024 (mark 'BD')
// gives the allocation blocks (their size, and the sector where block 0 starts) and the first
// three extents of two B-trees of 512-byte nodes: the catalog (folders and files, keyed by
// parent folder id and name) and the extents overflow file (each fork's extents past its
// first three). Names are MacRoman. An HFS volume may wrap an HFS+ volume: its MDB then names
// the embedded volume's extent (see EmbeddedHfsPlus).
#include "containers/item_ref.h"
#include "containers/volume.h"
#include "platform/mac_text.h"

namespace tessaro::containers {
namespace {

constexpr size_t kMdbOffset = 1024;
constexpr size_t kMdbBytes = 162;
constexpr size_t kSectorBytes = 512;
constexpr uint8_t kFolderRecord = 1;
constexpr uint8_t kFileRecord = 2;
constexpr size_t kFileRecordBytes = 102;
constexpr size_t kFolderRecordBytes = 70;

std::vector<Extent> ExtentsAt(ByteView b, size_t at) {
    std::vector<Extent> record;
    for (size_t i = 0; i < 3; ++i) {
        record.push_back({Be16(b, at + i * 4), Be16(b, at + i * 4 + 2)});
    }
    return record;
}

// The MDB's geometry when it is plausible: a block size that is a non-zero multiple of 512,
// some blocks, and the first block after the MDB.
bool GeometryOf(ByteView mdb, Volume& volume, std::string* reason) {
    if (!Fits(mdb, 0, kMdbBytes) || Be16(mdb, 0) != kHfsMark) {
        *reason = "no HFS master directory block";
        return false;
    }
    volume.blocks = Be16(mdb, 18);
    volume.blockBytes = Be32(mdb, 20);
    volume.firstBlockAt = uint64_t{Be16(mdb, 28)} * kSectorBytes;
    if (volume.blockBytes == 0 || volume.blockBytes % kSectorBytes != 0) {
        *reason = "allocation block size " + std::to_string(volume.blockBytes) +
                  " is not a multiple of 512";
        return false;
    }
    if (volume.blocks == 0 || volume.firstBlockAt < kMdbOffset + kSectorBytes) {
        *reason = "master directory block out of shape";
        return false;
    }
    return true;
}

}  // namespace

bool HfsMdbAt(ByteView head) {
    Volume volume;
    std::string reason;
    return Fits(head, kMdbOffset, kMdbBytes) &&
           GeometryOf(head.subspan(kMdbOffset, kMdbBytes), volume, &reason);
}

std::optional<ByteRange> EmbeddedHfsPlus(ByteView mdb) {
    Volume volume;
    std::string reason;
    if (!GeometryOf(mdb, volume, &reason) || Be16(mdb, 124) != kHfsPlusMark ||
        Be16(mdb, 128) == 0) {
        return std::nullopt;
    }
    return ByteRange{volume.firstBlockAt + uint64_t{Be16(mdb, 126)} * volume.blockBytes,
                     uint64_t{Be16(mdb, 128)} * volume.blockBytes};
}

bool OpenHfsVolume(const ByteSource& disk, Volume& volume, std::string* reason) {
    Bytes mdb(kMdbBytes);
    if (disk.Size() < kMdbOffset + kMdbBytes || !disk.ReadAt(kMdbOffset, mdb, reason)) {
        *reason = "no HFS master directory block";
        return false;
    }
    volume.disk = &disk;
    volume.plus = false;
    if (!GeometryOf(mdb, volume, reason)) {
        return false;
    }
    const Fork extentsTree{Be32(mdb, 130), ExtentsAt(mdb, 134)};
    const Fork catalogTree{Be32(mdb, 146), ExtentsAt(mdb, 150)};
    const auto overflowRecord = [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
        if (keyBytes >= 7 && Fits(node, data, 12)) {
            volume.overflow[{node[key], Be32(node, key + 1), Be16(node, key + 5)}] =
                ExtentsAt(node, data);
        }
        return true;
    };
    if (!ReadTreeFiles(volume, extentsTree, catalogTree, overflowRecord, reason)) {
        return false;
    }
    struct Found {
        uint32_t parent;
        VolumeFile file;
    };
    std::vector<Found> found;
    Folders folders;
    WalkLeaves(volume, catalogTree, kCatalogFileId, "catalog",
               [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
                   if (keyBytes < 6 || !Fits(node, data, 2)) {
                       return true;
                   }
                   const uint32_t parent = Be32(node, key + 1);
                   const size_t nameBytes = std::min<size_t>(node[key + 5], keyBytes - 6);
                   const std::string name(reinterpret_cast<const char*>(node.data() + key + 6),
                                          nameBytes);
                   if (node[data] == kFolderRecord && Fits(node, data, kFolderRecordBytes)) {
                       folders[Be32(node, data + 6)] = FolderEntry{parent, MacRomanToUtf8(name)};
                   } else if (node[data] == kFileRecord && Fits(node, data, kFileRecordBytes)) {
                       if (found.size() >= kMaxHfsFilesPerVolume) {
                           volume.problems.push_back("more files than the limit of " +
                                                     std::to_string(kMaxHfsFilesPerVolume));
                           return false;
                       }
                       VolumeFile file;
                       file.macName = name;
                       file.type = FourCharCode(node, data + 4);
                       file.creator = FourCharCode(node, data + 8);
                       file.id = Be32(node, data + 20);
                       file.data = {Be32(node, data + 26), ExtentsAt(node, data + 74)};
                       file.resources = {Be32(node, data + 36), ExtentsAt(node, data + 86)};
                       found.push_back({parent, std::move(file)});
                   }
                   return true;
               });
    for (Found& entry : found) {
        entry.file.path = PathIn(folders, entry.parent, MacRomanToUtf8(entry.file.macName));
        volume.files.push_back(std::move(entry.file));
    }
    return true;
}

}  // namespace tessaro::containers
