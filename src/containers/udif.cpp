// UDIF disk images (.dmg): a 512-byte 'koly' trailer at the end of the file points at an XML
// property list, whose "resource-fork" → "blkx" array holds one base64 'mish' block table per
// partition of the disk. Each table maps runs of the disk's 512-byte sectors to chunks of the
// file: zero-filled, raw, or compressed with zlib, bzip2 or ADC. The disk is presented as a
// ByteSource that decompresses the chunks a read touches, so the volume readers meet it as
// they meet a raw image, and a large image is never decompressed whole.
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <list>
#include <string_view>

#include "containers/disk.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

constexpr uint64_t kSector = 512;
constexpr size_t kTrailerBytes = 512;
constexpr size_t kBlockTableHeaderBytes = 204;
constexpr size_t kChunkEntryBytes = 40;

// Chunk types of a block table.
enum ChunkType : uint32_t {
    kZeroFill = 0x00000000,
    kRaw = 0x00000001,
    kIgnore = 0x00000002,
    kAdc = 0x80000004,
    kZlib = 0x80000005,
    kBzip2 = 0x80000006,
    kLzfse = 0x80000007,
    kComment = 0x7FFFFFFE,
    kEnd = 0xFFFFFFFF,
};

uint64_t Be64(ByteView b, size_t at) { return uint64_t{Be32(b, at)} << 32 | Be32(b, at + 4); }

// a + b, false when it overflows.
bool Add(uint64_t a, uint64_t b, uint64_t* sum) { return !__builtin_add_overflow(a, b, sum); }

bool Fail(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
    return false;
}

// One run of the disk's sectors and where its bytes are in the file.
struct Chunk {
    uint32_t type = kZeroFill;
    uint64_t firstSector = 0;  // on the whole disk
    uint64_t sectors = 0;
    uint64_t offset = 0;  // in the file
    uint64_t length = 0;
};

// One 'blkx' entry: a partition of the disk, named as the image names it ("disk image
// (Apple_HFS : 2)").
struct Partition {
    std::string name;
    uint64_t firstSector = 0;
    uint64_t sectors = 0;
};

struct Layout {
    uint64_t dataForkOffset = 0;
    uint64_t sectors = 0;       // of the whole disk
    std::vector<Chunk> chunks;  // sorted by first sector, not overlapping
    std::vector<Partition> partitions;
};

// ---- The property list -------------------------------------------------------------------

// The text between the first `open` at or after `from` and the next `close`, before `end`;
// `next` is set past `close`. Empty view and false when there is none.
bool Element(std::string_view xml, size_t from, size_t end, std::string_view open,
             std::string_view close, std::string_view* inner, size_t* next) {
    const size_t start = xml.find(open, from);
    if (start == std::string_view::npos || start >= end) {
        return false;
    }
    const size_t stop = xml.find(close, start + open.size());
    if (stop == std::string_view::npos || stop + close.size() > end) {
        return false;
    }
    *inner = xml.substr(start + open.size(), stop - start - open.size());
    *next = stop + close.size();
    return true;
}

// Base64 as property lists write it: whitespace anywhere, '=' padding at the end.
std::optional<Bytes> DecodeBase64(std::string_view text, std::string* reason) {
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        } else if (c == '=') {
            padded = true;
            continue;
        } else {
            Fail(reason, "a block table's base64 holds a character outside base64");
            return std::nullopt;
        }
        if (padded) {
            Fail(reason, "a block table's base64 goes on after its padding");
            return std::nullopt;
        }
        bits = bits << 6 | static_cast<uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) {
        Fail(reason, "a block table's base64 is cut off");
        return std::nullopt;
    }
    if (count >= 2) {
        out.push_back(static_cast<uint8_t>(bits >> (count == 2 ? 4 : 10)));
    }
    if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return out;
}

