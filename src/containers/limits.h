// What the container readers accept. A container is untrusted input: every size it claims is
// checked against these before anything is allocated or inflated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::containers {

// Bytes read from the start of a file to tell what it is.
inline constexpr size_t kSniffBytes = 1024;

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

}  // namespace tessaro::containers
