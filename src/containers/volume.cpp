/*
 * Reads HFS and HFS+ volume structures from a ByteSource. It maps a fork's logical bytes onto
 * allocation blocks through its catalog extents and the overflow map, reads those bytes, walks
 * B-tree leaf chains record by record, builds folder paths and decides what item a file yields.
 * ForkExtents gathers and bounds-checks a fork's extents, and ReadForkAt then reads them at any
 * offset; ReadFork and WalkLeaves both go through that pair. ReadTreeFiles fills
 * `volume.overflow`, which ForkExtents consults for every fork except the extents file's own, so
 * it runs before catalog forks are mapped. Damage that leaves the rest readable goes to
 * `volume.problems`; other failures come back through `reason`.
 */
#include "containers/volume.h"

#include <algorithm>

#include "containers/item_ref.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

// Node layout used below: a node starts with a 14-byte descriptor. Its first four bytes link to
// the next node, byte 8 is the node kind (compared as signed) and bytes 10–11 count its records.
// The record offset table fills the node's last bytes, two per record, with record 0 last.
constexpr size_t kNodeDescriptorBytes = 14;
constexpr size_t kHfsNodeBytes = 512;
constexpr size_t kLargestNodeBytes = 32768;
constexpr int8_t kLeafNode = -1;
constexpr int8_t kHeaderNode = 1;
constexpr int8_t kIndexNode = 0;

bool IsTree(uint32_t fileId) { return fileId == kCatalogFileId || fileId == kExtentsFileId; }

// Where a record of a node starts and ends, from its key length: the key after the length,
// the key's length, the data after the key (HFS pads the key to an even length).
struct RecordAt {
    size_t key = 0;
    size_t keyBytes = 0;
    size_t data = 0;
};

// Refuses a record whose length field or key would pass `end`, the start of the node's offset
// table. On HFS the data offset rounds up to even, counting the length byte. At 14 with a 6-byte
// key, the key spans 15–20 and data starts at (14 + 1 + 6 + 1) & ~1 = 22. With a 7-byte key, the
// key spans 15–21 and data also starts at 22.
std::optional<RecordAt> RecordOf(ByteView node, size_t at, size_t end, bool plus) {
    if (plus) {
        if (at + 2 > end || at + 2 + Be16(node, at) > end) {
            return std::nullopt;
        }
        const size_t keyBytes = Be16(node, at);
        return RecordAt{at + 2, keyBytes, at + 2 + keyBytes};
    }
    if (at + 1 > end || at + 1 + node[at] > end) {
        return std::nullopt;
    }
    const size_t keyBytes = node[at];
    return RecordAt{at + 1, keyBytes, (at + 1 + keyBytes + 1) & ~size_t{1}};
}

}  // namespace

// Takes extents record by record: first the catalog's, then each overflow record keyed by fork
// type, file id and the block count reached so far. A zero-count extent ends a record early, and
// no extent is added once `wanted` is covered. With 4096-byte blocks and a 10000-byte fork, {start
// 10, count 2} covers 8192 and {start 20, count 1} brings it to 12288. Only 1808 bytes of that
// second extent must then lie on the disk.
std::optional<std::vector<Extent>> ForkExtents(const Volume& volume, const Fork& fork,
                                               uint32_t fileId, uint8_t forkType, uint64_t upTo,
                                               std::string* reason) {
    const uint64_t wanted = std::min(fork.length, upTo);
    std::vector<Extent> extents;
    const std::vector<Extent>* record = &fork.first;
    uint64_t covered = 0;
    uint64_t blocksSoFar = 0;
    while (covered < wanted) {
        const uint64_t blocksBefore = blocksSoFar;
        for (const Extent& extent : *record) {
            if (covered >= wanted || extent.count == 0) {
                break;
            }
            if (extents.size() >= kMaxHfsExtentsPerFork) {
                *reason = "more extents than the limit";
                return std::nullopt;
            }
            // The part of the extent the fork needs must lie on the disk too, so that a fork
            // claiming blocks a cut-off image lacks is refused before its bytes are allocated.
            const uint64_t needed = std::min(extent.count * volume.blockBytes, wanted - covered);
            const uint64_t at = volume.firstBlockAt + extent.start * volume.blockBytes;
            // Each subtraction is made only after the value was checked against the same bound, so
            // start + count and at + needed are never formed.
            if (extent.start > volume.blocks || extent.count > volume.blocks - extent.start ||
                at > volume.disk->Size() || needed > volume.disk->Size() - at) {
                *reason = "extents past the end of the volume";
                return std::nullopt;
            }
            extents.push_back(extent);
            covered += extent.count * volume.blockBytes;
            blocksSoFar += extent.count;
        }
        if (covered >= wanted) {
            break;
        }
        // The overflow file is never itself fragmented past the extents of its record.
        const auto next =
            fileId == kExtentsFileId
                ? volume.overflow.end()
                : volume.overflow.find(
                      {forkType, fileId, volume.plus ? blocksSoFar : blocksSoFar & 0xFFFF});
        // A record that adds no block would be found again and again.
        if (next == volume.overflow.end() || (!volume.plus && blocksSoFar > 0xFFFF) ||
            blocksSoFar == blocksBefore) {
            *reason = "fork cut short: its extents end before its length";
            return std::nullopt;
        }
        record = &next->second;
    }
    return extents;
}