// The 'blkx' entries of the property list: their names and decoded block tables. Reads only
// what it needs: the "blkx" key after "resource-fork", its array, and in each dict of the
// array the "Data" and "Name" values.
bool ParseBlkx(std::string_view xml, std::vector<std::pair<std::string, Bytes>>* tables,
               std::string* reason) {
    const size_t fork = xml.find("<key>resource-fork</key>");
    const size_t blkx = fork == std::string_view::npos ? fork : xml.find("<key>blkx</key>", fork);
    std::string_view array;
    size_t arrayEnd = 0;
    if (blkx == std::string_view::npos ||
        !Element(xml, blkx, xml.size(), "<array>", "</array>", &array, &arrayEnd)) {
        return Fail(reason, "the property list has no resource-fork blkx array");
    }
    const size_t end = arrayEnd;
    size_t at = static_cast<size_t>(array.data() - xml.data());
    std::string_view dict;
    while (Element(xml, at, end, "<dict>", "</dict>", &dict, &at)) {
        if (tables->size() >= kMaxUdifPartitions) {
            return Fail(reason, "more partitions than the limit");
        }
        std::string name;
        std::string_view value;
        size_t after = 0;
        const size_t nameKey = dict.find("<key>Name</key>");
        if (nameKey != std::string_view::npos &&
            Element(dict, nameKey, dict.size(), "<string>", "</string>", &value, &after)) {
            name = std::string(value.substr(0, 255));
        }
        const size_t dataKey = dict.find("<key>Data</key>");
        if (dataKey == std::string_view::npos ||
            !Element(dict, dataKey, dict.size(), "<data>", "</data>", &value, &after)) {
            return Fail(reason, "a blkx entry has no Data");
        }
        std::optional<Bytes> table = DecodeBase64(value, reason);
        if (!table) {
            return false;
        }
        tables->emplace_back(std::move(name), std::move(*table));
    }
    return true;
}

// ---- The trailer and the block tables -------------------------------------------------------

// Adds the chunks of one 'mish' table to `layout`.
bool ReadBlockTable(ByteView table, const std::string& name, uint64_t fileSize, Layout* layout,
                    std::string* reason) {
    if (!Fits(table, 0, kBlockTableHeaderBytes) || FourCharCode(table, 0) != "mish") {
        return Fail(reason, "a blkx entry is not a block table");
    }
    const uint64_t firstSector = Be64(table, 8);
    const uint64_t sectors = Be64(table, 16);
    const uint64_t dataOffset = Be64(table, 24);
    const uint32_t count = Be32(table, 200);
    if (!Fits(table, kBlockTableHeaderBytes, uint64_t{count} * kChunkEntryBytes)) {
        return Fail(reason, "a block table is shorter than its chunk count");
    }
    uint64_t partitionEnd = 0;
    if (!Add(firstSector, sectors, &partitionEnd) || partitionEnd > kMaxUdifDiskBytes / kSector) {
        return Fail(reason, "a partition lies beyond the size limit");
    }
    layout->partitions.push_back({name, firstSector, sectors});
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kBlockTableHeaderBytes + size_t{i} * kChunkEntryBytes;
        Chunk chunk;
        chunk.type = Be32(table, at);
        if (chunk.type == kEnd) {
            break;
        }
        if (chunk.type == kComment) {
            continue;
        }
        if (chunk.type != kZeroFill && chunk.type != kRaw && chunk.type != kIgnore &&
            chunk.type != kAdc && chunk.type != kZlib && chunk.type != kBzip2 &&
            chunk.type != kLzfse) {
            return Fail(reason, "a chunk of unknown type " + std::to_string(chunk.type));
        }
        if (layout->chunks.size() >= kMaxUdifChunks) {
            return Fail(reason, "more chunks than the limit");
        }
        chunk.sectors = Be64(table, at + 16);
        uint64_t chunkEnd = 0;
        if (!Add(firstSector, Be64(table, at + 8), &chunk.firstSector) ||
            !Add(chunk.firstSector, chunk.sectors, &chunkEnd) || chunkEnd > partitionEnd) {
            return Fail(reason, "a chunk lies outside its partition");
        }
        const bool compressed = chunk.type == kAdc || chunk.type == kZlib || chunk.type == kBzip2 ||
                                chunk.type == kLzfse;
        if (compressed && chunk.sectors > kMaxUdifChunkBytes / kSector) {
            return Fail(reason, "a compressed chunk of " + std::to_string(chunk.sectors) +
                                    " sectors is beyond the size limit");
        }
        chunk.length = Be64(table, at + 32);
        uint64_t fileEnd = 0;
        if (chunk.type != kZeroFill && chunk.type != kIgnore &&
            (!Add(layout->dataForkOffset, dataOffset, &chunk.offset) ||
             !Add(chunk.offset, Be64(table, at + 24), &chunk.offset) ||
             !Add(chunk.offset, chunk.length, &fileEnd) || fileEnd > fileSize)) {
            return Fail(reason, "a chunk's data lies past the end of the file");
        }
        if (compressed && chunk.length > kMaxUdifChunkBytes) {
            return Fail(reason, "a chunk's data is beyond the size limit");
        }
        if (chunk.type == kRaw && chunk.length != chunk.sectors * kSector) {
            return Fail(reason, "a raw chunk's length is not its sectors'");
        }
        if (chunk.sectors > 0) {
            layout->chunks.push_back(chunk);
        }
    }
    layout->sectors = std::max(layout->sectors, partitionEnd);
    return true;
}

