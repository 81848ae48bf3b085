/*
 * Builds byte images of Mac disks for tests: an HFS+ or HFSX volume, optionally inside an HFS
 * wrapper, an Apple partition map around given partition images, and raw 2352-byte CD sectors made
 * from 2048-byte ones. HfsPlusVolume first lays out the file forks block by block, then gathers
 * catalog and extent-overflow records, sorts them by key and hands each set to BuildTree, which
 * packs them into leaf and index nodes behind a header node. The two trees and then the allocation
 * bitmap are placed after the forks. Everything is copied into one zeroed image before the volume
 * header and its alternate are written. Every multi-byte field is big-endian.
 */
#include "disk_writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

namespace tessaro::test {
namespace {

using Units = std::u16string;  // UTF-16 code units of a name

// Put16 and Put32 overwrite bytes at an offset that must already exist, while Add16 and Add32
// append; Put16 keeps only the low 16 bits of `v`.
void Put16(std::string& out, size_t at, uint32_t v) {
    out[at] = static_cast<char>(v >> 8 & 0xFF);
    out[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, size_t at, uint32_t v) {
    Put16(out, at, v >> 16);
    Put16(out, at + 2, v & 0xFFFF);
}
void Add16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void Add32(std::string& out, uint32_t v) {
    Add16(out, v >> 16);
    Add16(out, v & 0xFFFF);
}

// Each byte becomes one UTF-16 unit with no character-set decoding, so only ASCII and NUL names
// come out right.
Units UnitsOf(const std::string& name) {
    Units units;
    for (unsigned char c : name) {
        units += static_cast<char16_t>(c);  // the tests' names are ASCII (and NUL)
    }
    return units;
}

// HFS+ name order: case folded, NUL last; HFSX: binary.
int CompareNames(const Units& a, const Units& b, bool binary) {
    // Case-folded order lowercases A to Z and ranks NUL above every other unit, so the private
    // folder's name, which starts with NUL, sorts after "Zeta" here but before it under binary
    // order.
    auto fold = [binary](char16_t c) -> uint32_t {
        if (binary) {
            return c;
        }
        if (c == 0) {
            return 0xFFFF;
        }
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    };
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
        }
    }
    // With an equal common prefix the shorter name comes first: "ab" sorts before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct Extent {
    uint32_t start = 0;
    uint32_t count = 0;
};

struct ForkLayout {
    uint64_t length = 0;
    std::vector<Extent> extents;
};

// A fork data record: length, clump size, total blocks and its first eight extents.
std::string ForkRecord(const ForkLayout& fork) {
    std::string out;
    Add32(out, static_cast<uint32_t>(fork.length >> 32));
    Add32(out, static_cast<uint32_t>(fork.length));
    // The clump size is left zero.
    Add32(out, 0);
    // The total block count sums every extent, including those past the eighth that only the
    // overflow file records, so it covers the whole fork.
    uint32_t blocks = 0;
    for (const Extent& e : fork.extents) {
        blocks += e.count;
    }
    Add32(out, blocks);
    // Always eight slots, unused ones zero, which makes the record exactly 80 bytes to fit the
    // fork slots of FileRecord and of the volume header.
    for (size_t i = 0; i < 8; ++i) {
        const Extent e = i < fork.extents.size() ? fork.extents[i] : Extent{};
        Add32(out, e.start);
        Add32(out, e.count);
    }
    return out;
}

// The key length is left out because pack prepends it when the record is written into a node.
struct Record {
    std::string key;  // without its length
    std::string data;
};

// `nodes` is rounded up to whole allocation blocks, so totalNodes can exceed the nodes actually
// used; the extra nodes stay zero and count as free.
struct Tree {
    std::string nodes;  // every node, the header node first
    uint32_t totalNodes = 0;
};

// A B-tree of `records` (sorted) in nodes of `nodeBytes`: the header node, the leaves, then
// the index levels up to one root. Keys of index records are the full keys (variable length).
Tree BuildTree(const std::vector<Record>& records, uint32_t nodeBytes, uint16_t maxKeyBytes,
               uint8_t compareType, uint32_t blockBytes) {
    // `kind` is -1 for leaves, 0 for index nodes; `firstKey` becomes the key of this node's
    // pointer record one level up.
    struct Node {
        int8_t kind;
        uint8_t height;
        std::vector<std::string> records;
        std::string firstKey;
    };
    std::vector<Node> nodes(1);  // node 0: header
    // Packs items into consecutive new nodes, in the given order, opening a node whenever the next
    // record and its 2-byte offset slot would not fit, and returns the new nodes' indexes.
    auto pack = [&](const std::vector<std::pair<std::string, std::string>>& items, int8_t kind,
                    uint8_t height) {
        std::vector<size_t> made;
        size_t used = nodeBytes;  // forces a first node
        for (const auto& [key, body] : items) {
            std::string record;
            Add16(record, static_cast<uint32_t>(key.size()));
            record += key + body;
            // Example with 512-byte nodes: a fresh node counts 16 bytes used, a 40-byte record
            // plus its offset brings it to 58, and a record that would push the total past 512
            // starts the next node.
            if (used + record.size() + 2 > nodeBytes) {
                nodes.push_back({kind, height, {}, key});
                made.push_back(nodes.size() - 1);
                used = 14 + 2;  // descriptor and the free-space offset
            }
            nodes.back().records.push_back(record);
            used += record.size() + 2;
        }
        return made;
    };
    std::vector<std::pair<std::string, std::string>> items;
    for (const Record& r : records) {
        items.emplace_back(r.key, r.data);
    }
    // Leaves are made first, so they occupy indexes 1 up in key order and leaves.front() and
    // leaves.back() are the first and last leaf.
    std::vector<size_t> level = pack(items, -1, 1);
    const std::vector<size_t> leaves = level;
    uint8_t height = 1;
    // Each pass makes one index level of pointers to the level below, until a single node, the
    // root, remains; with no records the leaf level is empty and no pass runs.
    while (level.size() > 1) {
        std::vector<std::pair<std::string, std::string>> pointers;
        for (size_t n : level) {
            std::string child;
            Add32(child, static_cast<uint32_t>(n));
            pointers.emplace_back(nodes[n].firstKey, child);
        }
        level = pack(pointers, 0, ++height);
    }
    const uint32_t used = static_cast<uint32_t>(nodes.size());
    // Example: 3 nodes of 512 bytes in 4096-byte blocks give 1536 bytes, rounded to 4096, so
    // totalNodes is 8 and 5 are free.
    const uint32_t bytes = (used * nodeBytes + blockBytes - 1) / blockBytes * blockBytes;
    Tree tree;
    tree.totalNodes = bytes / nodeBytes;
    tree.nodes.assign(bytes, '\0');
    for (size_t n = 1; n < nodes.size(); ++n) {
        std::string node(nodeBytes, '\0');
        const Node& from = nodes[n];
        // Siblings of one level are linked in order.
        size_t first = n;
        // Every level was packed as one contiguous run with its own height, so scanning for equal
        // heights finds exactly the node's level.
        while (first > 1 && nodes[first - 1].height == from.height) {
            --first;
        }
        size_t last = n;
        while (last + 1 < nodes.size() && nodes[last + 1].height == from.height) {
            ++last;
        }
        // A link of 0 ends the chain, because node 0 is the header and never a sibling.
        Put32(node, 0, n < last ? static_cast<uint32_t>(n + 1) : 0);
        Put32(node, 4, n > first ? static_cast<uint32_t>(n - 1) : 0);
        node[8] = static_cast<char>(from.kind);
        node[9] = static_cast<char>(from.height);
        Put16(node, 10, static_cast<uint32_t>(from.records.size()));
        // Records are written from just after the 14-byte descriptor, and their offsets fill the
        // table growing back from the node's end, record 0 in the last two bytes.
        size_t at = 14;
        for (size_t r = 0; r < from.records.size(); ++r) {
            Put16(node, nodeBytes - 2 * (r + 1), static_cast<uint32_t>(at));
            node.replace(at, from.records[r].size(), from.records[r]);
            at += from.records[r].size();
        }
        // The slot after the last record offset holds the start of free space.
        Put16(node, nodeBytes - 2 * (from.records.size() + 1), static_cast<uint32_t>(at));
        tree.nodes.replace(n * nodeBytes, nodeBytes, node);
    }
    // The header node: descriptor, header record, user data record, map record.
    std::string header(nodeBytes, '\0');
    header[8] = 1;
    Put16(header, 10, 3);
    const bool empty = records.empty();
    // An empty tree gets depth, root and first and last leaf all zero.
    Put16(header, 14, empty ? 0 : height);
    // After the loop `level` holds only the root.
    Put32(header, 16, empty ? 0 : static_cast<uint32_t>(level.front()));
    Put32(header, 20, static_cast<uint32_t>(records.size()));
    Put32(header, 24, empty ? 0 : static_cast<uint32_t>(leaves.front()));
    Put32(header, 28, empty ? 0 : static_cast<uint32_t>(leaves.back()));
    Put16(header, 32, nodeBytes);
    Put16(header, 34, maxKeyBytes);
    Put32(header, 36, tree.totalNodes);
    Put32(header, 40, tree.totalNodes - used);
    Put32(header, 46, blockBytes);
    header[51] = static_cast<char>(compareType);
    Put32(header, 52, 0x6);  // big keys, variable index keys
    // The map record marks each used node with one bit, most significant first: with 3 nodes its
    // first byte is 0xE0.
    for (uint32_t n = 0; n < used; ++n) {
        header[248 + n / 8] = static_cast<char>(header[248 + n / 8] | 0x80 >> (n % 8));
    }
    // Offsets of the header record (14 to 119), the 128-byte user data record (120 to 247), the
    // map record from 248 up to the offset table, and free space at nodeBytes - 8.
    Put16(header, nodeBytes - 2, 14);
    Put16(header, nodeBytes - 4, 120);
    Put16(header, nodeBytes - 6, 248);
    Put16(header, nodeBytes - 8, nodeBytes - 8);
    tree.nodes.replace(0, nodeBytes, header);
    return tree;
}

// The catalog key is the parent id and the length-prefixed UTF-16 name.
std::string CatalogKey(uint32_t parent, const Units& name) {
    std::string key;
    Add32(key, parent);
    Add16(key, static_cast<uint32_t>(name.size()));
    for (char16_t c : name) {
        Add16(key, c);
    }
    return key;
}

// Type 3 is a folder thread and 4 a file thread; each is keyed by the item's own id with an empty
// name and points back to its parent and name.
std::string Thread(uint16_t type, uint32_t parent, const Units& name) {
    std::string out;
    Add16(out, type);
    Add16(out, 0);
    Add32(out, parent);
    Add16(out, static_cast<uint32_t>(name.size()));
    for (char16_t c : name) {
        Add16(out, c);
    }
    return out;
}

// Record type 1 with valence and folder id; the BSD mode is a directory with 0755, and all dates
// stay zero.
std::string FolderRecord(uint32_t id, uint32_t valence) {
    std::string out(88, '\0');
    Put16(out, 0, 1);
    Put32(out, 4, valence);
    Put32(out, 8, id);
    Put16(out, 32 + 10, 040755);
    return out;
}

// `special` is the BSD special field: the link count for an inode file and the inode number for a
// link file. Type and creator are space-padded or cut to four bytes.
std::string FileRecord(uint32_t id, const std::string& type, const std::string& creator,
                       uint32_t special, const ForkLayout& data, const ForkLayout& resources) {
    std::string out(248, '\0');
    Put16(out, 0, 2);
    Put16(out, 2, 0x0002);  // a thread record exists
    Put32(out, 8, id);
    Put16(out, 32 + 10, 0100644);
    Put32(out, 44, special);
    out.replace(48, 4, (type + "    ").substr(0, 4));
    out.replace(52, 4, (creator + "    ").substr(0, 4));
    out.replace(88, 80, ForkRecord(data));
    out.replace(168, 80, ForkRecord(resources));
    return out;
}

// Pairs each input file with where its two forks were placed, so forks are laid out before catalog
// records refer to them.
struct Placed {
    const HfsPlusFile* file = nullptr;
    ForkLayout data;
    ForkLayout resources;
};

}  // namespace

