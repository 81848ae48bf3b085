// Archives through libarchive: zip, tar (plain or compressed with gzip, bzip2 or xz), 7z and
// ISO 9660 images, read as they stream. A member is an item when its bytes are a picture or a
// container in scope, or when its name says it is a picture.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <memory>

#include "containers/item_ref.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

// Block size for libarchive's reads from a file and for each chunk of a member's data.
constexpr size_t kReadBlock = 64 * 1024;

struct ArchiveCloser {
    // archive_read_free also closes the archive, so dropping the handle ends the read.
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

// reason must not be null; on failure the handle comes back empty with reason set.
ArchiveHandle OpenArchive(const Origin& origin, std::string* reason) {
    ArchiveHandle a(archive_read_new());
    if (!a) {
        *reason = "out of memory";
        return a;
    }
    // Every compression filter is enabled but only these formats, so a file of any other archive
    // format fails to open.
    archive_read_support_filter_all(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_iso9660(a.get());
    // archive_read_open_memory reads origin.bytes in place, so those bytes must outlive the
    // handle.
    const int status =
        origin.path != nullptr
            ? archive_read_open_filename(a.get(), origin.path->c_str(), kReadBlock)
            : archive_read_open_memory(a.get(), origin.bytes.data(), origin.bytes.size());
    if (status != ARCHIVE_OK) {
        const char* error = archive_error_string(a.get());
        *reason = error != nullptr ? error : "not a readable archive";
        a.reset();
    }
    return a;
}

// Matches the last extension in ASCII letters of any case: "scan.PCT" matches, while "pict" with
// no dot does not.
bool HasPictureName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return ext == "pict" || ext == "pct" || ext == "pic";
}

// What the member in hand is, and (for a container) its bytes. Reads no more than the first
// block of a member that is neither; `whole` reads every member whole.
struct Member {
    // Unknown with an empty problem means the member is no item.
    Kind kind = Kind::Unknown;
    Bytes bytes;
    // Non-empty when reading failed; kind is then Unknown.
    std::string problem;
};

Member ReadMember(archive* a, archive_entry* entry, Scope scope, Context& context, bool whole) {
    Member member;
    const std::string name =
        archive_entry_pathname(entry) != nullptr ? archive_entry_pathname(entry) : std::string();
    // A declared size over the limit is refused before any data is read; a member without one is
    // checked as its chunks come.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > kMaxItemBytes) {
        member.problem = "beyond the size limit";
        return member;
    }
    std::array<uint8_t, kReadBlock> block{};
    for (;;) {
        const la_ssize_t n = archive_read_data(a, block.data(), block.size());
        if (n < 0) {
            const char* error = archive_error_string(a);
            member.problem = error != nullptr ? error : "data broken";
            member.kind = Kind::Unknown;
            return member;
        }
        if (n == 0) {
            break;
        }
        // Each chunk is charged to context.Inflate first; a refusal there, or a member growing
        // past kMaxItemBytes, ends the member with a problem.
        if (!context.Inflate(static_cast<uint64_t>(n)) ||
            member.bytes.size() + static_cast<size_t>(n) > kMaxItemBytes) {
            member.problem = "inflated bytes beyond the limit";
            member.kind = Kind::Unknown;
            return member;
        }
        member.bytes.insert(member.bytes.end(), block.begin(), block.begin() + n);
        // Outside whole mode the kind is sniffed as soon as kSniffBytes have arrived, using the
        // declared size when there is one.
        if (!whole && member.bytes.size() >= kSniffBytes && member.kind == Kind::Unknown) {
            const uint64_t size = archive_entry_size_is_set(entry)
                                      ? static_cast<uint64_t>(archive_entry_size(entry))
                                      : member.bytes.size();
            member.kind = SniffKind(ByteView(member.bytes).first(kSniffBytes), size, name);
            if (member.kind == Kind::Pict && !whole) {
                // A picture is read again when it is converted.
                member.bytes.clear();
                return member;
            }
            // Neither in scope nor named as a picture: the rest of the member is left unread.
            if (!KindInScope(member.kind, scope) && !HasPictureName(name)) {
                member.kind = Kind::Unknown;
                member.bytes.clear();
                return member;
            }
        }
    }
    // Reached when the data ran out: in whole mode, for a member shorter than kSniffBytes, or for
    // any member kept after the first sniff. The kind is then sniffed again on the final bytes.
    const ByteView head = ByteView(member.bytes).first(std::min(member.bytes.size(), kSniffBytes));
    member.kind = SniffKind(head, member.bytes.size(), name);
    if (!KindInScope(member.kind, scope)) {
        // A name ending in .pict, .pct or .pic turns an out-of-scope member into a picture, so it
        // is tried when converted.
        member.kind = HasPictureName(name) ? Kind::Pict : Kind::Unknown;
    }
    if (member.kind == Kind::Pict && !whole) {
        member.bytes.clear();
    }
    return member;
}

}  // namespace

