// AppleSingle (mark 0x00051600) and AppleDouble (0x00051607), versions 1 and 2: a table of
// entries after a 26-byte header; entry 1 is the data fork, 2 the resource fork, 3 the real
// name and 9 the Finder info, whose first eight bytes are the type and the creator.
#include <array>
#include <utility>

#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr uint32_t kSingleMark = 0x00051600;
constexpr uint32_t kDoubleMark = 0x00051607;
// The header holds the mark at byte 0, the version at byte 4 and the 16-bit entry count at byte
// 24.
constexpr size_t kHeaderBytes = 26;
// Each entry is three big-endian 32-bit values: the id, the offset from the start of the file and
// the length.
constexpr size_t kEntryBytes = 12;
constexpr size_t kFinderInfoBytes = 32;

enum EntryId : uint32_t { kDataFork = 1, kResourceFork = 2, kRealName = 3, kFinderInfo = 9 };

bool KnownVersion(uint32_t version) { return version == 0x00010000 || version == 0x00020000; }

}  // namespace

// Only the mark that doubleHeader picks is accepted, so one call tells AppleSingle from
// AppleDouble.
bool SniffAppleSingle(ByteView head, bool doubleHeader) {
    return Fits(head, 0, kHeaderBytes) &&
           Be32(head, 0) == (doubleHeader ? kDoubleMark : kSingleMark) &&
           KnownVersion(Be32(head, 4));
}

std::optional<MacFile> ReadAppleSingle(ByteView bytes, std::string* reason) {
    auto fail = [&](std::string text) -> std::optional<MacFile> {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return std::nullopt;
    };
    if (!SniffAppleSingle(bytes, false) && !SniffAppleSingle(bytes, true)) {
        return fail("not an AppleSingle or AppleDouble file");
    }
    const size_t count = Be16(bytes, 24);
    // The whole table must lie inside the bytes: four entries need 26 + 48 = 74 bytes.
    if (!Fits(bytes, kHeaderBytes, count * kEntryBytes)) {
        return fail("entry table cut short");
    }
    MacFile file;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeaderBytes + i * kEntryBytes;
        const uint32_t id = Be32(bytes, entry);
        const uint32_t offset = Be32(bytes, entry + 4);
        const uint32_t length = Be32(bytes, entry + 8);
        // An entry that runs past the end is named in problems and skipped; the other entries are
        // still read.
        if (!Fits(bytes, offset, length)) {
            file.problems.push_back("entry " + std::to_string(id) + " beyond the end");
            continue;
        }
        const ByteView part = bytes.subspan(offset, length);
        switch (id) {
            case kDataFork:
                // A later entry of the same id replaces what an earlier one stored.
                file.data.assign(part.begin(), part.end());
                break;
            case kResourceFork:
                file.resources.assign(part.begin(), part.end());
                break;
            case kRealName:
                file.name.assign(reinterpret_cast<const char*>(part.data()), part.size());
                break;
            case kFinderInfo:
                // Finder info shorter than eight bytes leaves type and creator as they were.
                if (part.size() >= 8) {
                    file.type = FourCharCode(part, 0);
                    file.creator = FourCharCode(part, 4);
                }
                break;
            default:
                break;
        }
    }
    return file;
}

Bytes WriteAppleSingle(const MacFile& file) {
    // The parts follow the table in this order, each entry's offset being the output size when its
    // part is appended: with four entries the name starts at 74, and a 5-byte name puts the Finder
    // info at 79 and the data fork at 111.
    const std::array<std::pair<uint32_t, size_t>, 4> entries = {{
        {kRealName, file.name.size()},
        {kFinderInfo, kFinderInfoBytes},
        {kDataFork, file.data.size()},
        {kResourceFork, file.resources.size()},
    }};
    Bytes out(kHeaderBytes + entries.size() * kEntryBytes, 0);
    auto put32 = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    };
    put32(0, kSingleMark);
    // Always written as an AppleSingle of version 2.
    put32(4, 0x00020000);
    // The entry count is a big-endian 16-bit value whose high byte is zero for four entries.
    out[24] = 0;
    out[25] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t entry = kHeaderBytes + i * kEntryBytes;
        put32(entry, entries[i].first);
        put32(entry + 4, static_cast<uint32_t>(out.size()));
        put32(entry + 8, static_cast<uint32_t>(entries[i].second));
        switch (entries[i].first) {
            case kRealName:
                out.insert(out.end(), file.name.begin(), file.name.end());
                break;
            case kFinderInfo: {
                // Type and creator are padded with blanks or cut to four characters each, and
                // zeros fill the rest of the 32 bytes.
                std::string info =
                    (file.type + "    ").substr(0, 4) + (file.creator + "    ").substr(0, 4);
                info.resize(kFinderInfoBytes, '\0');
                out.insert(out.end(), info.begin(), info.end());
                break;
            }
            case kDataFork:
                out.insert(out.end(), file.data.begin(), file.data.end());
                break;
            // The only id left in the table is the resource fork.
            default:
                out.insert(out.end(), file.resources.begin(), file.resources.end());
                break;
        }
    }
    return out;
}

}  // namespace tessaro::containers