// The layout of the UDIF image in `file`: false with `reason` when it is not one or its
// trailer, property list or block tables are broken.
bool ReadLayout(const ByteSource& file, Layout* layout, std::string* reason) {
    const uint64_t size = file.Size();
    std::array<uint8_t, kTrailerBytes> trailer{};
    if (size < kTrailerBytes || !file.ReadAt(size - kTrailerBytes, trailer, reason) ||
        FourCharCode(trailer, 0) != "koly") {
        return Fail(reason, "no UDIF trailer ('koly') at the end");
    }
    const ByteView koly(trailer);
    layout->dataForkOffset = Be64(koly, 24);
    const uint64_t xmlOffset = Be64(koly, 216);
    const uint64_t xmlLength = Be64(koly, 224);
    uint64_t xmlEnd = 0;
    if (xmlLength == 0) {
        return Fail(reason, "the image has no property list (an old resource-fork image)");
    }
    if (!Add(xmlOffset, xmlLength, &xmlEnd) || xmlEnd > size - kTrailerBytes) {
        return Fail(reason, "the property list lies past the end of the file");
    }
    if (xmlLength > kMaxUdifPropertyListBytes) {
        return Fail(reason, "the property list is beyond the size limit");
    }
    const std::optional<Bytes> xml = ReadBytes(file, xmlOffset, xmlLength, reason);
    if (!xml) {
        return false;
    }
    std::vector<std::pair<std::string, Bytes>> tables;
    if (!ParseBlkx(std::string_view(reinterpret_cast<const char*>(xml->data()), xml->size()),
                   &tables, reason)) {
        return false;
    }
    for (const auto& [name, table] : tables) {
        if (!ReadBlockTable(table, name, size, layout, reason)) {
            return false;
        }
    }
    std::sort(layout->chunks.begin(), layout->chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.firstSector < b.firstSector; });
    for (size_t i = 1; i < layout->chunks.size(); ++i) {
        const Chunk& before = layout->chunks[i - 1];
        if (before.firstSector + before.sectors > layout->chunks[i].firstSector) {
            return Fail(reason,
                        "two chunks claim sector " + std::to_string(layout->chunks[i].firstSector));
        }
    }
    return true;
}

// ---- Decompression ------------------------------------------------------------------------

// Apple Data Compression: a byte with the high bit set starts a literal run of (b & 0x7F) + 1
// bytes; 01xxxxxx is a copy of (b & 0x3F) + 4 bytes from a 16-bit distance; 00xxxxyy a copy of
// ((b >> 2) & 0x0F) + 3 bytes from a 10-bit distance. Distances count back from the byte
// before the next one written. Fills `out` whole or fails.
bool DecompressAdc(ByteView in, std::span<uint8_t> out, std::string* reason) {
    size_t i = 0;
    size_t o = 0;
    while (o < out.size()) {
        if (i >= in.size()) {
            return Fail(reason, "ADC data ends before its sectors are filled");
        }
        const uint8_t b = in[i++];
        if (b & 0x80) {
            const size_t run = (b & 0x7F) + 1u;
            if (run > in.size() - i || run > out.size() - o) {
                return Fail(reason, "an ADC literal run reaches past its data");
            }
            std::copy_n(in.begin() + static_cast<ptrdiff_t>(i), run, out.begin() + o);
            i += run;
            o += run;
            continue;
        }
        size_t length;
        size_t distance;
        if (b & 0x40) {
            if (in.size() - i < 2) {
                return Fail(reason, "an ADC copy is cut off");
            }
            length = (b & 0x3Fu) + 4;
            distance = Be16(in, i);
            i += 2;
        } else {
            if (in.size() - i < 1) {
                return Fail(reason, "an ADC copy is cut off");
            }
            length = ((b >> 2) & 0x0Fu) + 3;
            distance = (b & 0x03u) << 8 | in[i++];
        }
        if (distance + 1 > o || length > out.size() - o) {
            return Fail(reason, "an ADC copy reaches outside its output");
        }
        for (size_t k = 0; k < length; ++k, ++o) {  // may overlap itself: byte by byte
            out[o] = out[o - distance - 1];
        }
    }
    return true;
}

