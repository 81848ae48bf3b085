// Whole disks: the volumes a disk holds, read through a ByteSource so that a disk need not be
// in memory. A disk is what an image file, a partition or a decompressed disk image gives:
// an HFS volume on its own or after a DiskCopy 4.2 header, and the kinds of disk layout
// added beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/byte_source.h"
#include "containers/source.h"

namespace tessaro::containers {

// Whether the first bytes of a disk (at least kSniffBytes of them where the disk has them)
// are a disk this program reads.
bool SniffDisk(ByteView head, uint64_t size);

// The items of the volumes on `disk`: one per file that holds pictures, keyed by its folder
// path in the member-key form (see item_ref.h). Problems name what could not be read.
Listing ListDisk(const ByteSource& disk, Scope scope, Context& context);

// One item of ListDisk by key; nullopt with `reason`. `notes` gets damage that did not stop
// the read (a DiskCopy checksum mismatch).
std::optional<ItemBytes> ReadDiskItem(const ByteSource& disk, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes);

}  // namespace tessaro::containers
