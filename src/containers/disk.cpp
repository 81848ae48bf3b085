#include "containers/disk.h"

#include "containers/readers.h"

namespace tessaro::containers {
namespace {

// The disk in memory, for the volume readers that still take bytes.
std::optional<Bytes> WholeDisk(const ByteSource& disk, std::string* reason) {
    if (disk.Size() > kMaxContainerBytes) {
        if (reason != nullptr) {
            *reason = "the disk is beyond the size limit";
        }
        return std::nullopt;
    }
    return ReadBytes(disk, 0, disk.Size(), reason);
}

}  // namespace

bool SniffDisk(ByteView head, uint64_t /*size*/) { return SniffHfs(head); }

Listing ListDisk(const ByteSource& disk, Scope scope, Context& context) {
    std::string reason;
    const std::optional<Bytes> bytes = WholeDisk(disk, &reason);
    if (!bytes) {
        Listing listing;
        listing.problems.push_back("disk: " + reason);
        return listing;
    }
    return ListHfs(*bytes, scope, context);
}

std::optional<ItemBytes> ReadDiskItem(const ByteSource& disk, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes) {
    const std::optional<Bytes> bytes = WholeDisk(disk, reason);
    if (!bytes) {
        return std::nullopt;
    }
    return ReadHfsItem(*bytes, key, scope, context, reason, notes);
}

}  // namespace tessaro::containers
