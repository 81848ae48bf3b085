// AppleSingle (mark 0x00051600) and AppleDouble (0x00051607), versions 1 and 2: a table of
// entries after a 26-byte header; entry 1 is the data fork, 2 the resource fork, 3 the real
// name and 9 the Finder info, whose first eight bytes are the type and the creator.
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr uint32_t kSingleMark = 0x00051600;
constexpr uint32_t kDoubleMark = 0x00051607;
constexpr size_t kHeaderBytes = 26;
constexpr size_t kEntryBytes = 12;

enum EntryId : uint32_t { kDataFork = 1, kResourceFork = 2, kRealName = 3, kFinderInfo = 9 };

bool KnownVersion(uint32_t version) { return version == 0x00010000 || version == 0x00020000; }

}  // namespace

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
    if (!Fits(bytes, kHeaderBytes, count * kEntryBytes)) {
        return fail("entry table cut short");
    }
    MacFile file;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeaderBytes + i * kEntryBytes;
        const uint32_t id = Be32(bytes, entry);
        const uint32_t offset = Be32(bytes, entry + 4);
        const uint32_t length = Be32(bytes, entry + 8);
        if (!Fits(bytes, offset, length)) {
            file.problems.push_back("entry " + std::to_string(id) + " beyond the end");
            continue;
        }
        const ByteView part = bytes.subspan(offset, length);
        switch (id) {
            case kDataFork:
                file.data.assign(part.begin(), part.end());
                break;
            case kResourceFork:
                file.resources.assign(part.begin(), part.end());
                break;
            case kRealName:
                file.name.assign(reinterpret_cast<const char*>(part.data()), part.size());
                break;
            case kFinderInfo:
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

}  // namespace tessaro::containers
