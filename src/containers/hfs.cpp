// Classic HFS volumes, read in process and never mounted, as raw images or inside a
// DiskCopy 4.2 image.
//
// A volume is 512-byte sectors: the master directory block (MDB) at byte 1024 (mark 'BD')
// gives the allocation blocks (their size, and the sector where block 0 starts) and the first
// three extents of two B-trees of 512-byte nodes: the catalog (folders and files, keyed by
// parent folder id and name) and the extents overflow file (each fork's extents past its
// first three). The leaves of a tree are walked by their forward links from the first leaf.
//
// A DiskCopy 4.2 image is an 84-byte header (a Pascal name, data and tag sizes, their
// checksums, the disk format, the mark 0x0100) and then the disk's sectors.
//
// Items: one per file that holds pictures, keyed by its path from the root folder in the
// archive member form ("Art/Animals/Cat"; a "/" in a Mac name is written ":" as Mac OS X
// does). A file whose resource fork holds 'PICT' resources is handed on as AppleSingle, the
// one-file form of a Mac file, so that its items ("#data", "#PICT/<id>/<name>") are those of
// any Mac file; any other file is its data fork, when that is a picture (Finder type 'PICT'
// or PICT bytes) or a container in scope.
#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>

#include "containers/item_ref.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr size_t kMdbOffset = 1024;
constexpr size_t kMdbBytes = 162;
constexpr uint16_t kHfsMark = 0x4244;  // 'BD'
constexpr size_t kSectorBytes = 512;
constexpr size_t kNodeBytes = 512;
constexpr size_t kNodeDescriptorBytes = 14;
constexpr int8_t kLeafNode = -1;
constexpr int8_t kHeaderNode = 1;
constexpr int8_t kIndexNode = 0;
constexpr uint32_t kRootFolderId = 2;
constexpr uint32_t kExtentsFileId = 3;
constexpr uint32_t kCatalogFileId = 4;
constexpr uint8_t kFolderRecord = 1;
constexpr uint8_t kFileRecord = 2;
constexpr size_t kFileRecordBytes = 102;
constexpr size_t kFolderRecordBytes = 70;
constexpr uint8_t kDataForkType = 0x00;
constexpr uint8_t kResourceForkType = 0xFF;

constexpr size_t kDiskCopyHeaderBytes = 84;
constexpr uint16_t kDiskCopyMark = 0x0100;
// The tag checksum leaves out the first tag bytes (those of sector 0), as DiskCopy wrote it.
constexpr size_t kDiskCopyUncheckedTagBytes = 12;

struct Extent {
    uint16_t start = 0;
    uint16_t count = 0;
};
using ExtentRecord = std::array<Extent, 3>;

ExtentRecord ExtentsAt(ByteView b, size_t at) {
    ExtentRecord record;
    for (size_t i = 0; i < 3; ++i) {
        record[i] = {Be16(b, at + i * 4), Be16(b, at + i * 4 + 2)};
    }
    return record;
}

struct Fork {
    uint32_t length = 0;  // logical length in bytes
    ExtentRecord first;
};

struct File {
    uint32_t parent = 0;
    std::string name;  // MacRoman
    std::string type;
    std::string creator;
    uint32_t id = 0;
    Fork data;
    Fork resources;
};

struct Folder {
    uint32_t parent = 0;
    std::string name;  // MacRoman
};

// Where the volume's sectors are: the whole input, or the data part of a DiskCopy image.
struct Disk {
    ByteView sectors;
    std::vector<std::string> problems;  // checksum mismatches, a cut-short image
};

bool DiskCopyHeader(ByteView b) {
    return Fits(b, 0, kDiskCopyHeaderBytes) && b[0] <= 63 && Be16(b, 82) == kDiskCopyMark &&
           (Be32(b, 64) % kSectorBytes) == 0 && Be32(b, 64) != 0;
}

uint32_t DiskCopyChecksum(ByteView bytes) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        sum += Be16(bytes, at);
        sum = sum >> 1 | sum << 31;
    }
    return sum;
}

