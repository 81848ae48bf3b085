// Office 97-2004 documents: OLE2 compound files (a FAT of sectors, a directory of streams, a
// mini stream for small ones) whose streams hold OfficeArt blip records. A PICT blip (record
// type 0xF01C, instance 0x542, or 0x543 with a second 16-byte id) carries a 34-byte metafile
// header and the picture without its 512-byte file header, zlib-compressed. PowerPoint keeps
// them in "Pictures", Word in "Data" and its document and table streams, Excel in drawing
// records that continue across CONTINUE records.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <set>

#include "containers/item_ref.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

// The compound file signature at byte 0; SniffOffice checks nothing else.
constexpr std::array<uint8_t, 8> kMark = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderBytes = 512;
// Sector numbers above kLastRegularSector are markers, not sectors: kEndOfChain ends a chain, and
// the loops below skip the others or treat them as a broken chain.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;
// The header itself holds the first 109 FAT sector numbers from byte 76 (76 + 109 × 4 = 512);
// further ones come through the DIFAT chain in ReadFat.
constexpr size_t kHeaderFatEntries = 109;
constexpr size_t kDirectoryEntryBytes = 128;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;

constexpr uint16_t kPictBlip = 0xF01C;
constexpr uint16_t kPictInstance = 0x542;
constexpr uint16_t kPictInstanceTwoIds = 0x543;
constexpr size_t kBlipIdBytes = 16;
constexpr size_t kMetafileHeaderBytes = 34;
// The byte at offset 32 of a blip's metafile header: 0x00 means zlib data, 0xFE means the picture
// is kept as is.
constexpr uint8_t kDeflated = 0x00;
constexpr uint8_t kStored = 0xFE;

// Excel's drawing records and the record that continues them.
constexpr uint16_t kDrawingGroupRecord = 0x00EB;
constexpr uint16_t kDrawingRecord = 0x00EC;
constexpr uint16_t kContinueRecord = 0x003C;

// The streams searched for pictures, in this order.
constexpr std::array<std::string_view, 7> kPictureStreams = {
    "Pictures", "Data", "WordDocument", "1Table", "0Table", "Workbook", "Book"};

bool IsExcelStream(std::string_view name) { return name == "Workbook" || name == "Book"; }

struct Stream {
    // UTF-16 units of 0x80 and above become '?', so such a name never equals any name in
    // kPictureStreams.
    std::string name;  // ASCII part of the UTF-16 name
    uint32_t start = 0;
    uint64_t size = 0;
};

// Open must succeed before Streams or ReadStream are used, because they rely on fat_, root_ and
// streams_, which Open fills; the bytes are viewed, not owned, so the caller keeps them alive.
class CompoundFile {
  public:
    explicit CompoundFile(ByteView bytes) : bytes_(bytes) {}

    bool Open(std::string* reason) {
        if (bytes_.size() < kHeaderBytes) {
            *reason = "compound file header cut short";
            return false;
        }
        // A shift of 9 gives 512-byte sectors and 12 gives 4096; the mini sector shift must be 6
        // because ReadStream assumes 64-byte mini sectors.
        const uint16_t shift = Le16(bytes_, 30);
        const uint16_t miniShift = Le16(bytes_, 32);
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            *reason = "unknown compound file sector size";
            return false;
        }
        sectorBytes_ = size_t{1} << shift;
        miniCutoff_ = Le32(bytes_, 56);
        // Used as a step bound on every chain walk: a chain that takes more steps than the file
        // has sectors must loop.
        sectorCount_ = bytes_.size() / sectorBytes_;
        if (!ReadFat(reason)) {
            return false;
        }
        // The directory chain starts at the sector named at offset 48; size 0 reads it to its end.
        const std::optional<Bytes> directory = ReadChain(Le32(bytes_, 48), 0, reason);
        if (!directory) {
            return false;
        }
        const size_t entries =
            std::min(directory->size() / kDirectoryEntryBytes, kMaxCompoundDirectoryEntries);
        for (size_t i = 0; i < entries; ++i) {
            const ByteView entry =
                ByteView(*directory).subspan(i * kDirectoryEntryBytes, kDirectoryEntryBytes);
            // The name length in bytes sits at offset 64 and is capped at 64 (32 UTF-16 units);
            // the copy also stops at the first zero unit.
            const size_t nameBytes = std::min<size_t>(Le16(entry, 64), 64);
            Stream stream;
            for (size_t c = 0; c + 1 < nameBytes; c += 2) {
                const uint16_t unit = Le16(entry, c);
                if (unit == 0) {
                    break;
                }
                stream.name += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            stream.start = Le32(entry, 116);
            // Only the low 32 bits of the stream size are kept.
            stream.size = Le64(entry, 120) & 0xFFFFFFFF;
            // The root entry's start and size locate the mini stream; entries of any type other
            // than root or stream are dropped.
            if (entry[66] == kRootEntry) {
                root_ = stream;
            } else if (entry[66] == kStreamEntry) {
                streams_.push_back(stream);
            }
        }
        return true;
    }

