// What the HFS and HFS+ readers share: a volume's allocation blocks seen through a
// ByteSource, forks as lists of extents (the first ones in the catalog record, the rest in the
// extents overflow file), the B-trees whose leaves hold the catalog, and the items a volume's
// files give. Only disk.cpp, hfs.cpp and hfsplus.cpp see this.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "containers/byte_source.h"
#include "containers/source.h"

namespace tessaro::containers {

// A run of allocation blocks.
struct Extent {
    uint64_t start = 0;
    uint64_t count = 0;
};

struct Fork {
    uint64_t length = 0;        // logical length in bytes
    std::vector<Extent> first;  // the extents the catalog record holds (3 on HFS, 8 on HFS+)
};

inline constexpr uint8_t kDataForkType = 0x00;
inline constexpr uint8_t kResourceForkType = 0xFF;

// The signatures at the start of a volume's master directory block (HFS) or volume header
// (HFS+, and HFSX, its case-sensitive form); an HFS volume that wraps an HFS+ one records
// the HFS+ signature too.
inline constexpr uint16_t kHfsMark = 0x4244;      // 'BD'
inline constexpr uint16_t kHfsPlusMark = 0x482B;  // 'H+'
inline constexpr uint16_t kHfsxMark = 0x4858;     // 'HX'

// The catalog ids of the root folder and of the two B-tree files, the same on HFS and HFS+.
inline constexpr uint32_t kRootFolderId = 2;
inline constexpr uint32_t kExtentsFileId = 3;
inline constexpr uint32_t kCatalogFileId = 4;

// One file of a volume, as an item's key and a Mac file.
struct VolumeFile {
    std::string path;     // from the root folder, names in UTF-8 joined by "/" ("Art/Cat")
    std::string macName;  // the name as the wrapper of a Mac file records it
    std::string type;     // Finder type and creator, four characters each
    std::string creator;
    uint32_t id = 0;  // catalog node id: the key of its overflow extents
    Fork data;
    Fork resources;
};

// A volume taken apart: where its blocks are and its catalog's files.
struct Volume {
    const ByteSource* disk = nullptr;  // the volume's bytes, from its first sector
    bool plus = false;                 // HFS+ or HFSX (32-bit block numbers in overflow keys)
    uint32_t blockBytes = 0;
    uint64_t blocks = 0;
    uint64_t firstBlockAt = 0;  // byte where allocation block 0 starts
    // The extents of forks past those in their catalog records, by fork type, file id and
    // the fork's first block they continue at.
    std::map<std::tuple<uint8_t, uint32_t, uint64_t>, std::vector<Extent>> overflow;
    std::vector<VolumeFile> files;
    std::vector<std::string> problems;  // damage that left the rest readable
};

// The extents of a fork's first `upTo` bytes (at most its length), overflow records included;
// nullopt with `reason` when they leave the volume, run out or are too many.
std::optional<std::vector<Extent>> ForkExtents(const Volume& volume, const Fork& fork,
                                               uint32_t fileId, uint8_t forkType, uint64_t upTo,
                                               std::string* reason);

// Fills `out` with the fork's bytes at `offset` through its extents.
bool ReadForkAt(const Volume& volume, const std::vector<Extent>& extents, uint64_t offset,
                std::span<uint8_t> out, std::string* reason);

// A fork's first `limit` bytes (all of them when shorter); nullopt with `reason`. A fork is
// bounded by kMaxItemBytes, the B-trees by the volume.
std::optional<Bytes> ReadFork(const Volume& volume, const Fork& fork, uint32_t fileId,
                              uint8_t forkType, uint64_t limit, std::string* reason);

// One record of a B-tree leaf: the node, where its key starts (after the key length), the key
// length and where its data starts.
using TakeRecord = std::function<bool(ByteView node, size_t key, size_t keyBytes, size_t data)>;

// Calls `take` for each record of each leaf of the B-tree in the fork, in order, from the
// first leaf along the forward links, reading one node at a time, until `take` returns false.
// HFS trees have 512-byte nodes and one-byte key lengths; HFS+ trees their own node size and
// two-byte key lengths. Stops with a problem in `volume.problems` (prefixed by `what`) at a
// loop, a node out of the tree or a node that is no leaf.
void WalkLeaves(Volume& volume, const Fork& tree, uint32_t fileId, const std::string& what,
                const TakeRecord& take);

// Reads a volume's two B-tree files as far as opening it needs: checks that the extents
// overflow file lies on the volume, hands its records to `takeOverflow` (whose key layout
// differs between HFS and HFS+) to fill `volume.overflow`, and then checks the catalog, whose
// own extents may continue in the overflow file. False with `reason` when either tree's
// extents cannot be followed, which means no catalog at all.
bool ReadTreeFiles(Volume& volume, const Fork& extentsTree, const Fork& catalogTree,
                   const TakeRecord& takeOverflow, std::string* reason);

// Folders of a catalog, by id: the parent and the name (UTF-8) of each.
struct FolderEntry {
    uint32_t parent = 0;
    std::string name;
};
using Folders = std::unordered_map<uint32_t, FolderEntry>;

// A name as one part of a key: "/" written ":" as Mac OS X does, and the names a path would
// drop kept.
std::string KeyPartOf(std::string utf8Name);

// "Art/Animals/Cat": the path of a file named `name` (UTF-8) in folder `parent`; a folder
// missing from the catalog is named "(lost folder <id>)".
std::string PathIn(const Folders& folders, uint32_t parent, const std::string& name);

// Whether the first bytes of a volume (at least 1024 + 162 of them) hold a plausible HFS master
// directory block or HFS+/HFSX volume header.
bool HfsMdbAt(ByteView head);
bool HfsPlusHeaderAt(ByteView head);

// Classic HFS and HFS+/HFSX volumes on `disk`, from its first sector. False with `reason`
// when no catalog can be found; a damaged catalog gives the files read up to the damage and
// a problem.
bool OpenHfsVolume(const ByteSource& disk, Volume& volume, std::string* reason);
bool OpenHfsPlusVolume(const ByteSource& disk, Volume& volume, std::string* reason);

// Where an HFS volume wraps an HFS+ volume ('H+' in its embedded signature): the byte range
// of the embedded volume; nullopt when `mdb` (the 162 bytes at 1024) wraps none.
struct ByteRange {
    uint64_t offset = 0;
    uint64_t size = 0;
};
std::optional<ByteRange> EmbeddedHfsPlus(ByteView mdb);

// The item a file gives (a picture, a container in `scope`, or the Mac file handed on as
// AppleSingle when its resource fork holds 'PICT' resources) and its bytes when `bytes` is
// given; Unknown with a problem when a picture cannot be read, Unknown alone when it holds
// none. `notes` gets damage that did not stop the file.
Kind ExamineFile(const Volume& volume, const VolumeFile& file, Scope scope, Context& context,
                 Bytes* bytes, std::string* problem, std::vector<std::string>* notes);

}  // namespace tessaro::containers