Disk DiskOf(ByteView bytes, bool checkSums) {
    Disk disk{bytes, {}};
    if (!DiskCopyHeader(bytes) ||
        (Fits(bytes, kMdbOffset, 2) && Be16(bytes, kMdbOffset) == kHfsMark)) {
        return disk;
    }
    const ByteView rest = bytes.subspan(kDiskCopyHeaderBytes);
    const uint32_t dataSize = Be32(bytes, 64);
    const uint32_t tagSize = Be32(bytes, 68);
    disk.sectors = rest.first(std::min<size_t>(rest.size(), dataSize));
    if (rest.size() < dataSize) {
        disk.problems.push_back("DiskCopy image cut short");
        return disk;
    }
    if (!checkSums) {
        return disk;
    }
    if (DiskCopyChecksum(disk.sectors) != Be32(bytes, 72)) {
        disk.problems.push_back("DiskCopy data checksum mismatch");
    }
    const ByteView tags = rest.subspan(dataSize);
    if (tagSize != 0 && tags.size() >= tagSize && tagSize > kDiskCopyUncheckedTagBytes &&
        DiskCopyChecksum(tags.first(tagSize).subspan(kDiskCopyUncheckedTagBytes)) !=
            Be32(bytes, 76)) {
        disk.problems.push_back("DiskCopy tag checksum mismatch");
    }
    return disk;
}

// The MDB's geometry when it is plausible: a block size that is a non-zero multiple of 512,
// some blocks, and the first block after the MDB.
struct Geometry {
    uint32_t blockBytes = 0;
    uint32_t blocks = 0;
    uint64_t firstBlockAt = 0;
};

std::optional<Geometry> GeometryOf(ByteView sectors, std::string* reason) {
    if (!Fits(sectors, kMdbOffset, kMdbBytes) || Be16(sectors, kMdbOffset) != kHfsMark) {
        *reason = "no HFS master directory block";
        return std::nullopt;
    }
    const ByteView mdb = sectors.subspan(kMdbOffset, kMdbBytes);
    Geometry geometry;
    geometry.blocks = Be16(mdb, 18);
    geometry.blockBytes = Be32(mdb, 20);
    geometry.firstBlockAt = uint64_t{Be16(mdb, 28)} * kSectorBytes;
    if (geometry.blockBytes == 0 || geometry.blockBytes % kSectorBytes != 0) {
        *reason = "allocation block size " + std::to_string(geometry.blockBytes) +
                  " is not a multiple of 512";
        return std::nullopt;
    }
    if (geometry.blocks == 0 || geometry.firstBlockAt < kMdbOffset + kSectorBytes) {
        *reason = "master directory block out of shape";
        return std::nullopt;
    }
    return geometry;
}

// One volume taken apart: its geometry, the overflow extents and the catalog.
class Volume {
  public:
    std::vector<std::string> problems;
    std::vector<File> files;
    std::unordered_map<uint32_t, Folder> folders;

    // False with `reason` when not even the catalog can be found; a damaged catalog gives
    // the files read up to the damage and a problem.
    bool Open(ByteView sectors, std::string* reason) {
        const std::optional<Geometry> geometry = GeometryOf(sectors, reason);
        if (!geometry) {
            return false;
        }
        sectors_ = sectors;
        geometry_ = *geometry;
        const ByteView mdb = sectors.subspan(kMdbOffset, kMdbBytes);
        const Fork extentsFork{Be32(mdb, 130), ExtentsAt(mdb, 134)};
        const Fork catalogFork{Be32(mdb, 146), ExtentsAt(mdb, 150)};
        const std::optional<Bytes> extentsTree =
            ReadFork(extentsFork, kExtentsFileId, kDataForkType, UINT32_MAX, reason);
        if (!extentsTree) {
            *reason = "extents overflow file: " + *reason;
            return false;
        }
        WalkLeaves(*extentsTree, "extents overflow file",
                   [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
                       if (keyBytes >= 7 && Fits(node, data, 12)) {
                           overflow_[{node[key + 1], Be32(node, key + 2), Be16(node, key + 6)}] =
                               ExtentsAt(node, data);
                       }
                       return true;
                   });
        const std::optional<Bytes> catalog =
            ReadFork(catalogFork, kCatalogFileId, kDataForkType, UINT32_MAX, reason);
        if (!catalog) {
            *reason = "catalog: " + *reason;
            return false;
        }
        WalkLeaves(*catalog, "catalog",
                   [&](ByteView node, size_t key, size_t keyBytes, size_t data) {
                       return TakeRecord(node, key, keyBytes, data);
                   });
        return true;
    }