// Walks the extents in fork order, keeping each one's fork offset, and copies from each extent
// that holds the next wanted byte, so one read may span several extents. With 512-byte blocks and
// extents of 2 and 3 blocks, offset 1500 for 600 bytes skips the first (0–1023). It then reads
// from 476 bytes into the second, taking min(1536 − 476, 600) = 600. The fork's length is not
// consulted; `out` bounds the read.
bool ReadForkAt(const Volume& volume, const std::vector<Extent>& extents, uint64_t offset,
                std::span<uint8_t> out, std::string* reason) {
    size_t done = 0;
    uint64_t extentAt = 0;  // the fork offset of the current extent
    for (const Extent& extent : extents) {
        if (done == out.size()) {
            break;
        }
        const uint64_t bytes = extent.count * volume.blockBytes;
        const uint64_t want = offset + done;
        if (want < extentAt + bytes) {
            const uint64_t into = want - extentAt;
            const uint64_t take = std::min<uint64_t>(bytes - into, out.size() - done);
            const uint64_t at = volume.firstBlockAt + extent.start * volume.blockBytes + into;
            // ForkExtents checks only the part of each extent the fork needed, so a read further
            // into an extent is checked against the disk again here.
            if (at > volume.disk->Size() || take > volume.disk->Size() - at) {
                *reason = "extents past the end of the volume";
                return false;
            }
            if (!volume.disk->ReadAt(at, out.subspan(done, static_cast<size_t>(take)), reason)) {
                return false;
            }
            done += static_cast<size_t>(take);
        }
        extentAt += bytes;
    }
    if (done < out.size()) {
        *reason = "fork cut short: its extents end before its length";
        return false;
    }
    return true;
}

std::optional<Bytes> ReadFork(const Volume& volume, const Fork& fork, uint32_t fileId,
                              uint8_t forkType, uint64_t limit, std::string* reason) {
    const uint64_t wanted = std::min(fork.length, limit);
    // Extents may overlap, so a fork's length is bounded here, not by the volume.
    const bool tree = IsTree(fileId);
    if (wanted > (tree ? volume.disk->Size() : kMaxItemBytes)) {
        *reason = tree ? "larger than the volume" : "beyond the size limit";
        return std::nullopt;
    }
    const auto extents = ForkExtents(volume, fork, fileId, forkType, wanted, reason);
    if (!extents) {
        return std::nullopt;
    }
    Bytes out(static_cast<size_t>(wanted));
    if (!ReadForkAt(volume, *extents, 0, out, reason)) {
        return std::nullopt;
    }
    return out;
}