std::string HfsPlusVolume(const std::vector<HfsPlusFile>& files, const HfsPlusOptions& options) {
    const uint32_t blockBytes = options.blockBytes;
    const bool binary = options.hfsx;
    // Catalog ids below 16 are not handed out; the root folder takes 2 with parent 1 just below.
    uint32_t nextId = 16;

    // Folders by path, each with its id, parent and name; "" is the root.
    struct FolderInfo {
        uint32_t id;
        uint32_t parent;
        std::string name;
        uint32_t valence = 0;
    };
    std::map<std::string, FolderInfo> folders;
    folders[""] = {2, 1, options.name};
    // Creates any missing folder for each prefix ending in a slash and returns the folder holding
    // the leaf: "a/b/c" makes "a" under the root and "a/b" under "a", and returns "a/b".
    // References into the std::map stay valid through later insertions.
    auto folderOf = [&](const std::string& path) -> FolderInfo& {
        std::string parent;
        size_t start = 0;
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos;
             start = slash + 1) {
            const std::string here = path.substr(0, slash);
            if (!folders.count(here)) {
                folders[here] = {nextId++, folders[parent].id, path.substr(start, slash - start)};
                ++folders[parent].valence;
            }
            parent = here;
        }
        return folders[parent];
    };
    auto leafName = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };

    // Data blocks after the volume header, each fork contiguous, or single blocks with a gap
    // between when fragmented.
    // Block 0 on holds the boot blocks and the volume header at 1024; the alternate header
    // sits 1024 bytes before the end.
    const uint32_t headBlocks = (1024 + 512 + blockBytes - 1) / blockBytes;
    // With 512-byte blocks the head takes 3 blocks and the tail 2; with 4096-byte blocks, one
    // each.
    const uint32_t tailBlocks = (1024 + blockBytes - 1) / blockBytes;
    uint32_t nextBlock = headBlocks;
    // Example: a fragmented 3-block fork at nextBlock 5 gets extents {5,1}, {7,1}, {9,1} and
    // leaves nextBlock at 11; an empty fork gets length 0 and no extents.
    auto place = [&](const std::string& bytes, bool fragmented) {
        ForkLayout fork;
        fork.length = bytes.size();
        const uint32_t blocks = static_cast<uint32_t>((bytes.size() + blockBytes - 1) / blockBytes);
        if (blocks == 0) {
            return fork;
        }
        if (fragmented) {
            for (uint32_t b = 0; b < blocks; ++b) {
                fork.extents.push_back({nextBlock, 1});
                nextBlock += 2;
            }
        } else {
            fork.extents.push_back({nextBlock, blocks});
            nextBlock += blocks;
        }
        return fork;
    };
    std::vector<Placed> placed;
    for (const HfsPlusFile& file : files) {
        // Forks go out in input order, data fork before resource fork, and resource forks always
        // stay contiguous.
        placed.push_back({&file, place(file.data, file.fragmented), place(file.resources, false)});
    }

    struct Keyed {
        uint32_t parent;
        Units name;
        std::string data;
    };
    std::vector<Keyed> catalog;
    std::vector<Keyed> overflow;  // parent: file id; name: {fork type, start block}
    // The private folder's name starts with four NULs, which sort after any other name under
    // case-folded order.
    const std::string hiddenName = std::string(4, '\0') + "HFS+ Private Data";
    uint32_t inodeNumber = 100;
    uint32_t fileCount = 0;
    auto addFile = [&](uint32_t parent, const std::string& name, uint32_t special,
                       const ForkLayout& data, const ForkLayout& resources, const std::string& type,
                       const std::string& creator) {
        // Each file gets a record keyed by its parent and name and a thread keyed by its new id.
        const uint32_t id = nextId++;
        catalog.push_back(
            {parent, UnitsOf(name), FileRecord(id, type, creator, special, data, resources)});
        catalog.push_back({id, {}, Thread(4, parent, UnitsOf(name))});
        ++fileCount;
        // Extents past the eighth go to the overflow file, eight to a record.
        uint32_t blocksSoFar = 0;
        for (size_t i = 0; i < data.extents.size(); ++i) {
            // Extents 8 to 15 make one record keyed by the blocks before them, and so on; a
            // fragmented 20-block fork yields records at start blocks 8 and 16, the second padded
            // with four empty extents.
            if (i >= 8 && i % 8 == 0) {
                std::string record;
                for (size_t j = i; j < i + 8; ++j) {
                    const Extent e = j < data.extents.size() ? data.extents[j] : Extent{};
                    Add32(record, e.start);
                    Add32(record, e.count);
                }
                // The name field carries a zero fork type and the start block split into two
                // units, so the later tuple sort orders by file, then start block.
                overflow.push_back({id,
                                    Units{char16_t(0), char16_t(blocksSoFar >> 16),
                                          char16_t(blocksSoFar & 0xFFFF)},
                                    record});
            }
            blocksSoFar += data.extents[i].count;
        }
    };
    for (const Placed& p : placed) {
        const HfsPlusFile& file = *p.file;
        // A file without links is stored in place under its folder.
        if (file.links.empty()) {
            FolderInfo& folder = folderOf(file.path);
            ++folder.valence;
            addFile(folder.id, leafName(file.path), 0, p.data, p.resources, file.type,
                    file.creator);
            continue;
        }
        // A linked file's forks live in an "iNode" file inside the private folder, created under
        // the root on first use.
        FolderInfo& hidden = folderOf(hiddenName + "/x");
        const uint32_t number = inodeNumber++;
        ++hidden.valence;
        addFile(hidden.id, "iNode" + std::to_string(number),
                static_cast<uint32_t>(file.links.size() + 1), p.data, p.resources, file.type,
                file.creator);
        // The file's own path comes first, then each link; every path gets a forkless
        // "hlnk"/"hfs+" file whose special field names the inode.
        std::vector<std::string> paths = file.links;
        paths.insert(paths.begin(), file.path);
        for (const std::string& path : paths) {
            FolderInfo& folder = folderOf(path);
            ++folder.valence;
            addFile(folder.id, leafName(path), number, {}, {}, "hlnk", "hfs+");
        }
    }
    // Every folder, the root included, adds its record keyed by parent and name and its thread
    // keyed by its own id; the root's record has parent 1 and the volume name.
    for (const auto& [path, folder] : folders) {
        catalog.push_back(
            {folder.parent, UnitsOf(folder.name), FolderRecord(folder.id, folder.valence)});
        catalog.push_back({folder.id, {}, Thread(3, folder.parent, UnitsOf(folder.name))});
    }
    // Threads have empty names, so each sorts ahead of the entries whose parent is that id.
    std::sort(catalog.begin(), catalog.end(), [binary](const Keyed& a, const Keyed& b) {
        if (a.parent != b.parent) {
            return a.parent < b.parent;
        }
        return CompareNames(a.name, b.name, binary) < 0;
    });
    std::vector<Record> catalogRecords;
    for (const Keyed& k : catalog) {
        catalogRecords.push_back({CatalogKey(k.parent, k.name), k.data});
    }
    // Extent keys: fork type, pad, file id, start block; ordered by file, fork, block.
    std::sort(overflow.begin(), overflow.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.parent, a.name) < std::tie(b.parent, b.name);
    });
    std::vector<Record> extentRecords;
    for (const Keyed& k : overflow) {
        // The key holds a zero data-fork type, a pad byte, the file id and the start block.
        std::string key;
        key += '\0';
        key += '\0';
        Add32(key, k.parent);
        Add32(key, uint32_t{k.name[1]} << 16 | k.name[2]);
        extentRecords.push_back({key, k.data});
    }
    // Maximum key lengths: 10 for an extent key, and 516 for a catalog key, 6 bytes plus 255
    // two-byte units.
    const Tree extentsTree = BuildTree(extentRecords, options.nodeBytes, 10, 0, blockBytes);
    const Tree catalogTree =
        BuildTree(catalogRecords, options.nodeBytes, 516, binary ? 0xBC : 0xCF, blockBytes);

    auto placeTree = [&](const Tree& tree) {
        ForkLayout fork;
        fork.length = tree.nodes.size();
        // BuildTree rounds the nodes to whole blocks, so this division is exact.
        const uint32_t blocks = static_cast<uint32_t>(tree.nodes.size() / blockBytes);
        fork.extents.push_back({nextBlock, blocks});
        nextBlock += blocks;
        return fork;
    };
    const ForkLayout extentsFork = placeTree(extentsTree);
    const ForkLayout catalogFork = placeTree(catalogTree);
    // The allocation bitmap, sized for the blocks including itself and the last block (the
    // alternate volume header).
    uint32_t bitmapBlocks = 1;
    uint32_t totalBlocks = 0;
    uint64_t minimumBlocks = (options.minimumBytes + blockBytes - 1) / blockBytes;
    // Repeats until the bitmap covers a total that includes itself. Example: 512-byte blocks and 8
    // MiB minimum give 16384 blocks, 2048 bitmap bytes and 5 bitmap blocks; the recomputed total
    // is still 16384, so the loop stops.
    for (;;) {
        totalBlocks = std::max<uint32_t>(nextBlock + bitmapBlocks + tailBlocks,
                                         static_cast<uint32_t>(minimumBlocks));
        // This is one block more than the whole blocks in totalBlocks / 8 bytes, so it is always
        // at least 1.
        const uint32_t needed = (totalBlocks / 8 + blockBytes) / blockBytes;
        if (needed <= bitmapBlocks) {
            break;
        }
        bitmapBlocks = needed;
    }
    ForkLayout bitmapFork;
    bitmapFork.length = uint64_t{bitmapBlocks} * blockBytes;
    bitmapFork.extents.push_back({nextBlock, bitmapBlocks});
    const uint32_t usedBlocks = nextBlock + bitmapBlocks;

    std::string image(uint64_t{totalBlocks} * blockBytes, '\0');
    // Copies `bytes` extent by extent; a partial last block keeps its zero tail, and a fork with
    // no extents writes nothing.
    auto write = [&](const ForkLayout& fork, const std::string& bytes) {
        size_t done = 0;
        for (const Extent& e : fork.extents) {
            const size_t take = std::min<size_t>(bytes.size() - done, size_t{e.count} * blockBytes);
            image.replace(size_t{e.start} * blockBytes, take, bytes.substr(done, take));
            done += take;
        }
    };
    for (const Placed& p : placed) {
        write(p.data, p.file->data);
        write(p.resources, p.file->resources);
    }
    write(extentsFork, extentsTree.nodes);
    write(catalogFork, catalogTree.nodes);
    std::string bitmap(bitmapFork.length, '\0');
    for (uint32_t b = 0; b < totalBlocks; ++b) {
        // Blocks below usedBlocks, including gaps between fragmented extents, and the tail blocks
        // are marked allocated.
        if (b < usedBlocks || b >= totalBlocks - tailBlocks) {
            bitmap[b / 8] = static_cast<char>(bitmap[b / 8] | 0x80 >> (b % 8));
        }
    }
    write(bitmapFork, bitmap);

    std::string header(512, '\0');
    header.replace(0, 2, binary ? "HX" : "H+");
    Put16(header, 2, binary ? 5 : 4);
    Put32(header, 4, 0x100);  // cleanly unmounted
    header.replace(8, 4, "10.0");
    Put32(header, 32, fileCount);
    // The root is left out of the folder count, and fileCount includes inode and link files.
    Put32(header, 36, static_cast<uint32_t>(folders.size() - 1));
    Put32(header, 40, blockBytes);
    Put32(header, 44, totalBlocks);
    // Free blocks are those between the bitmap and the tail, so total = used + free + tail.
    Put32(header, 48, totalBlocks - usedBlocks - tailBlocks);
    Put32(header, 52, usedBlocks);
    Put32(header, 56, blockBytes);
    Put32(header, 60, blockBytes);
    Put32(header, 64, nextId);
    header.replace(112, 80, ForkRecord(bitmapFork));
    header.replace(192, 80, ForkRecord(extentsFork));
    header.replace(272, 80, ForkRecord(catalogFork));
    image.replace(1024, 512, header);
    // The same 512 bytes go at 1024 and at 1024 before the end, for the primary and alternate
    // header.
    image.replace(image.size() - 1024, 512, header);
    if (!options.wrapped) {
        return image;
    }
    // The wrapper: an HFS master directory block whose allocation blocks (of the HFS+
    // volume's size) start at sector 8, the embedded volume from block 0.
    std::string wrapper(4096, '\0');
    std::string mdb(162, '\0');
    mdb.replace(0, 2, "BD");
    Put16(mdb, 18, static_cast<uint32_t>(totalBlocks + 2));
    Put32(mdb, 20, blockBytes);
    // Allocation blocks start at sector 8, byte 4096, exactly where the wrapper's prefix ends, so
    // the embedded volume begins at wrapper block 0.
    Put16(mdb, 28, 8);
    mdb[36] = static_cast<char>(options.name.size());
    mdb.replace(37, options.name.size(), options.name);
    mdb.replace(124, 2, "H+");
    Put16(mdb, 126, 0);
    Put16(mdb, 128, totalBlocks);
    wrapper.replace(1024, 162, mdb);
    // One zero block follows the embedded volume.
    return wrapper + image + std::string(blockBytes, '\0');
}