    // A fork's first `limit` bytes (all of them when shorter); nullopt with `reason` when its
    // extents leave the volume, run out or are too many.
    std::optional<Bytes> ReadFork(const Fork& fork, uint32_t fileId, uint8_t forkType,
                                  uint64_t limit, std::string* reason) const {
        const uint64_t wanted = std::min<uint64_t>(fork.length, limit);
        // Extents may overlap, so a fork's length is bounded here, not by the volume.
        const bool tree = fileId == kCatalogFileId || fileId == kExtentsFileId;
        if (wanted > (tree ? sectors_.size() : kMaxItemBytes)) {
            *reason = tree ? "larger than the volume" : "beyond the size limit";
            return std::nullopt;
        }
        Bytes out;
        ExtentRecord record = fork.first;
        uint32_t blocksSoFar = 0;
        size_t extents = 0;
        while (out.size() < wanted) {
            const uint32_t blocksBefore = blocksSoFar;
            for (const Extent& extent : record) {
                if (out.size() >= wanted) {
                    break;
                }
                if (extent.count == 0) {
                    break;
                }
                if (++extents > kMaxHfsExtentsPerFork) {
                    *reason = "more extents than the limit";
                    return std::nullopt;
                }
                const uint64_t at =
                    geometry_.firstBlockAt + uint64_t{extent.start} * geometry_.blockBytes;
                const uint64_t bytes = uint64_t{extent.count} * geometry_.blockBytes;
                if (uint32_t{extent.start} + extent.count > geometry_.blocks ||
                    !Fits(sectors_, at, std::min<uint64_t>(bytes, wanted - out.size()))) {
                    *reason = "extents past the end of the volume";
                    return std::nullopt;
                }
                const size_t take =
                    static_cast<size_t>(std::min<uint64_t>(bytes, wanted - out.size()));
                out.insert(out.end(), sectors_.begin() + static_cast<std::ptrdiff_t>(at),
                           sectors_.begin() + static_cast<std::ptrdiff_t>(at + take));
                blocksSoFar += extent.count;
            }
            if (out.size() >= wanted) {
                break;
            }
            // The overflow file is never itself fragmented past its first three extents.
            const auto next = fileId == kExtentsFileId
                                  ? overflow_.end()
                                  : overflow_.find({forkType, fileId, blocksSoFar & 0xFFFF});
            // A record that adds no block would be found again and again.
            if (next == overflow_.end() || blocksSoFar > 0xFFFF || blocksSoFar == blocksBefore) {
                *reason = "fork cut short: its extents end before its length";
                return std::nullopt;
            }
            record = next->second;
        }
        return out;
    }

    // "Art/Animals/Cat": the file's path from the root folder, names as UTF-8.
    std::string PathOf(const File& file) const {
        std::string path = NameOf(file.name);
        uint32_t parent = file.parent;
        for (int depth = 0; parent != kRootFolderId; ++depth) {
            const auto folder = folders.find(parent);
            if (folder == folders.end() || depth >= kMaxHfsFolderDepth) {
                return "(lost folder " + std::to_string(parent) + ")/" + path;
            }
            path = NameOf(folder->second.name) + "/" + path;
            parent = folder->second.parent;
        }
        return path;
    }

  private:
    using OverflowKey = std::tuple<uint8_t, uint32_t, uint32_t>;  // fork type, file, first block

    // A name as one part of a key: "/" written ":", and the names a path would drop kept.
    static std::string NameOf(std::string name) {
        std::replace(name.begin(), name.end(), '/', ':');
        if (name.empty() || name == "." || name == "..") {
            name.insert(0, "_");
        }
        return MacRomanToUtf8(name);
    }