    const std::vector<Stream>& Streams() const { return streams_; }

    // A stream's bytes, from the mini stream when it is small.
    std::optional<Bytes> ReadStream(const Stream& stream, std::string* reason) {
        // The size is checked before anything is read or allocated.
        if (stream.size > kMaxItemBytes) {
            *reason = "stream " + stream.name + " beyond the limit";
            return std::nullopt;
        }
        // Streams at or above the cutoff use regular sectors: with a 4096 cutoff, a 4096-byte
        // stream goes through the FAT, a 4095-byte one through the mini stream.
        if (stream.size >= miniCutoff_) {
            return ReadChain(stream.start, stream.size, reason);
        }
        // The mini stream and mini FAT are loaded on first need and kept. After a failure
        // miniStream_ is left empty rather than nullopt, so there is no retry and later small
        // streams fail the chain checks.
        if (!miniStream_) {
            miniStream_ = ReadChain(root_.start, root_.size, reason);
            if (!miniStream_ || !ReadMiniFat(reason)) {
                miniStream_ = Bytes();
                return std::nullopt;
            }
        }
        Bytes out;
        uint32_t sector = stream.start;
        // More steps than the mini FAT has entries means the chain runs in a circle.
        for (uint64_t steps = 0; out.size() < stream.size; ++steps) {
            const size_t at = size_t{sector} * 64;
            if (sector >= miniFat_.size() || steps > miniFat_.size() ||
                !Fits(*miniStream_, at, 64)) {
                *reason = "mini stream chain of " + stream.name + " broken";
                return std::nullopt;
            }
            // The last mini sector is taken in part: a 100-byte stream takes 64 bytes, then 36.
            const size_t take = std::min<uint64_t>(64, stream.size - out.size());
            out.insert(out.end(), miniStream_->begin() + static_cast<std::ptrdiff_t>(at),
                       miniStream_->begin() + static_cast<std::ptrdiff_t>(at + take));
            sector = miniFat_[sector];
        }
        return out;
    }

  private:
    bool ReadFat(std::string* reason) {
        std::vector<uint32_t> fatSectors;
        for (size_t i = 0; i < kHeaderFatEntries; ++i) {
            fatSectors.push_back(Le32(bytes_, 76 + i * 4));
        }
        uint32_t difat = Le32(bytes_, 68);
        // Each DIFAT sector holds FAT sector numbers in all but its last 4 bytes (127 for 512-byte
        // sectors), and those last 4 bytes name the next DIFAT sector.
        for (uint64_t steps = 0; difat <= kLastRegularSector; ++steps) {
            // Sector n starts at (n + 1) × sectorBytes_, because the header occupies the slot of
            // the first sector.
            const uint64_t at = (uint64_t{difat} + 1) * sectorBytes_;
            if (steps > sectorCount_ || !Fits(bytes_, at, sectorBytes_)) {
                *reason = "compound file sector table broken";
                return false;
            }
            for (size_t i = 0; i + 4 < sectorBytes_; i += 4) {
                fatSectors.push_back(Le32(bytes_, at + i));
            }
            difat = Le32(bytes_, at + sectorBytes_ - 4);
        }
        for (uint32_t sector : fatSectors) {
            // Unused header slots hold marker values and are skipped.
            if (sector > kLastRegularSector) {
                continue;
            }
            const uint64_t at = (uint64_t{sector} + 1) * sectorBytes_;
            // The limit is checked before each sector is appended, so fat_ may end up one sector's
            // entries beyond kMaxCompoundSectors.
            if (!Fits(bytes_, at, sectorBytes_) || fat_.size() > kMaxCompoundSectors) {
                *reason = "compound file sector table broken";
                return false;
            }
            for (size_t i = 0; i < sectorBytes_; i += 4) {
                fat_.push_back(Le32(bytes_, at + i));
            }
        }
        return true;
    }

    bool ReadMiniFat(std::string* reason) {
        // The mini FAT chain starts at the sector named at offset 60.
        const std::optional<Bytes> table = ReadChain(Le32(bytes_, 60), 0, reason);
        if (!table) {
            return false;
        }
        for (size_t i = 0; i + 4 <= table->size(); i += 4) {
            miniFat_.push_back(Le32(*table, i));
        }
        return true;
    }

