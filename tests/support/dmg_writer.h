// A writer of UDIF disk images (.dmg) around raw disk bytes, so that tests state exactly which
// trailer, property list, block tables and chunks the disk image reader meets.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessaro::test {

// How one chunk of a partition is stored.
enum class DmgChunk { Zero, Raw, Zlib, Bzip2, Adc };

struct DmgPartition {
    std::string name;   // the blkx entry's Name ("disk image (Apple_HFS : 0)")
    std::string bytes;  // its sectors; a multiple of 512 bytes
    // The storage of its chunks in turn, repeated as needed; a chunk of only zero bytes is
    // always a zero-fill chunk.
    std::vector<DmgChunk> plan = {DmgChunk::Zlib};
    size_t chunkSectors = 64;
};

struct DmgOptions {
    // Called with each partition's 'mish' block table before it is encoded, to damage it.
    std::function<void(std::string& table, size_t partition)> editTable;
};

// A UDIF image of the partitions, laid one after the other on the disk: the chunks' data,
// the XML property list and the 512-byte 'koly' trailer.
std::string Udif(const std::vector<DmgPartition>& partitions, const DmgOptions& options = {});

// Apple Data Compression of `bytes` (literal runs and both kinds of copy).
std::string AdcCompress(const std::string& bytes);

// Big-endian stores into a table being edited.
void PutBe32(std::string& out, size_t at, uint32_t value);
void PutBe64(std::string& out, size_t at, uint64_t value);

}  // namespace tessaro::test