    // Calls `take(node, key, keyBytes, data)` for each record of each leaf in order, from the
    // first leaf along the forward links, until `take` returns false. Stops with a problem at
    // a loop, a node out of the tree or a node that is no leaf.
    template <typename Take>
    void WalkLeaves(const Bytes& tree, const std::string& what, Take take) {
        auto problem = [&](std::string text) { problems.push_back(what + ": " + text); };
        if (tree.size() < kNodeBytes) {
            problem("no header node");
            return;
        }
        const ByteView header(tree.data(), kNodeBytes);
        if (static_cast<int8_t>(header[8]) != kHeaderNode) {
            problem("no header node");
            return;
        }
        const uint16_t depth = Be16(header, kNodeDescriptorBytes);
        const uint32_t root = Be32(header, kNodeDescriptorBytes + 2);
        uint32_t node = Be32(header, kNodeDescriptorBytes + 10);
        const uint16_t nodeBytes = Be16(header, kNodeDescriptorBytes + 18);
        if (nodeBytes != kNodeBytes) {
            problem("node size " + std::to_string(nodeBytes) + ", not 512");
            return;
        }
        if (depth > kMaxHfsTreeDepth) {
            problem("deeper than " + std::to_string(kMaxHfsTreeDepth) + " levels");
            return;
        }
        const uint64_t nodes = tree.size() / kNodeBytes;
        if (depth == 0 || root == 0) {
            return;  // an empty tree
        }
        if (node == 0) {
            // No first leaf recorded: go down the first branch from the root.
            node = root;
            for (int level = 0; level < kMaxHfsTreeDepth && node != 0 && node < nodes; ++level) {
                const ByteView n(tree.data() + node * kNodeBytes, kNodeBytes);
                if (static_cast<int8_t>(n[8]) != kIndexNode) {
                    break;
                }
                const size_t first = Be16(n, kNodeBytes - 2);
                if (first + 1 >= kNodeBytes - 2 || first + 1 + n[first] + 4 > kNodeBytes) {
                    node = 0;
                    break;
                }
                node = Be32(n, first + 1 + n[first]);
            }
        }
        std::vector<bool> seen(nodes, false);
        uint64_t visited = 0;
        while (node != 0) {
            if (node >= nodes) {
                problem("node " + std::to_string(node) + " beyond the end of the tree");
                return;
            }
            if (seen[node] || ++visited > kMaxHfsTreeNodes) {
                problem("leaf nodes linked in a loop");
                return;
            }
            seen[node] = true;
            const ByteView n(tree.data() + node * kNodeBytes, kNodeBytes);
            if (static_cast<int8_t>(n[8]) != kLeafNode) {
                problem("node " + std::to_string(node) + " is not a leaf");
                return;
            }
            const size_t records = Be16(n, 10);
            if (kNodeDescriptorBytes + records * 2 > kNodeBytes) {
                problem("node " + std::to_string(node) + " holds too many records");
                return;
            }
            for (size_t r = 0; r < records; ++r) {
                const size_t at = Be16(n, kNodeBytes - 2 * (r + 1));
                if (at < kNodeDescriptorBytes || at >= kNodeBytes - 2 * records ||
                    at + 1 + n[at] > kNodeBytes - 2 * records) {
                    problem("record " + std::to_string(r) + " of node " + std::to_string(node) +
                            " out of the node");
                    continue;
                }
                const size_t keyBytes = n[at];
                const size_t data = (at + 1 + keyBytes + 1) & ~size_t{1};
                if (!take(n, at, keyBytes, data)) {
                    return;
                }
            }
            node = Be32(n, 0);
        }
    }

    // Takes one catalog record: a folder or a file (threads are not needed).
    bool TakeRecord(ByteView node, size_t key, size_t keyBytes, size_t data) {
        if (keyBytes < 6 || !Fits(node, data, 2)) {
            return true;
        }
        const uint32_t parent = Be32(node, key + 2);
        const size_t nameBytes = std::min<size_t>(node[key + 6], keyBytes - 6);
        std::string name(reinterpret_cast<const char*>(node.data() + key + 7), nameBytes);
        if (node[data] == kFolderRecord && Fits(node, data, kFolderRecordBytes)) {
            folders[Be32(node, data + 6)] = Folder{parent, std::move(name)};
        } else if (node[data] == kFileRecord && Fits(node, data, kFileRecordBytes)) {
            if (files.size() >= kMaxHfsFilesPerVolume) {
                problems.push_back("more files than the limit of " +
                                   std::to_string(kMaxHfsFilesPerVolume));
                return false;
            }
            File file;
            file.parent = parent;
            file.name = std::move(name);
            file.type = FourCharCode(node, data + 4);
            file.creator = FourCharCode(node, data + 8);
            file.id = Be32(node, data + 20);
            file.data = {Be32(node, data + 26), ExtentsAt(node, data + 74)};
            file.resources = {Be32(node, data + 36), ExtentsAt(node, data + 86)};
            files.push_back(std::move(file));
        }
        return true;
    }

    ByteView sectors_;
    Geometry geometry_;
    std::map<OverflowKey, ExtentRecord> overflow_;
};

// What one file of the volume gives: nothing, a picture or container (its data fork), or a
// Mac file with 'PICT' resources (handed on as AppleSingle).
struct FileItem {
    Kind kind = Kind::Unknown;
    std::string problem;  // why a file that holds a picture cannot be read
    std::vector<std::string> notes;
};

