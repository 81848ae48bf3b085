// libFuzzer target of the container readers: every reader lists the input as its own kind and
// reads every item it lists, so each parser meets every input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "containers/readers.h"
#include "containers/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaro::containers;
    const ByteView bytes(data, size);
    for (Kind kind : {Kind::MacBinary, Kind::BinHex, Kind::AppleSingle, Kind::ResourceFork,
                      Kind::Office, Kind::Archive, Kind::HfsVolume, Kind::DiskImage}) {
        Context context;
        const Listing listing = ListItems(kind, Origin{bytes, nullptr}, Scope::All, context);
        for (const Item& item : listing.items) {
            std::string reason;
            ReadItem(kind, Origin{bytes, nullptr}, item.key, Scope::All, context, &reason);
        }
    }
    SniffKind(bytes.first(size < kSniffBytes ? size : kSniffBytes), size, "input");
    // StuffIt archives are read by helper programs; what this program parses of them is the
    // JSON listing, whose names come from the archive.
    std::string reason;
    LsarFilePaths(std::string_view(reinterpret_cast<const char*>(data), size), &reason);
    return 0;
}
