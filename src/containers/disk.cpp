// The layouts around volumes, peeled one at a time until a volume is found:
//
// - raw CD sectors: 2352 bytes each, starting with the sync pattern 00 FF*10 00; the 2048
//   bytes of user data sit at 16 (mode 1) or 24 (mode 2 form 1);
// - an Apple partition map: block 0 'ER' with the block size, entries 'PM' from block 1 (the
//   first names how many), each with its start, length, name and type; partitions of type
//   "Apple_HFS" and "Apple_HFSX" are volumes;
// - a DiskCopy 4.2 image: an 84-byte header (a Pascal name, data and tag sizes, their
//   checksums, the disk format, the mark 0x0100) and then the disk's sectors;
// - an HFS volume, which may wrap an HFS+ volume, or an HFS+/HFSX volume.
//
// A hybrid ISO 9660 disc carries a partition map (or an HFS volume) in the system area ISO
// 9660 leaves free, and is read through it, where the Mac files keep their types and forks.
#include "containers/disk.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "containers/item_ref.h"
#include "containers/readers.h"
#include "containers/volume.h"
#include "platform/mac_text.h"

namespace tessaro::containers {
namespace {

constexpr size_t kLayoutHeadBytes = 4096;
constexpr size_t kCdSectorBytes = 2048;
constexpr size_t kRawSectorBytes = 2352;
constexpr uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
constexpr size_t kMode1DataAt = 16;
constexpr size_t kMode2DataAt = 24;
constexpr uint16_t kDriverMark = 0x4552;     // 'ER'
constexpr uint16_t kPartitionMark = 0x504D;  // 'PM'
constexpr size_t kPartitionEntryBytes = 512;
constexpr size_t kDiskCopyHeaderBytes = 84;
constexpr uint16_t kDiskCopyMark = 0x0100;
constexpr size_t kSectorBytes = 512;
constexpr size_t kVolumeMarkAt = 1024;
// The tag checksum leaves out the first tag bytes (those of sector 0), as DiskCopy wrote it.
constexpr size_t kDiskCopyUncheckedTagBytes = 12;
constexpr size_t kChecksumChunkBytes = size_t{1} << 20;

// The 2048 bytes of user data of each sector of a CD image from `start` of `base`: raw
// sectors of `rawBytes` with their data at `dataAt`, or plain 2048-byte ones.
class SectorSource final : public ByteSource {
  public:
    SectorSource(const ByteSource& base, std::shared_ptr<const ByteSource> owned, uint64_t start,
                 size_t rawBytes, size_t dataAt)
        : base_(base),
          owned_(std::move(owned)),
          start_(std::min(start, base.Size())),
          rawBytes_(rawBytes),
          dataAt_(dataAt),
          size_((base.Size() - start_) / rawBytes * kCdSectorBytes) {}

    uint64_t Size() const override { return size_; }

    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override {
        if (offset > size_ || out.size() > size_ - offset) {
            if (reason != nullptr) {
                *reason = "a read past the end of the sectors";
            }
            return false;
        }
        size_t done = 0;
        while (done < out.size()) {
            const uint64_t sector = (offset + done) / kCdSectorBytes;
            const size_t within = static_cast<size_t>((offset + done) % kCdSectorBytes);
            const size_t take = std::min(kCdSectorBytes - within, out.size() - done);
            if (!base_.ReadAt(start_ + sector * rawBytes_ + dataAt_ + within,
                              out.subspan(done, take), reason)) {
                return false;
            }
            done += take;
        }
        return true;
    }