// What `file` is, reading its data fork's head and its resource fork; with `bytes` set, the
// item's bytes too.
FileItem Examine(const Volume& volume, const File& file, Scope scope, Context& context,
                 Bytes* bytes) {
    FileItem item;
    std::string reason;
    std::optional<Bytes> resources;
    if (file.resources.length != 0) {
        // A listing reads every resource fork whole: charged to the container's budget, so
        // that forks whose extents overlap cannot make it read the volume many times over.
        if (bytes == nullptr && !context.Inflate(file.resources.length)) {
            item.notes.push_back("resource fork: bytes read beyond the limit");
            return item;
        }
        resources =
            volume.ReadFork(file.resources, file.id, kResourceForkType, UINT32_MAX, &reason);
        if (!resources) {
            item.notes.push_back("resource fork: " + reason);
        } else {
            Listing listing = ListResourceFork(*resources, context);
            if (listing.items.empty()) {
                resources.reset();
            }
        }
    }
    const uint64_t headBytes = bytes != nullptr ? UINT32_MAX : kSniffBytes;
    std::optional<Bytes> data;
    if (file.data.length != 0) {
        data = volume.ReadFork(file.data, file.id, kDataForkType, headBytes, &reason);
    }
    if (file.data.length != 0 && !data) {
        // The resources are still read when only the data fork is lost.
        if (file.type == "PICT" && !resources) {
            item.problem = "data fork: " + reason;
            return item;
        }
        item.notes.push_back("data fork: " + reason);
    }
    if (resources) {
        item.kind = Kind::AppleSingle;
        if (bytes != nullptr) {
            MacFile mac;
            mac.name = file.name;
            mac.type = file.type;
            mac.creator = file.creator;
            mac.data = data ? std::move(*data) : Bytes();
            mac.resources = std::move(*resources);
            *bytes = WriteAppleSingle(mac);
        }
        return item;
    }
    if (!data) {
        return item;
    }
    const ByteView head = ByteView(*data).first(std::min(data->size(), kSniffBytes));
    if (file.type == "PICT" || LooksLikePict(head)) {
        item.kind = Kind::Pict;
    } else {
        const Kind kind = SniffKind(head, file.data.length, MacRomanToUtf8(file.name));
        item.kind = KindInScope(kind, scope) ? kind : Kind::Unknown;
    }
    if (bytes != nullptr && item.kind != Kind::Unknown) {
        *bytes = std::move(*data);
    }
    return item;
}

}  // namespace

bool SniffHfs(ByteView head) {
    std::string reason;
    return GeometryOf(head, &reason).has_value() ||
           (DiskCopyHeader(head) &&
            GeometryOf(head.subspan(kDiskCopyHeaderBytes), &reason).has_value());
}

Listing ListHfs(ByteView bytes, Scope scope, Context& context) {
    Listing listing;
    Disk disk = DiskOf(bytes, true);
    listing.problems = std::move(disk.problems);
    Volume volume;
    std::string reason;
    if (!volume.Open(disk.sectors, &reason)) {
        listing.problems.push_back("HFS: " + reason);
        return listing;
    }
    for (const std::string& problem : volume.problems) {
        listing.problems.push_back("HFS " + problem);
    }
    for (const File& file : volume.files) {
        const FileItem found = Examine(volume, file, scope, context, nullptr);
        const std::string path = volume.PathOf(file);
        for (const std::string& note : found.notes) {
            listing.problems.push_back(path + ": " + note);
        }
        if (found.kind != Kind::Unknown || !found.problem.empty()) {
            listing.items.push_back({MemberKey(path), found.kind, found.problem, {}});
        }
    }
    return listing;
}

std::optional<ItemBytes> ReadHfsItem(ByteView bytes, const std::string& key, Scope scope,
                                     Context& context, std::string* reason,
                                     std::vector<std::string>* notes) {
    std::string why;
    Disk disk = DiskOf(bytes, notes != nullptr);
    if (notes != nullptr) {
        notes->insert(notes->end(), disk.problems.begin(), disk.problems.end());
    }
    Volume volume;
    if (!volume.Open(disk.sectors, &why)) {
        if (reason != nullptr) {
            *reason = "HFS: " + why;
        }
        return std::nullopt;
    }
    for (const File& file : volume.files) {
        if (MemberKey(volume.PathOf(file)) != key) {
            continue;
        }
        ItemBytes item;
        const FileItem found = Examine(volume, file, scope, context, &item.bytes);
        if (found.kind == Kind::Unknown) {
            if (reason != nullptr) {
                *reason = found.problem.empty() ? "holds no picture" : found.problem;
            }
            return std::nullopt;
        }
        item.kind = found.kind;
        return item;
    }
    if (reason != nullptr) {
        *reason = "no file " + key + " on the volume";
    }
    return std::nullopt;
}

}  // namespace tessaro::containers