bool SniffArchive(ByteView head, std::string_view fileName) {
    auto starts = [&](std::initializer_list<uint8_t> mark) {
        return head.size() >= mark.size() && std::equal(mark.begin(), mark.end(), head.begin());
    };
    // A head that starts with one of these marks, or holds "ustar" at byte 257 (262 bytes needed),
    // is taken as an archive whatever its name.
    if (starts({'P', 'K', 3, 4}) || starts({'P', 'K', 5, 6}) || starts({0x1F, 0x8B}) ||
        starts({'B', 'Z', 'h'}) || starts({0xFD, '7', 'z', 'X', 'Z', 0}) ||
        starts({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})) {
        return true;
    }
    if (head.size() >= 262 && std::string_view(reinterpret_cast<const char*>(&head[257]), 5) ==
                                  std::string_view("ustar")) {
        return true;
    }
    // An ISO 9660 image has its mark at byte 32769, beyond the bytes sniffed.
    const size_t dot = fileName.rfind('.');
    // Without a dot the extension is empty, so only a name ending in ".iso" in any letter case
    // passes.
    std::string ext(dot == std::string_view::npos ? "" : fileName.substr(dot + 1));
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return ext == "iso";
}

Listing ListArchive(const Origin& origin, Scope scope, Context& context) {
    Listing listing;
    std::string reason;
    ArchiveHandle a = OpenArchive(origin, &reason);
    if (!a) {
        listing.problems.push_back(reason);
        return listing;
    }
    archive_entry* entry = nullptr;
    // index counts every header, folders included, so the numbers in problems are 1-based
    // positions in the archive.
    size_t index = 0;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // A fatal error ends the listing; the items found before it are kept.
        if (status == ARCHIVE_FATAL) {
            const char* error = archive_error_string(a.get());
            listing.problems.push_back("item " + std::to_string(index + 1) + ": " +
                                       (error != nullptr ? error : "archive broken"));
            break;
        }
        ++index;
        if (index > kMaxEntriesPerContainer) {
            listing.problems.push_back("more members than the limit");
            break;
        }
        // Only regular files with a name can be items.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_pathname(entry) == nullptr) {
            continue;
        }
        const std::string key = MemberKey(archive_entry_pathname(entry));
        if (key.empty()) {
            continue;
        }
        Member member = ReadMember(a.get(), entry, scope, context, false);
        if (!member.problem.empty()) {
            listing.problems.push_back("item " + std::to_string(index) + " (" +
                                       archive_entry_pathname(entry) + "): " + member.problem);
            // A broken member with a picture name is still listed, as Unknown with its problem;
            // other broken members appear only in problems.
            if (HasPictureName(archive_entry_pathname(entry))) {
                listing.items.push_back({key, Kind::Unknown, member.problem, {}});
            }
            continue;
        }
        if (member.kind == Kind::Unknown) {
            continue;
        }
        Item item{key, member.kind, {}, {}};
        // A container keeps its bytes so it can be listed in turn; a picture's bytes are read
        // again through ReadArchiveItem.
        if (member.kind != Kind::Pict) {
            item.nested = std::move(member.bytes);
        }
        listing.items.push_back(std::move(item));
    }
    return listing;
}

std::optional<ItemBytes> ReadArchiveItem(const Origin& origin, const std::string& key, Scope scope,
                                         Context& context, std::string* reason) {
    std::string why;
    ArchiveHandle a = OpenArchive(origin, &why);
    archive_entry* entry = nullptr;
    // The archive is read again from its start, and only the first regular member whose key
    // matches is tried, read whole. When opening failed the loop does not run and why holds the
    // open error.
    while (a && archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_pathname(entry) == nullptr ||
            MemberKey(archive_entry_pathname(entry)) != key) {
            continue;
        }
        Member member = ReadMember(a.get(), entry, scope, context, true);
        if (!member.problem.empty()) {
            why = member.problem;
        } else if (member.kind == Kind::Unknown) {
            why = "not a picture";
        } else {
            return ItemBytes{std::move(member.bytes), member.kind};
        }
        break;
    }
    // why still empty means no member matched the key.
    if (why.empty()) {
        why = "no member " + key;
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return std::nullopt;
}

}  // namespace tessaro::containers
