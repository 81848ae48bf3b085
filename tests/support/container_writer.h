// Writers of the Mac wrappers, resource forks and Office documents the container readers
// take apart, so that a test states exactly which bytes the readers meet.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {

struct Resource {
    std::string type = "PICT";
    int id = 128;
    std::string name;  // MacRoman; "" for none
    std::string data;
    uint8_t attributes = 0;
};

// A resource fork holding the resources (one type list entry per type, in order of first use).
std::string ResourceFork(const std::vector<Resource>& resources);

struct MacFileParts {
    std::string name = "Picture";
    std::string type = "PICT";
    std::string creator = "ttxt";
    std::string data;
    std::string resources;
};

// MacBinary II (header CRC filled in); `version3` adds the mark of MacBinary III.
std::string MacBinary(const MacFileParts& file, bool version3 = false);
// BinHex 4.0 text, lines of 64 characters, with correct CRCs (and runs of repeated bytes
// encoded as runs).
std::string BinHex(const MacFileParts& file);
// AppleSingle (data fork, resource fork, real name, Finder info) or AppleDouble (resource
// fork and Finder info only), version 2.
std::string AppleSingle(const MacFileParts& file, bool appleDouble);

// A DiskCopy 4.2 image of `disk` (whose size is a multiple of 512): the 84-byte header with
// the data checksum filled in, no tags.
std::string DiskCopy42(const std::string& disk, const std::string& name);

// An OLE2 compound document with one stream of each given name (512-byte sectors; streams
// under 4096 bytes go into the mini stream, as Office writes them).
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams);
// An OfficeArt PICT blip record (type 0xF01C) holding `pict` (without its 512-byte header),
// zlib-compressed unless `stored`.
std::string PictBlip(const std::string& pict, uint8_t idSeed, bool stored = false);

}  // namespace tessaro::test
