// Resource forks: a 16-byte header (offsets and lengths of the resource data and of the map),
// the data (each resource a 4-byte length, then its bytes) and the map: a type list, a
// reference list per type (id, name offset, attributes, 3-byte data offset) and a name list
// of Pascal strings. A 'PICT' resource is a PICT picture without the 512-byte file header;
// compressed ones (System 7 and later) are decompressed with the System's 'dcmp' algorithms.
#include "containers/dcmp.h"
#include "containers/item_ref.h"
#include "containers/readers.h"
#include "platform/mac_text.h"

namespace tessaro::containers {
namespace {

// The fork header is four big-endian 32-bit values: the data area's offset, the map's offset, the
// data area's length and the map's length.
constexpr size_t kForkHeaderBytes = 16;
// The map header must be at least this long so that the type list offset at 24 and the name list
// offset at 26 can be read.
constexpr size_t kMapHeaderBytes = 28;
// A type entry holds the four-character type, its reference count less one at 4, and its reference
// list offset, relative to the type list, at 6.
constexpr size_t kTypeEntryBytes = 8;
// A reference holds its id at 0, its name offset at 2 and a 3-byte data offset at 5; the attribute
// byte at 4 and the last four bytes are not read.
constexpr size_t kReferenceBytes = 12;
constexpr uint16_t kNoName = 0xFFFF;
constexpr char kPictType[] = "PICT";

struct Reference {
    int id = 0;
    std::string name;  // UTF-8
    // Relative to the start of the data area; it points at the resource's 4-byte length.
    uint32_t dataOffset = 0;
};

struct Fork {
    // A subspan of the bytes given to ParseFork.
    ByteView data;  // the resource data area
    // Only 'PICT' references, in type list order, then in reference list order.
    std::vector<Reference> pictures;
};

// Checks the header and map bounds, then collects each 'PICT' reference; `reason` is written
// without a null check, so callers must pass one.
std::optional<Fork> ParseFork(ByteView fork, std::string* reason) {
    auto fail = [&](std::string text) -> std::optional<Fork> {
        *reason = std::move(text);
        return std::nullopt;
    };
    if (fork.size() < kForkHeaderBytes) {
        return fail("resource fork cut short");
    }
    const uint32_t dataOffset = Be32(fork, 0);
    const uint32_t mapOffset = Be32(fork, 4);
    const uint32_t dataLength = Be32(fork, 8);
    const uint32_t mapLength = Be32(fork, 12);
    if (!Fits(fork, dataOffset, dataLength) || dataLength > kMaxResourceDataBytes) {
        return fail("resource data beyond the end of the fork");
    }
    if (!Fits(fork, mapOffset, mapLength) || mapLength < kMapHeaderBytes ||
        mapLength > kMaxResourceMapBytes) {
        return fail("resource map beyond the end of the fork");
    }
    Fork parsed;
    parsed.data = fork.subspan(dataOffset, dataLength);
    const ByteView map = fork.subspan(mapOffset, mapLength);
    // Both list offsets are relative to the start of the map.
    const size_t typeList = Be16(map, 24);
    const size_t nameList = Be16(map, 26);
    if (!Fits(map, typeList, 2)) {
        return fail("resource type list beyond the map");
    }
    // The count is stored less one; 0xFFFF is an empty list.
    const size_t types = (Be16(map, typeList) + 1u) & 0xFFFF;
    // All entries are checked at once, so the reads in the loop below stay inside the map.
    if (!Fits(map, typeList + 2, types * kTypeEntryBytes)) {
        return fail("resource type list beyond the map");
    }
    for (size_t t = 0; t < types; ++t) {
        const size_t entry = typeList + 2 + t * kTypeEntryBytes;
        if (FourCharCode(map, entry) != kPictType) {
            continue;
        }
        // Unlike the type count, this one does not wrap: a stored 0xFFFF gives 65536 references,
        // whose 786432 bytes must then fit in the map.
        const size_t count = Be16(map, entry + 4) + size_t{1};
        // For example, a type list at 28 and a stored offset of 10 put the references at 38 in the
        // map.
        const size_t references = typeList + Be16(map, entry + 6);
        if (!Fits(map, references, count * kReferenceBytes)) {
            return fail("'PICT' reference list beyond the map");
        }
        for (size_t r = 0; r < count; ++r) {
            // The limit counts references across every 'PICT' type entry together.
            if (parsed.pictures.size() >= kMaxEntriesPerContainer) {
                return fail("more resources than the limit");
            }
            const size_t at = references + r * kReferenceBytes;
            Reference reference;
            // The id is signed, so a stored 0xFFFF gives -1.
            reference.id = static_cast<int16_t>(Be16(map, at));
            const uint16_t nameOffset = Be16(map, at + 2);
            reference.dataOffset = Be24(map, at + 5);
            // A missing or out-of-map name leaves the name empty; it does not fail the parse.
            if (nameOffset != kNoName && Fits(map, nameList + size_t{nameOffset}, 1)) {
                const size_t name = nameList + nameOffset;
                const size_t length = map[name];
                // A Pascal string whose length byte runs past the map is dropped whole.
                if (Fits(map, name + 1, length)) {
                    reference.name = MacRomanToUtf8(std::string_view(
                        reinterpret_cast<const char*>(map.data() + name + 1), length));
                }
            }
            parsed.pictures.push_back(std::move(reference));
        }
    }
    // A fork with no 'PICT' type still parses, with no pictures.
    return parsed;
}

// The bytes of one resource, decompressed when compressed; nullopt with `reason`.
std::optional<Bytes> ResourceData(const Fork& fork, const Reference& reference, Context& context,
                                  std::string* reason) {
    // The length word is checked before it is read, and its bytes after. The offsets are summed in
    // size_t, so a 24-bit offset plus 4 cannot wrap.
    if (!Fits(fork.data, reference.dataOffset, 4)) {
        *reason = "resource data offset beyond the fork";
        return std::nullopt;
    }
    const uint32_t length = Be32(fork.data, reference.dataOffset);
    if (!Fits(fork.data, reference.dataOffset + size_t{4}, length)) {
        *reason = "resource data cut short";
        return std::nullopt;
    }
    const ByteView data = fork.data.subspan(reference.dataOffset + size_t{4}, length);
    if (!IsCompressedResource(data)) {
        return Bytes(data.begin(), data.end());
    }
    std::string why;
    // The output is capped at kMaxItemBytes. Only decompressed output is charged to the context's
    // budget below; a resource stored plain is copied without a charge.
    std::optional<Bytes> expanded = DecompressResource(data, kMaxItemBytes, &why);
    if (!expanded) {
        *reason = why;
        return std::nullopt;
    }
    if (!context.Inflate(expanded->size())) {
        *reason = "decompressed bytes beyond the container's limit";
        return std::nullopt;
    }
    return expanded;
}

}  // namespace

// The sums are taken in 64 bits, so two 32-bit values cannot overflow. For example, data at 256 of
// length 100 ends at 356, and a map at 356 of length 50 ends at 406, so `size` must be exactly
// 406.
bool SniffResourceFork(ByteView head, uint64_t size) {
    if (head.size() < kForkHeaderBytes) {
        return false;
    }
    const uint64_t dataOffset = Be32(head, 0);
    const uint64_t mapOffset = Be32(head, 4);
    const uint64_t dataLength = Be32(head, 8);
    const uint64_t mapLength = Be32(head, 12);
    const uint64_t dataEnd = dataOffset + dataLength;
    const uint64_t mapEnd = mapOffset + mapLength;
    // Both regions must start after the header and must not overlap, and the later one must end
    // the file.
    return dataOffset >= kForkHeaderBytes && mapOffset >= kForkHeaderBytes &&
           mapLength >= kMapHeaderBytes && mapLength <= kMaxResourceMapBytes &&
           dataLength <= kMaxResourceDataBytes && (mapOffset >= dataEnd || mapEnd <= dataOffset) &&
           std::max(dataEnd, mapEnd) == size;
}

// Resource bytes are only bounds-checked here, never decompressed, so nothing is charged to the
// context.
Listing ListResourceFork(ByteView fork, Context& /*context*/) {
    Listing listing;
    std::string reason;
    const std::optional<Fork> parsed = ParseFork(fork, &reason);
    if (!parsed) {
        listing.problems.push_back(reason);
        return listing;
    }
    for (const Reference& reference : parsed->pictures) {
        Item item{ResourceKey(reference.id, reference.name), Kind::Pict, {}, {}};
        // A resource whose bytes are not there is listed with its reason, to be reported.
        if (!Fits(parsed->data, reference.dataOffset, 4) ||
            !Fits(parsed->data, reference.dataOffset + size_t{4},
                  Be32(parsed->data, reference.dataOffset))) {
            item.kind = Kind::Unknown;
            item.problem = "resource data beyond the fork";
        }
        listing.items.push_back(std::move(item));
    }
    return listing;
}

// A key is matched by its id alone, and `reason` may be null.
std::optional<ItemBytes> ReadResourceItem(ByteView fork, const std::string& key, Context& context,
                                          std::string* reason) {
    std::string why;
    const KeyParts parts = ParseKey(key);
    const std::optional<Fork> parsed =
        parts.type == KeyParts::Type::Resource ? ParseFork(fork, &why) : std::nullopt;
    if (parsed) {
        for (const Reference& reference : parsed->pictures) {
            if (reference.id != parts.number) {
                continue;
            }
            std::optional<Bytes> data = ResourceData(*parsed, reference, context, &why);
            if (data) {
                return ItemBytes{std::move(*data), Kind::Pict};
            }
            // Only the first reference with the id is tried; when it fails, `why` keeps
            // ResourceData's reason.
            break;
        }
        // `why` is still empty only when the fork parsed but no reference had the id.
        if (why.empty()) {
            why = "no 'PICT' resource " + std::to_string(parts.number);
        }
    } else if (why.empty()) {
        why = "no item " + key;
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return std::nullopt;
}

}  // namespace tessaro::containers