std::string ApplePartitionMap(const std::vector<Partition>& partitions, uint32_t blockBytes) {
    // The map counts itself as one entry.
    const uint32_t entries = static_cast<uint32_t>(partitions.size() + 1);
    const uint32_t firstBlock = 64;
    // Blocks 0 to 63 are reserved for the driver descriptor and the map, and partitions follow
    // from block 64.
    std::string disk(size_t{firstBlock} * blockBytes, '\0');
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const Partition& p : partitions) {
        // Example with 512-byte blocks: a 1000-byte partition starts at block 64, takes 2 blocks
        // and is padded with 24 zero bytes.
        const uint32_t start = static_cast<uint32_t>(disk.size() / blockBytes);
        const size_t blocks = (p.bytes.size() + blockBytes - 1) / blockBytes;
        disk += p.bytes + std::string(blocks * blockBytes - p.bytes.size(), '\0');
        ranges.emplace_back(start, static_cast<uint32_t>(blocks));
    }
    // Written after every partition is appended, so the block count at offset 4 covers the whole
    // disk.
    disk.replace(0, 2, "ER");
    Put16(disk, 2, blockBytes);
    Put32(disk, 4, static_cast<uint32_t>(disk.size() / blockBytes));
    // Each entry sits in block `index` and carries the entry count, start block, block count,
    // name, type and the data block count.
    auto entry = [&](uint32_t index, uint32_t start, uint32_t count, const std::string& name,
                     const std::string& type) {
        const size_t at = size_t{index} * blockBytes;
        disk.replace(at, 2, "PM");
        Put32(disk, at + 4, entries);
        Put32(disk, at + 8, start);
        Put32(disk, at + 12, count);
        // Names and types are cut to 31 bytes, leaving a NUL within each 32-byte field.
        disk.replace(at + 16, std::min<size_t>(name.size(), 31), name.substr(0, 31));
        disk.replace(at + 48, std::min<size_t>(type.size(), 31), type.substr(0, 31));
        Put32(disk, at + 84, count);
        Put32(disk, at + 88, 0x33);
    };
    // The map's own entry is number 1 and spans blocks 1 to 63; partition i gets entry i + 2.
    entry(1, 1, firstBlock - 1, "Apple", "Apple_partition_map");
    for (size_t i = 0; i < partitions.size(); ++i) {
        entry(static_cast<uint32_t>(i + 2), ranges[i].first, ranges[i].second, partitions[i].name,
              partitions[i].type);
    }
    return disk;
}