  private:
    const ByteSource& base_;
    std::shared_ptr<const ByteSource> owned_;  // the base, when this source keeps it
    uint64_t start_;
    size_t rawBytes_;
    size_t dataAt_;
    uint64_t size_;
};

// Where the user data of a raw sector starts: at 16 for mode 1, at 24 for mode 2 form 1;
// 0 when `head` does not start with a raw data sector.
size_t RawDataAt(ByteView head) {
    if (head.size() < kMode2DataAt ||
        !std::equal(std::begin(kSync), std::end(kSync), head.begin())) {
        return 0;
    }
    if (head[15] == 1) {
        return kMode1DataAt;
    }
    // Mode 2: form 1 unless the submode's form bit says form 2.
    return head[15] == 2 && (head[18] & 0x20) == 0 ? kMode2DataAt : 0;
}

// The partition map's block size when `head` starts with a driver descriptor (a block size
// and count) and the first entry is in sight or beyond it; 0 otherwise.
size_t MapBlockBytes(ByteView head) {
    if (!Fits(head, 0, 8) || Be16(head, 0) != kDriverMark || Be32(head, 4) == 0) {
        return 0;
    }
    const size_t blockBytes = Be16(head, 2);
    if (blockBytes != 512 && blockBytes != 1024 && blockBytes != 2048 && blockBytes != 4096) {
        return 0;
    }
    if (Fits(head, blockBytes, 2)) {
        return Be16(head, blockBytes) == kPartitionMark ? blockBytes : 0;
    }
    return blockBytes;
}

bool DiskCopyHeader(ByteView b) {
    return Fits(b, 0, kDiskCopyHeaderBytes) && b[0] <= 63 && Be16(b, 82) == kDiskCopyMark &&
           (Be32(b, 64) % kSectorBytes) == 0 && Be32(b, 64) != 0;
}

// DiskCopy's checksum of `count` bytes at `offset`: each 16-bit word added, then the sum
// rotated right by one. Read in chunks, so that the image is never held whole.
std::optional<uint32_t> DiskCopyChecksum(const ByteSource& source, uint64_t offset,
                                         uint64_t count) {
    uint32_t sum = 0;
    Bytes chunk;
    std::string reason;
    for (uint64_t done = 0; done < count;) {
        chunk.resize(static_cast<size_t>(std::min<uint64_t>(kChecksumChunkBytes, count - done)));
        if (!source.ReadAt(offset + done, chunk, &reason)) {
            return std::nullopt;
        }
        for (size_t at = 0; at + 1 < chunk.size(); at += 2) {
            sum += Be16(chunk, at);
            sum = sum >> 1 | sum << 31;
        }
        done += chunk.size();
    }
    return sum;
}

// Whether a volume's mark at 1024 is `mark`.
bool Marked(ByteView head, uint16_t mark) {
    return Fits(head, kVolumeMarkAt, 2) && Be16(head, kVolumeMarkAt) == mark;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return text;
}

// A C string of at most `bytes` at `at`.
std::string FixedString(ByteView b, size_t at, size_t bytes) {
    const auto* start = reinterpret_cast<const char*>(b.data() + at);
    return std::string(start, strnlen(start, bytes));
}

}  // namespace

struct OpenedDisk {
    struct Part {
        std::string label;  // the partition's name, "" when the disk has one volume
        Volume volume;
    };

    std::shared_ptr<const ByteSource> disk;
    std::vector<std::unique_ptr<ByteSource>> layers;  // sectors and partitions of `disk`
    std::vector<Part> parts;
    std::vector<std::string> problems;  // for the listing: the layout's and the volumes'
    std::vector<std::string> notes;     // for each read too: DiskCopy checksum mismatches
    std::string failure;                // why no volume was found, when none was
    std::unordered_map<std::string, std::pair<size_t, size_t>> byKey;  // part, file

    // Finds the volumes of `source`, a layer of this disk, peeling one layout per level.
    void Explore(const ByteSource& source, const std::string& label, int level) {
        std::string reason;
        const auto head =
            ReadBytes(source, 0, std::min<uint64_t>(source.Size(), kLayoutHeadBytes), &reason);
        if (!head || level > kMaxDiskLayers) {
            problems.push_back(label + (label.empty() ? "" : ": ") +
                               (head ? "layouts nested deeper than the limit" : reason));
            return;
        }
        if (const size_t dataAt = RawDataAt(*head)) {
            Explore(
                Layer(std::make_unique<SectorSource>(source, nullptr, 0, kRawSectorBytes, dataAt)),
                label, level + 1);
        } else if (const size_t blockBytes = MapBlockBytes(*head)) {
            ExplorePartitionMap(source, blockBytes, level);
        } else if (DiskCopyHeader(*head) && !Marked(*head, kHfsMark)) {
            ExploreDiskCopy(source, *head, label, level);
        } else if (Marked(*head, kHfsMark)) {
            // A mark with a master directory block out of shape is named by the HFS reader.
            const auto embedded =
                HfsMdbAt(*head) ? EmbeddedHfsPlus(ByteView(*head).subspan(1024)) : std::nullopt;
            if (embedded) {
                AddVolume(
                    Layer(std::make_unique<SliceSource>(source, embedded->offset, embedded->size)),
                    label, true);
            } else {
                AddVolume(source, label, false);
            }
        } else if (Marked(*head, kHfsPlusMark) || Marked(*head, kHfsxMark)) {
            AddVolume(source, label, true);
        } else if (level == 0) {
            failure = "no HFS or HFS+ volume, partition map or CD sectors";
        } else {
            problems.push_back((label.empty() ? "" : label + ": ") + "no HFS or HFS+ volume");
        }
    }

