// What the container readers accept. A container is untrusted input: every size it claims is
// checked against these before anything is allocated or inflated.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tessaro::containers {

// Bytes read from the start of a file to tell what it is: enough for the HFS master directory
// block at 1024, after a DiskCopy 4.2 header of 84 bytes.
inline constexpr size_t kSniffBytes = 2048;

// Containers inside containers: a zip of MacBinary files with compressed resources is three
// levels; anything deeper is a loop or a trap.
inline constexpr int kMaxNestingDepth = 6;

// Items one container may list (members of an archive, resources of one fork, blips of one
// document).
inline constexpr size_t kMaxEntriesPerContainer = 65536;

// The largest container held in memory whole, and the largest item (a picture or a nested
// container) taken out of one.
inline constexpr uint64_t kMaxContainerBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxItemBytes = uint64_t{256} << 20;

// Bytes one container may inflate or decompress in all (its members, its compressed
// resources, its blips), and what a whole run may: beyond them a container is a bomb.
inline constexpr uint64_t kMaxInflatedPerContainer = uint64_t{2} << 30;
inline constexpr uint64_t kMaxInflatedPerRun = uint64_t{64} << 30;

// Resource maps: the format addresses 16 MiB of resource data with its 3-byte offsets; a map
// is at most 64 KiB (its offsets are 16-bit).
inline constexpr uint64_t kMaxResourceDataBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxResourceMapBytes = uint64_t{64} << 10;

// OLE2 compound files: sectors and directory entries followed before a chain is called a
// loop.
inline constexpr uint64_t kMaxCompoundSectors = uint64_t{1} << 22;
inline constexpr size_t kMaxCompoundDirectoryEntries = 65536;

// HFS and HFS+ volumes: B-tree nodes visited in one walk of a tree's leaves (a 1 GiB HFS
// volume's catalog has fewer), levels of a B-tree (the format's own bound is 8), files listed,
// extents of one fork (three or eight in the catalog, as many per overflow record) and folders
// above a file.
inline constexpr uint64_t kMaxHfsTreeNodes = uint64_t{1} << 21;
inline constexpr int kMaxHfsTreeDepth = 8;
inline constexpr size_t kMaxHfsFilesPerVolume = 131072;
inline constexpr size_t kMaxHfsExtentsPerFork = 4096;
inline constexpr int kMaxHfsFolderDepth = 100;

// Disks: layouts peeled around a volume (raw CD sectors, a partition map, a DiskCopy header,
// an HFS wrapper: four at most in a real disk), entries of a partition map (Apple's tools wrote
// at most 63 and a CD a handful), volumes of one disk, and the size of a cue sheet (a CD of 99
// tracks needs a few KiB).
inline constexpr int kMaxDiskLayers = 4;
inline constexpr uint32_t kMaxPartitionMapEntries = 256;
inline constexpr size_t kMaxVolumesPerDisk = 64;
inline constexpr uint64_t kMaxCueSheetBytes = uint64_t{64} << 10;

// UDIF disk images: the property list read whole, the partitions (blkx entries) and chunks of
// one image, the decompressed size of one compressed chunk (hdiutil writes 1 MiB chunks), the
// chunks kept decompressed while a disk is read, and the largest disk one presents.
inline constexpr uint64_t kMaxUdifPropertyListBytes = uint64_t{16} << 20;
inline constexpr size_t kMaxUdifPartitions = 256;
inline constexpr size_t kMaxUdifChunks = size_t{1} << 20;
inline constexpr uint64_t kMaxUdifChunkBytes = uint64_t{16} << 20;
inline constexpr size_t kUdifCachedChunks = 4;
inline constexpr uint64_t kMaxUdifDiskBytes = uint64_t{1} << 40;

// Archives read by the unarchiver's tools (StuffIt, Compact Pro): the largest listing taken
// from lsar, the forks unpacked by one run of unar while listing, and how long one run may
// take.
inline constexpr uint64_t kMaxArchiveListingBytes = uint64_t{64} << 20;
inline constexpr uint64_t kMaxArchiveBatchBytes = uint64_t{64} << 20;
inline constexpr std::chrono::seconds kArchiveHelperTimeLimit{120};

}  // namespace tessaro::containers
