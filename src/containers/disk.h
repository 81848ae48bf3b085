// Whole disks: the volumes a disk holds, read through a ByteSource so that a disk need not be
// in memory. A disk is what an image file, a partition or a decompressed disk image gives: an
// HFS or HFS+ volume on its own, after a DiskCopy 4.2 header or wrapped in an HFS volume, an
// Apple partition map with HFS and HFS+ partitions, and CD images of 2048-byte or raw
// 2352-byte sectors holding either (hybrid ISO 9660 discs are read through their HFS side).
//
// Keys: a file is keyed by its folder path from its volume's root in the member-key form
// ("Art/Animals/Cat"). A disk with more than one volume puts the partition's name first
// ("Install/Art/Cat"; "Partition <n>" for a partition without a name or with a name taken).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/byte_source.h"
#include "containers/source.h"

namespace tessaro::containers {

// Whether the first bytes of a disk (at least kSniffBytes of them where the disk has them)
// are a disk this program reads.
bool SniffDisk(ByteView head, uint64_t size);

// Which disk kind the first bytes are: HfsVolume, HfsPlusVolume, DiskImage (a partition map
// or CD sectors around volumes), or Unknown.
Kind SniffDiskKind(ByteView head, uint64_t size);

// Whether a container of `kind` is read by the functions here.
bool IsDiskKind(Kind kind);

// The items of the volumes on `disk`: one per file that holds pictures, keyed by its folder
// path in the member-key form (see item_ref.h). Problems name what could not be read.
Listing ListDisk(const ByteSource& disk, Scope scope, Context& context);

// One item of ListDisk by key; nullopt with `reason`. `notes` gets damage that did not stop
// the read (a DiskCopy checksum mismatch).
std::optional<ItemBytes> ReadDiskItem(const ByteSource& disk, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes);

// A disk opened once for many reads: its layout and its volumes' catalogs, which the listing
// and every read of an item would otherwise parse anew. It keeps `disk` and reads it as
// asked; like a ByteSource, it is used by one thread at a time.
struct OpenedDisk;
std::shared_ptr<const OpenedDisk> OpenDisk(std::shared_ptr<const ByteSource> disk);
Listing ListOpenedDisk(const OpenedDisk& disk, Scope scope, Context& context);
std::optional<ItemBytes> ReadOpenedDiskItem(const OpenedDisk& disk, const std::string& key,
                                            Scope scope, Context& context, std::string* reason,
                                            std::vector<std::string>* notes);

// Cue sheets: text naming the image file of a CD ("FILE "Disc.bin" BINARY", "TRACK 01
// MODE1/2352", "INDEX 01 00:00:00"). Whether `head` is one (by the name's ".cue" and its
// words), and the 2048-byte sectors of its first data track, from the image file it names in
// `folder` (the cue sheet's own): nullptr with `reason` for a sheet naming no data track, an
// absolute path or a path leaving the folder.
bool SniffCueSheet(ByteView head, std::string_view fileName);
std::shared_ptr<const ByteSource> OpenCueSheet(ByteView text, const std::string& folder,
                                               std::string* reason);

}  // namespace tessaro::containers