    void ExplorePartitionMap(const ByteSource& source, size_t blockBytes, int level) {
        Bytes entry(kPartitionEntryBytes);
        std::string reason;
        uint32_t entries = 1;
        std::vector<uint64_t> starts;
        for (uint32_t index = 1; index <= entries; ++index) {
            if (!source.ReadAt(uint64_t{index} * blockBytes, entry, &reason) ||
                Be16(entry, 0) != kPartitionMark) {
                problems.push_back("partition map entry " + std::to_string(index) +
                                   (reason.empty() ? " missing" : ": " + reason));
                return;
            }
            if (index == 1) {
                entries = Be32(entry, 4);
                if (entries > kMaxPartitionMapEntries) {
                    problems.push_back("partition map of " + std::to_string(entries) +
                                       " entries, more than the limit");
                    entries = kMaxPartitionMapEntries;
                }
            }
            const std::string type = Lower(FixedString(entry, 48, 32));
            if (type != "apple_hfs" && type != "apple_hfsx") {
                continue;
            }
            const uint64_t start = uint64_t{Be32(entry, 8)} * blockBytes;
            const uint64_t size = uint64_t{Be32(entry, 12)} * blockBytes;
            const std::string name = FixedString(entry, 16, 32);
            const std::string label = "partition " + std::to_string(index) +
                                      (name.empty() ? "" : " (" + MacRomanToUtf8(name) + ")");
            // A partition over the map itself would find the map again, forever; one found
            // before would list its files twice.
            if (start <= uint64_t{entries} * blockBytes || size == 0 ||
                std::find(starts.begin(), starts.end(), start) != starts.end()) {
                problems.push_back(label + " overlaps the partition map or another partition");
                continue;
            }
            if (start >= source.Size() || size > source.Size() - start) {
                problems.push_back(label + " lies past the end of the disk");
                continue;
            }
            starts.push_back(start);
            Explore(Layer(std::make_unique<SliceSource>(source, start, size)),
                    name.empty() ? "Partition " + std::to_string(index) : MacRomanToUtf8(name),
                    level + 1);
        }
    }

    void ExploreDiskCopy(const ByteSource& source, ByteView header, const std::string& label,
                         int level) {
        const uint32_t dataSize = Be32(header, 64);
        const uint32_t tagSize = Be32(header, 68);
        const uint64_t rest = source.Size() - kDiskCopyHeaderBytes;
        if (rest < dataSize) {
            problems.push_back("DiskCopy image cut short");
            notes.push_back("DiskCopy image cut short");
        } else {
            const auto data = DiskCopyChecksum(source, kDiskCopyHeaderBytes, dataSize);
            if (data && *data != Be32(header, 72)) {
                notes.push_back("DiskCopy data checksum mismatch");
            }
            if (tagSize > kDiskCopyUncheckedTagBytes && rest - dataSize >= tagSize) {
                const auto tags = DiskCopyChecksum(
                    source, kDiskCopyHeaderBytes + dataSize + kDiskCopyUncheckedTagBytes,
                    tagSize - kDiskCopyUncheckedTagBytes);
                if (tags && *tags != Be32(header, 76)) {
                    notes.push_back("DiskCopy tag checksum mismatch");
                }
            }
            problems.insert(problems.end(), notes.begin(), notes.end());
        }
        Explore(Layer(std::make_unique<SliceSource>(source, kDiskCopyHeaderBytes, dataSize)), label,
                level + 1);
    }

    void AddVolume(const ByteSource& source, const std::string& label, bool plus) {
        if (parts.size() >= kMaxVolumesPerDisk) {
            problems.push_back("more volumes than the limit");
            return;
        }
        Part part{label, {}};
        std::string reason;
        const bool opened = plus ? OpenHfsPlusVolume(source, part.volume, &reason)
                                 : OpenHfsVolume(source, part.volume, &reason);
        const std::string kind = plus ? "HFS+" : "HFS";
        const std::string where = label.empty() ? kind : label + ": " + kind;
        if (!opened) {
            problems.push_back(where + ": " + reason);
            return;
        }
        for (const std::string& problem : part.volume.problems) {
            problems.push_back(where + " " + problem);
        }
        parts.push_back(std::move(part));
    }

    const ByteSource& Layer(std::unique_ptr<ByteSource> layer) {
        layers.push_back(std::move(layer));
        return *layers.back();
    }

