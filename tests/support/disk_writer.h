// Writers of whole disks the disk readers take apart: HFS+ volumes (with folders, both forks,
// fragmented forks, hard links), an HFS volume wrapping one, Apple partition maps around
// volumes and raw 2352-byte CD sectors around a 2048-byte image. The HFS+ volumes follow the
// format closely enough for independent readers (the hfsplus tools) to list and copy them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::test {

struct HfsPlusFile {
    std::string path;  // "Art/Animals/Cat": folders are made as needed; UTF-8, ASCII in practice
    std::string type = "PICT";
    std::string creator = "ttxt";
    std::string data;
    std::string resources;
    // More paths that are hard links to the same file: the file then lives as "iNode<n>" in
    // the hidden folder and every path is a link to it.
    std::vector<std::string> links;
    // The data fork laid in single blocks with gaps between, so that its extents run past the
    // eight of its catalog record into the extents overflow file.
    bool fragmented = false;
};

struct HfsPlusOptions {
    std::string name = "Untitled";
    uint32_t blockBytes = 4096;
    uint32_t nodeBytes = 4096;
    bool hfsx = false;          // mark 'HX', binary name order
    bool wrapped = false;       // inside an HFS volume whose master directory block names it
    uint64_t minimumBytes = 0;  // the image padded with zeros to at least this size
};

// An HFS+ (or HFSX) volume holding the files.
std::string HfsPlusVolume(const std::vector<HfsPlusFile>& files, const HfsPlusOptions& options);

struct Partition {
    std::string name;
    std::string type;  // "Apple_HFS", "Apple_HFSX", "Apple_Free", ...
    std::string bytes;
};

// A disk with an Apple partition map (its own entry first) and the partitions after it, in
// order; entries and partitions counted in blocks of `blockBytes` (512, or 2048 as on CDs).
std::string ApplePartitionMap(const std::vector<Partition>& partitions, uint32_t blockBytes = 512);

// The 2048-byte sectors of `image` as raw 2352-byte CD sectors: sync pattern, header (address
// and mode) and the data at 16 (mode 1) or after the subheader at 24 (mode 2 form 1); error
// codes left zero.
std::string RawCdSectors(const std::string& image, int mode);

}  // namespace tessaro::test