// Checks the header node (node 0) before reading any other. It reads depth, root, first leaf and
// node size from the header record after the descriptor, at +0, +2, +10 and +18. Only node 0's
// first 512 bytes are read, enough for those fields at any node size. A record whose offset falls
// outside its node is reported and skipped, and the rest of that node is still walked.
void WalkLeaves(Volume& volume, const Fork& tree, uint32_t fileId, const std::string& what,
                const TakeRecord& take) {
    auto problem = [&](std::string text) { volume.problems.push_back(what + ": " + text); };
    std::string reason;
    if (tree.length > volume.disk->Size()) {
        problem("larger than the volume");
        return;
    }
    const auto extents = ForkExtents(volume, tree, fileId, kDataForkType, tree.length, &reason);
    if (!extents) {
        problem(reason);
        return;
    }
    Bytes header(kHfsNodeBytes);
    if (tree.length < kHfsNodeBytes || !ReadForkAt(volume, *extents, 0, header, &reason) ||
        static_cast<int8_t>(header[8]) != kHeaderNode) {
        problem("no header node");
        return;
    }
    const uint16_t depth = Be16(header, kNodeDescriptorBytes);
    const uint32_t root = Be32(header, kNodeDescriptorBytes + 2);
    uint32_t node = Be32(header, kNodeDescriptorBytes + 10);
    const size_t nodeBytes = Be16(header, kNodeDescriptorBytes + 18);
    if (!volume.plus && nodeBytes != kHfsNodeBytes) {
        problem("node size " + std::to_string(nodeBytes) + ", not 512");
        return;
    }
    if (volume.plus && (nodeBytes < kHfsNodeBytes || nodeBytes > kLargestNodeBytes ||
                        (nodeBytes & (nodeBytes - 1)) != 0)) {
        problem("node size " + std::to_string(nodeBytes) + ", not a power of two from 512");
        return;
    }
    if (depth > kMaxHfsTreeDepth) {
        problem("deeper than " + std::to_string(kMaxHfsTreeDepth) + " levels");
        return;
    }
    const uint64_t nodes = tree.length / nodeBytes;
    if (depth == 0 || root == 0) {
        return;  // an empty tree
    }
    Bytes buffer(nodeBytes);
    auto read = [&](uint32_t number) {
        return ReadForkAt(volume, *extents, uint64_t{number} * nodeBytes, buffer, &reason);
    };
    if (node == 0) {
        // No first leaf recorded: go down the first branch from the root.
        node = root;
        // The descent ends at the first node that is not an index node, normally the leftmost
        // leaf, which the loop below walks. A failed read also breaks out and is reported there.
        // The child's number is the four bytes right after record 0's key. A malformed first
        // record sets node to 0, which ends the walk with no leaves and no problem.
        for (int level = 0; level < kMaxHfsTreeDepth && node != 0 && node < nodes; ++level) {
            if (!read(node) || static_cast<int8_t>(buffer[8]) != kIndexNode) {
                break;
            }
            const auto first =
                RecordOf(buffer, Be16(buffer, nodeBytes - 2), nodeBytes - 2, volume.plus);
            if (!first || first->key + first->keyBytes + 4 > nodeBytes) {
                node = 0;
                break;
            }
            node = Be32(buffer, first->key + first->keyBytes);
        }
    }
    // One flag per node: reaching a node twice means the forward links loop, and `visited` also
    // caps how many leaves are read.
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
        if (!read(node)) {
            problem("node " + std::to_string(node) + ": " + reason);
            return;
        }
        const ByteView n(buffer);
        if (static_cast<int8_t>(n[8]) != kLeafNode) {
            problem("node " + std::to_string(node) + " is not a leaf");
            return;
        }
        const size_t records = Be16(n, 10);
        if (kNodeDescriptorBytes + records * 2 > nodeBytes) {
            problem("node " + std::to_string(node) + " holds too many records");
            return;
        }
        // With 512-byte nodes and 3 records, the offsets sit at 510, 508 and 506, so `end` is 506.
        // Each record must then start at or after the descriptor and before 506. The check above
        // keeps `end` at 14 or more.
        const size_t end = nodeBytes - 2 * records;
        for (size_t r = 0; r < records; ++r) {
            const size_t at = Be16(n, nodeBytes - 2 * (r + 1));
            const auto record = at < kNodeDescriptorBytes || at >= end
                                    ? std::nullopt
                                    : RecordOf(n, at, end, volume.plus);
            if (!record) {
                problem("record " + std::to_string(r) + " of node " + std::to_string(node) +
                        " out of the node");
                continue;
            }
            if (!take(n, record->key, record->keyBytes, record->data)) {
                return;
            }
        }
        node = Be32(n, 0);
    }
}

// "a/b" becomes "a:b", "" becomes "_" and ".." becomes "_..". Only these three exact names get the
// prefix.
std::string KeyPartOf(std::string name) {
    std::replace(name.begin(), name.end(), '/', ':');
    if (name.empty() || name == "." || name == "..") {
        name.insert(0, "_");
    }
    return name;
}

// Prefixes each ancestor's key part until the root folder, whose own name is left out. With
// folders {20: parent 2, "Art"}, a file "Cat" in folder 20 gives "Art/Cat". The depth limit also
// stops a loop of parents, keeping the path gathered so far behind the lost-folder part.
std::string PathIn(const Folders& folders, uint32_t parent, const std::string& name) {
    std::string path = KeyPartOf(name);
    for (int depth = 0; parent != kRootFolderId; ++depth) {
        const auto folder = folders.find(parent);
        if (folder == folders.end() || depth >= kMaxHfsFolderDepth) {
            return "(lost folder " + std::to_string(parent) + ")/" + path;
        }
        path = KeyPartOf(folder->second.name) + "/" + path;
        parent = folder->second.parent;
    }
    return path;
}