    // The keys of the files: with more than one volume, each under its partition's name.
    void Index() {
        std::vector<std::string> labels;
        for (size_t p = 0; p < parts.size(); ++p) {
            std::string& label = parts[p].label;
            if (parts.size() == 1) {
                label.clear();
            } else {
                label = KeyPartOf(label);
                if (std::find(labels.begin(), labels.end(), label) != labels.end()) {
                    label = "Partition " + std::to_string(p + 1);
                }
                labels.push_back(label);
            }
            for (size_t f = 0; f < parts[p].volume.files.size(); ++f) {
                byKey.emplace(KeyOf(p, f), std::pair{p, f});
            }
        }
    }

    std::string KeyOf(size_t part, size_t file) const {
        const std::string& label = parts[part].label;
        const std::string& path = parts[part].volume.files[file].path;
        return MemberKey(label.empty() ? path : label + "/" + path);
    }
};

bool SniffDisk(ByteView head, uint64_t size) { return SniffDiskKind(head, size) != Kind::Unknown; }

Kind SniffDiskKind(ByteView head, uint64_t size) {
    if (const size_t dataAt = RawDataAt(head)) {
        return SniffDiskKind(head.subspan(dataAt), size) != Kind::Unknown ? Kind::DiskImage
                                                                          : Kind::Unknown;
    }
    if (MapBlockBytes(head) != 0) {
        return Kind::DiskImage;
    }
    if (HfsMdbAt(head)) {
        return EmbeddedHfsPlus(head.subspan(1024)) ? Kind::HfsPlusVolume : Kind::HfsVolume;
    }
    if (HfsPlusHeaderAt(head)) {
        return Kind::HfsPlusVolume;
    }
    if (DiskCopyHeader(head)) {
        const ByteView inner = head.subspan(kDiskCopyHeaderBytes);
        return HfsMdbAt(inner) ? Kind::HfsVolume
                               : (HfsPlusHeaderAt(inner) ? Kind::HfsPlusVolume : Kind::Unknown);
    }
    return Kind::Unknown;
}

bool IsDiskKind(Kind kind) {
    return kind == Kind::HfsVolume || kind == Kind::HfsPlusVolume || kind == Kind::DiskImage ||
           kind == Kind::CueSheet;
}

std::shared_ptr<const OpenedDisk> OpenDisk(std::shared_ptr<const ByteSource> disk) {
    auto opened = std::make_shared<OpenedDisk>();
    opened->disk = std::move(disk);
    opened->Explore(*opened->disk, "", 0);
    if (opened->parts.empty() && opened->failure.empty() && opened->problems.empty()) {
        opened->failure = "no volume could be read";
    }
    opened->Index();
    return opened;
}

Listing ListOpenedDisk(const OpenedDisk& disk, Scope scope, Context& context) {
    Listing listing;
    listing.problems = disk.problems;
    if (!disk.failure.empty()) {
        listing.problems.push_back("disk: " + disk.failure);
    }
    for (size_t p = 0; p < disk.parts.size(); ++p) {
        const Volume& volume = disk.parts[p].volume;
        for (size_t f = 0; f < volume.files.size(); ++f) {
            std::string problem;
            std::vector<std::string> notes;
            const Kind kind =
                ExamineFile(volume, volume.files[f], scope, context, nullptr, &problem, &notes);
            const std::string key = disk.KeyOf(p, f);
            for (const std::string& note : notes) {
                listing.problems.push_back(key + ": " + note);
            }
            if (kind != Kind::Unknown || !problem.empty()) {
                listing.items.push_back({key, kind, problem, {}});
            }
        }
    }
    return listing;
}

std::optional<ItemBytes> ReadOpenedDiskItem(const OpenedDisk& disk, const std::string& key,
                                            Scope scope, Context& context, std::string* reason,
                                            std::vector<std::string>* notes) {
    if (notes != nullptr) {
        notes->insert(notes->end(), disk.notes.begin(), disk.notes.end());
    }
    auto fail = [&](std::string why) -> std::optional<ItemBytes> {
        if (reason != nullptr) {
            *reason = std::move(why);
        }
        return std::nullopt;
    };
    const auto found = disk.byKey.find(key);
    if (found == disk.byKey.end()) {
        if (disk.parts.empty()) {
            return fail(disk.problems.empty() ? disk.failure : disk.problems.back());
        }
        return fail("no file " + key + " on the disk");
    }
    const Volume& volume = disk.parts[found->second.first].volume;
    ItemBytes item;
    std::string problem;
    std::vector<std::string> damage;
    item.kind = ExamineFile(volume, volume.files[found->second.second], scope, context, &item.bytes,
                            &problem, &damage);
    if (item.kind == Kind::Unknown) {
        return fail(!problem.empty() ? problem
                                     : (damage.empty() ? "holds no picture" : damage.front()));
    }
    return item;
}

Listing ListDisk(const ByteSource& disk, Scope scope, Context& context) {
    const auto opened =
        OpenDisk(std::shared_ptr<const ByteSource>(&disk, [](const ByteSource*) {}));
    return ListOpenedDisk(*opened, scope, context);
}

std::optional<ItemBytes> ReadDiskItem(const ByteSource& disk, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes) {
    const auto opened =
        OpenDisk(std::shared_ptr<const ByteSource>(&disk, [](const ByteSource*) {}));
    return ReadOpenedDiskItem(*opened, key, scope, context, reason, notes);
}

bool SniffCueSheet(ByteView head, std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || Lower(std::string(fileName.substr(dot))) != ".cue") {
        return false;
    }
    const std::string text = Lower(std::string(head.begin(), head.end()));
    return text.find("file") != std::string::npos && text.find("track") != std::string::npos;
}