bool DecompressZlib(ByteView in, std::span<uint8_t> out, std::string* reason) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return Fail(reason, "zlib cannot start");
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return whole || Fail(reason, status == Z_STREAM_END ? "a zlib chunk is shorter than its sectors"
                                 : status == Z_BUF_ERROR && z.avail_out == 0
                                     ? "a zlib chunk is longer than its sectors"
                                     : "a zlib chunk is broken");
}

bool DecompressBzip2(ByteView in, std::span<uint8_t> out, std::string* reason) {
    auto length = static_cast<unsigned int>(out.size());
    const int status =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                   const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                   static_cast<unsigned int>(in.size()), 0, 0);
    if (status == BZ_OUTBUFF_FULL) {
        return Fail(reason, "a bzip2 chunk is longer than its sectors");
    }
    if (status != BZ_OK) {
        return Fail(reason, "a bzip2 chunk is broken");
    }
    return length == out.size() || Fail(reason, "a bzip2 chunk is shorter than its sectors");
}

// ---- The disk -----------------------------------------------------------------------------

// The whole disk of a UDIF image: sectors no chunk claims read as zeros. Keeps the last few
// decompressed chunks; every decompression is charged to the context's budget.
class UdifSource final : public ByteSource {
  public:
    UdifSource(const ByteSource& file, Layout layout, Context& context)
        : file_(file), layout_(std::move(layout)), context_(context) {}

    uint64_t Size() const override { return layout_.sectors * kSector; }

    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override {
        uint64_t end = 0;
        if (!Add(offset, out.size(), &end) || end > Size()) {
            return Fail(reason, "a read lies past the end of the disk image");
        }
        std::fill(out.begin(), out.end(), uint8_t{0});
        // The first chunk that ends after `offset`.
        auto it = std::upper_bound(layout_.chunks.begin(), layout_.chunks.end(), offset,
                                   [](uint64_t at, const Chunk& chunk) {
                                       return at < (chunk.firstSector + chunk.sectors) * kSector;
                                   });
        for (; it != layout_.chunks.end() && it->firstSector * kSector < end; ++it) {
            const uint64_t chunkStart = it->firstSector * kSector;
            const uint64_t from = std::max(offset, chunkStart);
            const uint64_t to = std::min(end, chunkStart + it->sectors * kSector);
            const std::span<uint8_t> part =
                out.subspan(static_cast<size_t>(from - offset), static_cast<size_t>(to - from));
            if (!ReadChunk(*it, from - chunkStart, part, reason)) {
                return false;
            }
        }
        return true;
    }

  private:
    struct Cached {
        uint64_t firstSector;
        Bytes bytes;
    };

    bool ReadChunk(const Chunk& chunk, uint64_t at, std::span<uint8_t> out,
                   std::string* reason) const {
        switch (chunk.type) {
            case kZeroFill:
            case kIgnore:
                return true;
            case kRaw:
                return file_.ReadAt(chunk.offset + at, out, reason);
            case kLzfse:
                return Fail(reason, "LZFSE chunks are not supported");
            default:
                break;
        }
        const Bytes* bytes = Decompressed(chunk, reason);
        if (bytes == nullptr) {
            return false;
        }
        std::copy_n(bytes->begin() + static_cast<ptrdiff_t>(at), out.size(), out.begin());
        return true;
    }