std::string RawCdSectors(const std::string& image, int mode) {
    if (mode != 1 && mode != 2) {
        throw std::invalid_argument("mode 1 or 2");
    }
    std::string out;
    out.reserve(image.size() / 2048 * 2352);
    // Packs two decimal digits into one byte: 59 becomes 0x59.
    auto bcd = [](uint32_t v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
    // Only whole 2048-byte sectors are converted, and a trailing partial sector is dropped.
    for (size_t at = 0, sector = 0; at + 2048 <= image.size(); at += 2048, ++sector) {
        std::string raw(2352, '\0');
        // The 12-byte sync pattern: a zero byte, ten 0xFF bytes, a zero byte.
        raw.replace(1, 10, std::string(10, '\xFF'));
        // Addresses start 150 sectors in, at 75 sectors per second: sector 0 becomes 00:02:00 and
        // sector 4350 becomes 01:00:00.
        const uint32_t address = static_cast<uint32_t>(sector) + 150;
        raw[12] = bcd(address / (60 * 75));
        raw[13] = bcd(address / 75 % 60);
        raw[14] = bcd(address % 75);
        raw[15] = static_cast<char>(mode);
        // Mode 1 data starts at byte 16 and mode 2 at 24, after the 8-byte subheader holding two
        // copies; the error-detection and correction bytes are left zero.
        if (mode == 1) {
            raw.replace(16, 2048, image, at, 2048);
        } else {
            raw[18] = raw[22] = 0x08;  // submode: data, form 1
            raw.replace(24, 2048, image, at, 2048);
        }
        out += raw;
    }
    return out;
}

}  // namespace tessaro::test
