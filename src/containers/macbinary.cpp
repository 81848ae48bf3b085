// MacBinary I, II and III: a 128-byte header (name, Finder type and creator, fork lengths;
// II and III add a CRC-16 of the header, III the mark 'mBIN' at 102), then the data fork and
// the resource fork, each padded to a multiple of 128 bytes.
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint32_t kLargestFork = 0x7FFFFFFF;

uint64_t Padded(uint64_t length) { return (length + 127) / 128 * 128; }

struct Header {
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
    uint64_t dataStart = kHeaderBytes;
    bool checked = false;  // II or III: the CRC matched
};

// The header's fields when `head` holds a plausible MacBinary header for a file of `size`
// bytes.
std::optional<Header> ParseHeader(ByteView head, uint64_t size) {
    if (head.size() < kHeaderBytes || head[0] != 0 || head[74] != 0 || head[82] != 0 ||
        head[1] < 1 || head[1] > 63) {
        return std::nullopt;
    }
    Header header;
    header.dataLength = Be32(head, 83);
    header.resourceLength = Be32(head, 87);
    if (header.dataLength > kLargestFork || header.resourceLength > kLargestFork) {
        return std::nullopt;
    }
    header.checked = Crc16Xmodem(head.first(124)) == Be16(head, 124);
    if (header.checked) {
        // A secondary header follows the first one, padded to 128 bytes.
        header.dataStart += Padded(Be16(head, 120));
    } else {
        // MacBinary I left the later header bytes zero.
        for (size_t i = 99; i < kHeaderBytes; ++i) {
            if (head[i] != 0) {
                return std::nullopt;
            }
        }
    }
    const uint64_t least =
        header.dataStart + header.dataLength +
        (header.resourceLength != 0
             ? Padded(header.dataLength) - header.dataLength + header.resourceLength
             : 0);
    const uint64_t most =
        header.dataStart + Padded(header.dataLength) + Padded(header.resourceLength) + kHeaderBytes;
    if (header.dataLength == 0 && header.resourceLength == 0) {
        return std::nullopt;
    }
    // Without the CRC only a file of exactly the right length is taken for MacBinary.
    if (size < least || (!header.checked && size > most)) {
        return std::nullopt;
    }
    return header;
}

}  // namespace

bool SniffMacBinary(ByteView head, uint64_t size) { return ParseHeader(head, size).has_value(); }

std::optional<MacFile> ReadMacBinary(ByteView bytes, std::string* reason) {
    const std::optional<Header> header = ParseHeader(bytes, bytes.size());
    if (!header) {
        if (reason != nullptr) {
            *reason = "not a MacBinary file";
        }
        return std::nullopt;
    }
    MacFile file;
    file.name.assign(reinterpret_cast<const char*>(bytes.data() + 2), bytes[1]);
    file.type = FourCharCode(bytes, 65);
    file.creator = FourCharCode(bytes, 69);
    const uint64_t resourceStart = header->dataStart + Padded(header->dataLength);
    // ParseHeader checked that both forks lie within the file.
    file.data.assign(
        bytes.begin() + static_cast<std::ptrdiff_t>(header->dataStart),
        bytes.begin() + static_cast<std::ptrdiff_t>(header->dataStart + header->dataLength));
    if (header->resourceLength != 0) {
        file.resources.assign(
            bytes.begin() + static_cast<std::ptrdiff_t>(resourceStart),
            bytes.begin() + static_cast<std::ptrdiff_t>(resourceStart + header->resourceLength));
    }
    return file;
}

}  // namespace tessaro::containers