    // The decompressed sectors of `chunk`, from the cache or decompressed now.
    const Bytes* Decompressed(const Chunk& chunk, std::string* reason) const {
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->firstSector == chunk.firstSector) {
                cache_.splice(cache_.begin(), cache_, it);
                return &cache_.front().bytes;
            }
        }
        const uint64_t size = chunk.sectors * kSector;
        if (!context_.Inflate(size)) {
            Fail(reason, "decompressed bytes beyond the limit");
            return nullptr;
        }
        const std::optional<Bytes> packed = ReadBytes(file_, chunk.offset, chunk.length, reason);
        if (!packed) {
            return nullptr;
        }
        Bytes bytes(static_cast<size_t>(size));
        const bool done = chunk.type == kAdc    ? DecompressAdc(*packed, bytes, reason)
                          : chunk.type == kZlib ? DecompressZlib(*packed, bytes, reason)
                                                : DecompressBzip2(*packed, bytes, reason);
        if (!done) {
            return nullptr;
        }
        if (cache_.size() >= kUdifCachedChunks) {
            cache_.pop_back();
        }
        cache_.push_front({chunk.firstSector, std::move(bytes)});
        return &cache_.front().bytes;
    }

    const ByteSource& file_;
    Layout layout_;
    Context& context_;
    mutable std::list<Cached> cache_;
};

// The partitions worth reading on their own when the whole disk shows no volume: all of
// them, unless a single one is the whole disk.
std::vector<Partition> SeparatePartitions(const Layout& layout) {
    if (layout.partitions.size() == 1 && layout.partitions.front().firstSector == 0 &&
        layout.partitions.front().sectors == layout.sectors) {
        return {};
    }
    return layout.partitions;
}

// Whether `file` ends in a UDIF trailer. A .dmg without one is a raw disk (the read-write and
// CD master images of the Mac's disk utility).
bool HasTrailer(const ByteSource& file) {
    std::array<uint8_t, 4> mark{};
    return file.Size() >= kTrailerBytes &&
           file.ReadAt(file.Size() - kTrailerBytes, mark, nullptr) &&
           FourCharCode(mark, 0) == "koly";
}

}  // namespace

bool SniffUdifName(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.size() - dot != 4) {
        return false;
    }
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return ext == "dmg";
}

Listing ListUdif(const ByteSource& file, Scope scope, Context& context) {
    if (!HasTrailer(file)) {
        return ListDisk(file, scope, context);
    }
    Listing listing;
    std::string reason;
    Layout layout;
    if (!ReadLayout(file, &layout, &reason)) {
        listing.problems.push_back("disk image: " + reason);
        return listing;
    }
    const std::vector<Partition> partitions = SeparatePartitions(layout);
    const UdifSource disk(file, std::move(layout), context);
    listing = ListDisk(disk, scope, context);
    if (!listing.items.empty()) {
        return listing;
    }
    // No volume found on the whole disk (or one without pictures): each partition on its own.
    Listing parts;
    for (const Partition& partition : partitions) {
        const SliceSource slice(disk, partition.firstSector * kSector, partition.sectors * kSector);
        Listing found = ListDisk(slice, scope, context);
        for (Item& item : found.items) {
            parts.items.push_back(std::move(item));
        }
        if (!found.items.empty()) {
            for (std::string& problem : found.problems) {
                parts.problems.push_back(partition.name + ": " + problem);
            }
        }
    }
    return parts.items.empty() ? listing : parts;
}

std::optional<ItemBytes> ReadUdifItem(const ByteSource& file, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes) {
    if (!HasTrailer(file)) {
        return ReadDiskItem(file, key, scope, context, reason, notes);
    }
    Layout layout;
    if (!ReadLayout(file, &layout, reason)) {
        return std::nullopt;
    }
    const std::vector<Partition> partitions = SeparatePartitions(layout);
    const UdifSource disk(file, std::move(layout), context);
    std::optional<ItemBytes> item = ReadDiskItem(disk, key, scope, context, reason, notes);
    for (size_t i = 0; !item && i < partitions.size(); ++i) {
        const SliceSource slice(disk, partitions[i].firstSector * kSector,
                                partitions[i].sectors * kSector);
        item = ReadDiskItem(slice, key, scope, context, reason, notes);
    }
    return item;
}

}  // namespace tessaro::containers
