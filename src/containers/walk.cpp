/*
 * Expands a file into the pictures it holds, through nested containers, and reads one picture back
 * by its reference. ExpandFile sniffs the file, then Walker::Walk lists each container's items. It
 * records pictures and failed items as references built from the file's path and the chain of item
 * keys, and recurses into nested containers up to kMaxNestingDepth. ReadItemData follows the same
 * key chain, reading each level from the previous level's bytes. Archives, UDIF and StuffIt are
 * read from the path, disk images through an opened disk, and all other containers from their
 * whole bytes in memory.
 */
#include "containers/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "containers/disk.h"
#include "platform/file_io.h"

namespace tessaro::containers {
namespace {

// The largest container kept on a thread between two reads of its items.
constexpr uint64_t kLargestCachedContainer = uint64_t{64} << 20;

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads up to `limit` bytes of a regular file; nullopt when it cannot be read or is larger.
std::optional<Bytes> ReadFile(const std::string& path, uint64_t limit, struct stat* info) {
    // O_NONBLOCK keeps open from waiting on a FIFO or device before fstat can refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<Bytes> bytes;
    // A file that is not regular or is larger than `limit` gives nullopt, though `info` is still
    // filled. A read that ends early, at end of file or on an error, keeps only the bytes read so
    // far.
    if (fstat(fd, info) == 0 && S_ISREG(info->st_mode) &&
        static_cast<uint64_t>(info->st_size) <= limit) {
        bytes.emplace(static_cast<size_t>(info->st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        bytes->resize(done);
    }
    close(fd);
    return bytes;
}

// The first bytes of a file and its size.
std::optional<Bytes> ReadHeadOf(const std::string& path, uint64_t* size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<Bytes> head;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        *size = static_cast<uint64_t>(info.st_size);
        head.emplace(kSniffBytes);
        ssize_t n;
        do {
            // A failed or empty read still yields a head, just an empty one; `size` is set only
            // for a regular file.
            n = pread(fd, head->data(), head->size(), 0);
        } while (n < 0 && errno == EINTR);
        head->resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(fd);
    return head;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a/b/disc.cue" gives "a/b", "/disc.cue" gives "/" and "disc.cue" gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A disk file (or a cue sheet and the image it names) opened to be read by the blocks asked
// for; nullptr with `reason`.
std::shared_ptr<const OpenedDisk> OpenDiskFile(const std::string& path, Kind kind,
                                               std::string* reason) {
    std::shared_ptr<const ByteSource> source;
    if (kind == Kind::CueSheet) {
        struct stat info {};
        const std::optional<Bytes> text = ReadFile(path, kMaxCueSheetBytes, &info);
        if (!text) {
            *reason = "cannot be read or beyond the size limit";
            return nullptr;
        }
        // The image a cue sheet names is looked up from the cue sheet's own folder.
        source = OpenCueSheet(*text, FolderOf(path), reason);
    } else {
        source = FileSource::Open(path, reason);
    }
    return source ? OpenDisk(std::move(source)) : nullptr;
}

// Holds the state of one expansion. `context.depth` counts nesting levels as Walk recurses, `out`
// gathers items and problems for the whole file, and `root` is the container's path, the first
// part of every reference. ExpandFile fills it by aggregate initialization, so `root` being
// declared last is what puts the path there.
struct Walker {
    Scope scope;
    Context context;
    std::string containerName;
    Expansion& out;

    void Walk(Kind kind, const Origin& origin, std::vector<std::string>& keys) {
        if (context.depth >= kMaxNestingDepth) {
            out.problems.push_back(Where(keys) + ": containers nested deeper than " +
                                   std::to_string(kMaxNestingDepth) + " levels");
            return;
        }
        Listing listing = ListItems(kind, origin, scope, context);
        for (const std::string& problem : listing.problems) {
            out.problems.push_back(Where(keys) + ": " + problem);
        }
        for (Item& item : listing.items) {
            keys.push_back(item.key);
            // Pictures and items that failed with a problem become references; Unknown items
            // without a problem are dropped.
            if (item.kind == Kind::Pict || !item.problem.empty()) {
                out.items.push_back({ComposeItemRef(root, keys), item.problem});
            } else if (item.kind != Kind::Unknown) {
                std::string reason;
                Bytes nested = std::move(item.nested);
                // Listing may already hand over a nested container's bytes; otherwise they are
                // read by key from the current container.
                if (nested.empty()) {
                    std::optional<ItemBytes> read =
                        ReadItem(kind, origin, item.key, scope, context, &reason);
                    if (read) {
                        nested = std::move(read->bytes);
                    } else {
                        out.problems.push_back(Where(keys) + ": " + reason);
                    }
                }
                if (!nested.empty()) {
                    ++context.depth;
                    Walk(item.kind, Origin{nested, nullptr}, keys);
                    --context.depth;
                }
            }
            keys.pop_back();
            // `out.items` is shared by every level, so the limit counts references across the
            // whole file and is checked after each item.
            if (out.items.size() > kMaxEntriesPerContainer) {
                out.problems.push_back(containerName + ": more pictures than the limit");
                return;
            }
        }
    }

    std::string Where(const std::vector<std::string>& keys) const {
        return keys.empty() ? containerName : ItemLabel(ItemRef{root, keys});
    }

    std::string root;
};

}  // namespace

// What a file is; a cue sheet only as a file of its own, since it names a file beside it.
Kind SniffFileHead(ByteView head, uint64_t size, const std::string& path) {
    const Kind kind = SniffKind(head, size, FileNameOf(path));
    return kind == Kind::Unknown && SniffCueSheet(head, FileNameOf(path)) ? Kind::CueSheet : kind;
}

Kind SniffFile(const std::string& path) {
    uint64_t size = 0;
    const std::optional<Bytes> head = ReadHeadOf(path, &size);
    return head ? SniffFileHead(*head, size, path) : Kind::Unknown;
}

Expansion ExpandFile(const std::string& path, Scope scope, RunBudget* run) {
    Expansion out;
    uint64_t size = 0;
    const std::optional<Bytes> head = ReadHeadOf(path, &size);
    if (!head) {
        return out;
    }
    out.kind = SniffFileHead(*head, size, path);
    // A lone picture or a kind outside `scope` gives only the sniffed kind, with no items.
    if (out.kind == Kind::Pict || !KindInScope(out.kind, scope)) {
        return out;
    }
    Walker walker{scope, Context{}, FileNameOf(path), out, path};
    walker.context.run = run;
    std::vector<std::string> keys;
    if (out.kind == Kind::Archive || out.kind == Kind::Udif || out.kind == Kind::StuffIt) {
        walker.Walk(out.kind, Origin{{}, &path}, keys);
        return out;
    }
    if (IsDiskKind(out.kind)) {
        std::string reason;
        const auto disk = OpenDiskFile(path, out.kind, &reason);
        if (!disk) {
            out.problems.push_back(FileNameOf(path) + ": " + reason);
            return out;
        }
        walker.Walk(out.kind, Origin{{}, nullptr, disk.get()}, keys);
        return out;
    }
    struct stat info {};
    // Every other container kind is loaded whole, up to kMaxContainerBytes.
    const std::optional<Bytes> bytes = ReadFile(path, kMaxContainerBytes, &info);
    if (!bytes) {
        out.problems.push_back(FileNameOf(path) + ": cannot be read or beyond the size limit");
        return out;
    }
    walker.Walk(out.kind, Origin{*bytes, nullptr}, keys);
    return out;
}

// The first key is read from the file the way ExpandFile opens it, with Scope::All, and each later
// key from the previous item's bytes. Notes of damage met on the way go into the result, and the
// last item must be a picture.
std::optional<ItemData> ReadItemData(const ItemRef& ref, std::string* reason, RunBudget* run) {
    // The last container file read on this thread and the last disk opened, while they are
    // unchanged on disk: a disk keeps its parsed catalog, not its bytes.
    struct Cached {
        FileIdentity file;
        std::shared_ptr<const Bytes> bytes;
        std::shared_ptr<const OpenedDisk> disk;

        bool Holds(const std::string& path, const struct stat& info) const {
            return file == IdentityFrom(path, info);
        }
    };
    // One cache for in-memory containers and one for disks, kept per thread. Reading several
    // pictures of one container in a row then opens it once, and each cache is reused only while
    // the path's FileIdentity from stat is unchanged.
    static thread_local Cached cached;
    static thread_local Cached cachedDisk;

    auto fail = [&](std::string text) -> std::optional<ItemData> {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return std::nullopt;
    };
    const Kind kind = SniffFile(ref.container);
    if (kind == Kind::Unknown || kind == Kind::Pict) {
        return fail("the container is gone or no longer a container");
    }
    Context context;
    context.run = run;
    ItemData data;
    std::optional<ItemBytes> item;
    std::string why;
    if (kind == Kind::Archive || kind == Kind::Udif || kind == Kind::StuffIt) {
        item = ReadItem(kind, Origin{{}, &ref.container}, ref.keys.front(), Scope::All, context,
                        &why, &data.notes);
    } else if (IsDiskKind(kind)) {
        struct stat info {};
        if (stat(ref.container.c_str(), &info) != 0) {
            return fail("the container cannot be read");
        }
        if (!cachedDisk.disk || !cachedDisk.Holds(ref.container, info)) {
            // Cleared before opening, so a failed open leaves no disk from the old file behind.
            cachedDisk = {};
            auto disk = OpenDiskFile(ref.container, kind, &why);
            if (!disk) {
                return fail(why);
            }
            cachedDisk = {IdentityFrom(ref.container, info), nullptr, std::move(disk)};
        }
        const std::shared_ptr<const OpenedDisk> disk = cachedDisk.disk;
        item = ReadItem(kind, Origin{{}, nullptr, disk.get()}, ref.keys.front(), Scope::All,
                        context, &why, &data.notes);
    } else {
        struct stat info {};
        std::shared_ptr<const Bytes> bytes;
        // If stat fails, the cache is skipped and ReadFile's fstat fills `info` for the new
        // identity.
        if (stat(ref.container.c_str(), &info) == 0 && cached.bytes &&
            cached.Holds(ref.container, info)) {
            bytes = cached.bytes;
        } else {
            std::optional<Bytes> read = ReadFile(ref.container, kMaxContainerBytes, &info);
            if (!read) {
                return fail("the container cannot be read");
            }
            bytes = std::make_shared<const Bytes>(std::move(*read));
            // Reset first, so a container over kLargestCachedContainer evicts the previous one
            // rather than leaving it cached.
            cached = {};
            if (bytes->size() <= kLargestCachedContainer) {
                cached = {IdentityFrom(ref.container, info), bytes, nullptr};
            }
        }
        item = ReadItem(kind, Origin{*bytes, nullptr}, ref.keys.front(), Scope::All, context, &why,
                        &data.notes);
    }
    for (size_t level = 1; item && level < ref.keys.size(); ++level) {
        // With three keys, levels 1 and 2 are read from nested bytes; a chain of more than
        // kMaxNestingDepth keys fails.
        if (level >= static_cast<size_t>(kMaxNestingDepth)) {
            return fail("containers nested too deep");
        }
        // The bytes move into `outer` before `item` is reassigned, so the container being read
        // stays in a local for the whole call.
        const Bytes outer = std::move(item->bytes);
        item = ReadItem(item->kind, Origin{outer, nullptr}, ref.keys[level], Scope::All, context,
                        &why, &data.notes);
    }
    if (!item) {
        return fail(why);
    }
    if (item->kind != Kind::Pict) {
        return fail("not a picture but a " + std::string(KindName(item->kind)));
    }
    data.bytes = std::move(item->bytes);
    return data;
}

}  // namespace tessaro::containers