    // The sectors of a chain, cut to `size` bytes (0: the whole chain). A chain that leaves
    // the file or runs in a circle is broken.
    std::optional<Bytes> ReadChain(uint32_t sector, uint64_t size, std::string* reason) {
        Bytes out;
        // With size 0 the walk runs to kEndOfChain; otherwise it stops once enough bytes are read,
        // so a chain longer than the stream is not followed further.
        for (uint64_t steps = 0; sector != kEndOfChain && (size == 0 || out.size() < size);
             ++steps) {
            const uint64_t at = (uint64_t{sector} + 1) * sectorBytes_;
            if (sector > kLastRegularSector || sector >= fat_.size() || steps > sectorCount_ ||
                !Fits(bytes_, at, sectorBytes_)) {
                *reason = "compound file sector chain broken at sector " + std::to_string(sector);
                return std::nullopt;
            }
            out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(at + sectorBytes_));
            sector = fat_[sector];
        }
        if (size != 0) {
            if (out.size() < size) {
                *reason = "compound file stream cut short";
                return std::nullopt;
            }
            // Whole sectors were copied, so the last one is trimmed to the stream's length.
            out.resize(size);
        }
        return out;
    }

    ByteView bytes_;
    size_t sectorBytes_ = 512;
    uint64_t miniCutoff_ = 4096;
    uint64_t sectorCount_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    // nullopt until the first small stream is read.
    std::optional<Bytes> miniStream_;
    Stream root_;
    std::vector<Stream> streams_;
};

// Excel's drawing records with their continuations, joined into one run of OfficeArt
// records.
Bytes JoinDrawingRecords(ByteView workbook) {
    Bytes joined;
    bool inDrawing = false;
    // Each BIFF record is a 2-byte type, a 2-byte length and its payload; the scan stops at the
    // first record that runs past the end.
    for (size_t at = 0; Fits(workbook, at, 4);) {
        const uint16_t type = Le16(workbook, at);
        const uint16_t length = Le16(workbook, at + 2);
        if (!Fits(workbook, at + 4, length)) {
            break;
        }
        const bool drawing = type == kDrawingGroupRecord || type == kDrawingRecord;
        // Only the payloads are joined, without their headers, so a blip split across a drawing
        // record and its CONTINUE records becomes one run again. A CONTINUE counts only when it
        // directly follows a drawing record or another joined CONTINUE.
        if (drawing || (inDrawing && type == kContinueRecord)) {
            joined.insert(joined.end(), workbook.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          workbook.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        }
        inDrawing = drawing || (inDrawing && type == kContinueRecord);
        at += 4 + size_t{length};
    }
    return joined;
}

// A PICT blip found in a stream.
struct Blip {
    std::array<uint8_t, kBlipIdBytes> id{};
    uint32_t size = 0;  // uncompressed
    uint8_t compression = 0;
    ByteView data;
    size_t offset = 0;  // of the data in its stream, for messages
};

// Every PICT blip in `stream`, found by their record headers.
void FindBlips(ByteView stream, std::vector<Blip>& blips, std::set<std::array<uint8_t, 16>>& seen) {
    // The scan moves one byte at a time until a record header passes every check, so blips are
    // found wherever they lie in the stream.
    for (size_t at = 0; Fits(stream, at, 8);) {
        const uint16_t versionInstance = Le16(stream, at);
        // The low 4 bits are the version and must be 0; the upper 12 are the instance: 0x5420
        // gives instance 0x542.
        const uint16_t instance = versionInstance >> 4;
        const uint32_t length = Le32(stream, at + 4);
        // Instance 0x543 has two 16-byte ids, so its metafile header starts 32 bytes into the
        // record instead of 16.
        const size_t ids = instance == kPictInstanceTwoIds ? 2 * kBlipIdBytes : kBlipIdBytes;
        if (Le16(stream, at + 2) != kPictBlip || (versionInstance & 0xF) != 0 ||
            (instance != kPictInstance && instance != kPictInstanceTwoIds) ||
            !Fits(stream, at + 8, length) || length < ids + kMetafileHeaderBytes) {
            ++at;
            continue;
        }
        const ByteView record = stream.subspan(at + 8, length);
        const ByteView header = record.subspan(ids, kMetafileHeaderBytes);
        Blip blip;
        std::copy_n(record.begin(), kBlipIdBytes, blip.id.begin());
        blip.size = Le32(header, 0);
        // The saved (stored) length is at offset 28 of the metafile header. It must fit in the
        // rest of the record; that subtraction cannot underflow because the length was checked
        // against ids + 34.
        const uint32_t saved = Le32(header, 28);
        blip.compression = header[32];
        const size_t dataStart = ids + kMetafileHeaderBytes;
        if (saved > record.size() - dataStart ||
            (blip.compression != kDeflated && blip.compression != kStored)) {
            ++at;
            continue;
        }
        blip.data = record.subspan(dataStart, saved);
        blip.offset = at + 8 + dataStart;
        // Only the first id is compared, and a blip whose id was seen before is dropped, so a
        // picture in several streams is listed once, where it is first met.
        if (seen.insert(blip.id).second) {
            blips.push_back(blip);
        }
        // A blip that passes is skipped whole; a rejected header only advances one byte.
        at += 8 + size_t{length};
    }
}

// Blip::data views the stream bytes held in `keep`, so `keep` must outlive the returned blips.
std::optional<std::vector<Blip>> AllBlips(CompoundFile& file, std::vector<Bytes>& keep,
                                          std::vector<std::string>& problems, std::string* reason) {
    if (!file.Open(reason)) {
        return std::nullopt;
    }
    std::vector<Blip> blips;
    std::set<std::array<uint8_t, 16>> seen;
    // The outer loop runs over the wanted names, so pictures are numbered in kPictureStreams
    // order, not directory order; each stream with a wanted name is read.
    for (std::string_view wanted : kPictureStreams) {
        for (const Stream& stream : file.Streams()) {
            if (stream.name != wanted) {
                continue;
            }
            std::string why;
            std::optional<Bytes> bytes = file.ReadStream(stream, &why);
            if (!bytes) {
                // A stream that cannot be read is recorded as a problem and the search goes on.
                problems.push_back(why);
                continue;
            }
            keep.push_back(IsExcelStream(wanted) ? JoinDrawingRecords(*bytes) : std::move(*bytes));
            FindBlips(keep.back(), blips, seen);
            if (blips.size() > kMaxEntriesPerContainer) {
                *reason = "more pictures than the limit";
                return std::nullopt;
            }
        }
    }
    return blips;
}

std::optional<Bytes> Inflate(const Blip& blip, Context& context, std::string* reason) {
    if (blip.size > kMaxItemBytes) {
        *reason = "picture beyond the size limit";
        return std::nullopt;
    }
    // Stored data is returned as saved: it is not charged to the context, and its length is not
    // compared with the declared size.
    if (blip.compression == kStored) {
        return Bytes(blip.data.begin(), blip.data.end());
    }
    // The declared size is charged to the container's inflate budget before the buffer is
    // allocated.
    if (!context.Inflate(blip.size)) {
        *reason = "inflated bytes beyond the container's limit";
        return std::nullopt;
    }
    Bytes out(blip.size);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        *reason = "out of memory";
        return std::nullopt;
    }
    z.next_in = const_cast<Bytef*>(blip.data.data());
    z.avail_in = static_cast<uInt>(blip.data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call into a buffer of exactly the declared size: data that would inflate
    // past blip.size never reaches Z_STREAM_END and is rejected.
    const int status = inflate(&z, Z_FINISH);
    const uLong consumed = z.total_in;
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        *reason = "deflate data broken at byte " + std::to_string(blip.offset + consumed);
        return std::nullopt;
    }
    // Shrinks the buffer when the data inflates to less than the declared size.
    out.resize(produced);
    return out;
}

}  // namespace