std::shared_ptr<const ByteSource> OpenCueSheet(ByteView text, const std::string& folder,
                                               std::string* reason) {
    // The words of each line, a quoted file name as one word.
    std::string file;
    std::string dataFile;
    size_t rawBytes = 0;
    size_t dataAt = 0;
    bool inDataTrack = false;
    uint64_t startSector = 0;
    size_t at = 0;
    while (at < text.size() && dataFile.empty()) {
        const size_t end = std::min<size_t>(
            text.size(), static_cast<size_t>(std::find(text.begin() + static_cast<ptrdiff_t>(at),
                                                       text.end(), '\n') -
                                             text.begin()));
        std::string line(text.begin() + static_cast<ptrdiff_t>(at),
                         text.begin() + static_cast<ptrdiff_t>(end));
        at = end + 1;
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
            } else if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                const size_t stop = close == std::string::npos ? line.size() : close;
                words.push_back(line.substr(i + 1, stop - i - 1));
                i = stop + 1;
            } else {
                size_t stop = i;
                while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t' &&
                       line[stop] != '\r') {
                    ++stop;
                }
                words.push_back(line.substr(i, stop - i));
                i = stop;
            }
        }
        if (words.empty()) {
            continue;
        }
        const std::string command = Lower(words[0]);
        if (command == "file" && words.size() >= 2) {
            file = words[1];
            inDataTrack = false;
        } else if (command == "track" && words.size() >= 3) {
            const std::string mode = Lower(words[2]);
            inDataTrack = true;
            if (mode == "mode1/2352") {
                rawBytes = kRawSectorBytes;
                dataAt = kMode1DataAt;
            } else if (mode == "mode2/2352") {
                rawBytes = kRawSectorBytes;
                dataAt = kMode2DataAt;
            } else if (mode == "mode1/2048") {
                rawBytes = kCdSectorBytes;
                dataAt = 0;
            } else {
                inDataTrack = false;  // audio, or a mode not read
            }
        } else if (command == "index" && words.size() >= 3 && words[1] == "01" && inDataTrack) {
            unsigned minutes = 0;
            unsigned seconds = 0;
            unsigned frames = 0;
            if (std::sscanf(words[2].c_str(), "%u:%u:%u", &minutes, &seconds, &frames) == 3 &&
                minutes < 100 && seconds < 60 && frames < 75) {
                startSector = (uint64_t{minutes} * 60 + seconds) * 75 + frames;
                dataFile = file;
            }
        }
    }
    if (dataFile.empty()) {
        *reason = "cue sheet names no data track";
        return nullptr;
    }
    std::replace(dataFile.begin(), dataFile.end(), '\\', '/');
    if (dataFile.front() == '/' || (dataFile.size() >= 2 && dataFile[1] == ':')) {
        *reason = "cue sheet names its image by an absolute path";
        return nullptr;
    }
    for (size_t start = 0; start <= dataFile.size();) {
        const size_t slash = std::min(dataFile.find('/', start), dataFile.size());
        if (dataFile.compare(start, slash - start, "..") == 0 && slash - start == 2) {
            *reason = "cue sheet names an image outside its folder";
            return nullptr;
        }
        start = slash + 1;
    }
    std::shared_ptr<const ByteSource> image = FileSource::Open(folder + "/" + dataFile, reason);
    if (!image) {
        *reason = "cue sheet's image " + dataFile + ": " + *reason;
        return nullptr;
    }
    const ByteSource& base = *image;
    return std::make_shared<SectorSource>(base, std::move(image), startSector * rawBytes, rawBytes,
                                          dataAt);
}

}  // namespace tessaro::containers