// Lists when `bytes` is null, reading only the first kSniffBytes of the data fork; when `bytes` is
// set, it reads the whole item into it. A readable resource fork in which ListResourceFork finds
// any item makes the file AppleSingle, whatever its data fork holds. Otherwise the data fork's
// head decides.
Kind ExamineFile(const Volume& volume, const VolumeFile& file, Scope scope, Context& context,
                 Bytes* bytes, std::string* problem, std::vector<std::string>* notes) {
    std::string reason;
    std::optional<Bytes> resources;
    if (file.resources.length != 0) {
        // A listing reads every resource fork whole: charged to the container's budget, so
        // that forks whose extents overlap cannot make it read the volume many times over.
        if (bytes == nullptr && !context.Inflate(file.resources.length)) {
            notes->push_back("resource fork: bytes read beyond the limit");
            return Kind::Unknown;
        }
        resources =
            ReadFork(volume, file.resources, file.id, kResourceForkType, UINT64_MAX, &reason);
        if (!resources) {
            notes->push_back("resource fork: " + reason);
        } else if (ListResourceFork(*resources, context).items.empty()) {
            resources.reset();
        }
    }
    const uint64_t headBytes = bytes != nullptr ? UINT64_MAX : kSniffBytes;
    std::optional<Bytes> data;
    if (file.data.length != 0) {
        data = ReadFork(volume, file.data, file.id, kDataForkType, headBytes, &reason);
        if (!data) {
            // The resources are still read when only the data fork is lost.
            if (file.type == "PICT" && !resources) {
                *problem = "data fork: " + reason;
                return Kind::Unknown;
            }
            notes->push_back("data fork: " + reason);
        }
    }
    if (resources) {
        if (bytes != nullptr) {
            MacFile mac;
            mac.name = file.macName;
            mac.type = file.type;
            mac.creator = file.creator;
            mac.data = data ? std::move(*data) : Bytes();
            mac.resources = std::move(*resources);
            *bytes = WriteAppleSingle(mac);
        }
        return Kind::AppleSingle;
    }
    if (!data) {
        return Kind::Unknown;
    }
    // Sniffing sees at most kSniffBytes even when the whole fork was read, but SniffKind gets the
    // fork's full length and the last part of the path as the name.
    const ByteView head = ByteView(*data).first(std::min(data->size(), kSniffBytes));
    const size_t slash = file.path.rfind('/');
    const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    Kind kind = Kind::Pict;
    if (file.type != "PICT" && !LooksLikePict(head)) {
        kind = SniffKind(head, file.data.length, name);
        kind = KindInScope(kind, scope) ? kind : Kind::Unknown;
    }
    if (bytes != nullptr && kind != Kind::Unknown) {
        *bytes = std::move(*data);
    }
    return kind;
}

namespace {

// Whether the B-tree file `tree` (`id` kExtentsFileId or kCatalogFileId, named `what` in
// reasons) lies on the volume.
bool TreeFileMaps(const Volume& volume, const Fork& tree, uint32_t id, const char* what,
                  std::string* reason) {
    if (tree.length > volume.disk->Size()) {
        *reason = std::string(what) + ": larger than the volume";
        return false;
    }
    if (!ForkExtents(volume, tree, id, kDataForkType, tree.length, reason)) {
        *reason = std::string(what) + ": " + *reason;
        return false;
    }
    return true;
}

}  // namespace

// The overflow walk fills `volume.overflow`, which the catalog's extents may need. Damage met
// while walking its leaves goes to `volume.problems` and does not make this return false.
bool ReadTreeFiles(Volume& volume, const Fork& extentsTree, const Fork& catalogTree,
                   const TakeRecord& takeOverflow, std::string* reason) {
    if (!TreeFileMaps(volume, extentsTree, kExtentsFileId, "extents overflow file", reason)) {
        return false;
    }
    WalkLeaves(volume, extentsTree, kExtentsFileId, "extents overflow file", takeOverflow);
    return TreeFileMaps(volume, catalogTree, kCatalogFileId, "catalog", reason);
}

}  // namespace tessaro::containers