bool SniffOffice(ByteView head) {
    return head.size() >= kMark.size() && std::equal(kMark.begin(), kMark.end(), head.begin());
}

Listing ListOffice(ByteView bytes, Context& /*context*/) {
    Listing listing;
    CompoundFile file(bytes);
    std::vector<Bytes> keep;
    std::string reason;
    // Problems from unreadable streams are kept even when the listing succeeds; on a fatal failure
    // the reason is added after them.
    const std::optional<std::vector<Blip>> blips = AllBlips(file, keep, listing.problems, &reason);
    if (!blips) {
        listing.problems.push_back(reason);
        return listing;
    }
    for (size_t i = 0; i < blips->size(); ++i) {
        listing.items.push_back({PictureKey(static_cast<int>(i + 1)), Kind::Pict, {}, {}});
    }
    return listing;
}

std::optional<ItemBytes> ReadOfficeItem(ByteView bytes, const std::string& key, Context& context,
                                        std::string* reason) {
    std::string why;
    const KeyParts parts = ParseKey(key);
    CompoundFile file(bytes);
    std::vector<Bytes> keep;
    std::vector<std::string> problems;
    const std::optional<std::vector<Blip>> blips =
        parts.type == KeyParts::Type::Picture ? AllBlips(file, keep, problems, &why) : std::nullopt;
    if (blips && static_cast<size_t>(parts.number) <= blips->size()) {
        std::optional<Bytes> data = Inflate((*blips)[parts.number - 1], context, &why);
        if (data) {
            return ItemBytes{std::move(*data), Kind::Pict};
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
