// libFuzzer target of the container readers: every reader lists the input as its own kind and
// reads every item it lists, so each parser meets every input (disks: HFS, HFS+, partition
// maps, CD sectors, DiskCopy, cue sheets).
#include <cstddef>
#include <cstdint>
#include <string>

#include "containers/disk.h"
#include "containers/readers.h"
#include "containers/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaro::containers;
    const ByteView bytes(data, size);
    for (Kind kind :
         {Kind::MacBinary, Kind::BinHex, Kind::AppleSingle, Kind::ResourceFork, Kind::Office,
          Kind::Archive, Kind::HfsVolume, Kind::HfsPlusVolume, Kind::DiskImage, Kind::Udif}) {
        Context context;
        const Listing listing = ListItems(kind, Origin{bytes, nullptr}, Scope::All, context);
        for (const Item& item : listing.items) {
            std::string reason;
            ReadItem(kind, Origin{bytes, nullptr}, item.key, Scope::All, context, &reason);
        }
    }
    // The disk reader takes every disk kind apart by its content (HfsVolume above); a cue
    // sheet is parsed against a folder that does not exist, so that it opens nothing.
    std::string reason;
    OpenCueSheet(bytes, "/nonexistent-folder", &reason);
    SniffKind(bytes.first(size < kSniffBytes ? size : kSniffBytes), size, "input");
    // StuffIt archives are read by helper programs; what this program parses of them is the
    // JSON listing, whose names come from the archive.
    LsarFilePaths(std::string_view(reinterpret_cast<const char*>(data), size), &reason);
    return 0;
}
