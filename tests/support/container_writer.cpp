/*
 * Builds whole files in memory as std::string for tests: a resource fork, MacBinary, BinHex,
 * AppleSingle or AppleDouble, a PICT blip record, a compound file and a DiskCopy 4.2 image. Each
 * function appends big- or little-endian fields with the small helpers. Where an offset or length
 * is known only later, it patches that field in place with PutBe32 or PutLe32. The functions share
 * no state. Callers must keep names and sizes within the fixed fields.
 */
#include "container_writer.h"

#include <zlib.h>

#include <algorithm>

namespace tessaro::test {
namespace {

// Appends the low 16 bits of v, high byte first; higher bits are dropped, so 0x12345 writes 0x23
// 0x45.
void Be16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void Be32(std::string& out, uint32_t v) {
    Be16(out, v >> 16);
    Be16(out, v & 0xFFFF);
}
// The little-endian counterparts: Le16(out, 0x1234) appends 0x34 0x12.
void Le16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void Le32(std::string& out, uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}
// Overwrites four bytes at `at` instead of appending, so the string must already hold at + 4
// bytes.
void PutBe32(std::string& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
    }
}
void PutLe32(std::string& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
    }
}

// Bitwise CRC-16, high bit first, with polynomial 0x1021 and a start value of 0. Each byte is
// folded into the top of the register and shifted out bit by bit. An empty string gives 0.
uint16_t Crc16(const std::string& bytes) {
    uint16_t crc = 0;
    for (unsigned char byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// Rounds the length up to a multiple of 128 with zero bytes: 200 becomes 256, 128 stays 128 and
// empty stays empty.
std::string Padded(std::string bytes) {
    bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
    return bytes;
}

}  // namespace

// Types are listed in the order they first appear, and each type's resources keep their input
// order, so references and data follow the same grouping. Each type must be four bytes for the
// eight-byte type entries to line up.
std::string ResourceFork(const std::vector<Resource>& resources) {
    std::string data;
    std::string names;
    std::vector<std::string> types;
    for (const Resource& r : resources) {
        if (std::find(types.begin(), types.end(), r.type) == types.end()) {
            types.push_back(r.type);
        }
    }
    // The type list, then the reference lists of each type.
    std::string typeList;
    // Counts are stored minus one; with no resources, the wrapped value is masked to 0xFFFF.
    Be16(typeList, static_cast<uint32_t>(types.size() - 1) & 0xFFFF);
    std::string references;
    // Reference-list offsets count from the start of the type list, so the first list follows it
    // directly. With two types, that is 2 + 16 = 18, and three references of 12 bytes move the
    // next list 36 bytes on.
    const size_t typeListBytes = 2 + 8 * types.size();
    for (const std::string& type : types) {
        const auto count = static_cast<uint32_t>(std::count_if(
            resources.begin(), resources.end(), [&](const Resource& r) { return r.type == type; }));
        typeList += type;
        Be16(typeList, count - 1);
        Be16(typeList, static_cast<uint32_t>(typeListBytes + references.size()));
        for (const Resource& r : resources) {
            if (r.type != type) {
                continue;
            }
            // Each reference holds an id, a name offset (or 0xFFFF for none), an attribute byte, a
            // 3-byte offset into the data area and four zero bytes.
            Be16(references, static_cast<uint16_t>(r.id));
            if (r.name.empty()) {
                Be16(references, 0xFFFF);
            } else {
                Be16(references, static_cast<uint32_t>(names.size()));
                // Names carry a one-byte length, so a name must be at most 255 bytes.
                names += static_cast<char>(r.name.size());
                names += r.name;
            }
            references += static_cast<char>(r.attributes);
            const auto offset = static_cast<uint32_t>(data.size());
            references += static_cast<char>(offset >> 16 & 0xFF);
            Be16(references, offset & 0xFFFF);
            Be32(references, 0);
            // The recorded offset points at this 4-byte length, which precedes the resource's
            // bytes.
            Be32(data, static_cast<uint32_t>(r.data.size()));
            data += r.data;
        }
    }
    constexpr uint32_t kDataOffset = 256;
    std::string map(16, '\0');
    Be32(map, 0);   // next map handle
    Be16(map, 0);   // file reference
    Be16(map, 0);   // attributes
    // 28 is the map header size (16 + 4 + 2 + 2 + 2 + 2), so the type list follows it directly;
    // the name list comes after the references.
    Be16(map, 28);  // type list offset
    Be16(map, static_cast<uint32_t>(28 + typeList.size() + references.size()));
    map += typeList + references + names;
    std::string fork(kDataOffset, '\0');
    fork += data;
    const auto mapOffset = static_cast<uint32_t>(fork.size());
    fork += map;
    // The same four fields are written both at the fork start and over the map's first 16 bytes.
    for (size_t copy : {size_t{0}, size_t{mapOffset}}) {
        PutBe32(fork, copy + 0, kDataOffset);
        PutBe32(fork, copy + 4, mapOffset);
        PutBe32(fork, copy + 8, static_cast<uint32_t>(data.size()));
        PutBe32(fork, copy + 12, static_cast<uint32_t>(map.size()));
    }
    return fork;
}

// Name must be at most 63 bytes, or it runs into the type at offset 65. Type and creator are
// expected to be four bytes each.
std::string MacBinary(const MacFileParts& file, bool version3) {
    std::string header(128, '\0');
    header[1] = static_cast<char>(file.name.size());
    std::copy(file.name.begin(), file.name.end(), header.begin() + 2);
    std::copy(file.type.begin(), file.type.end(), header.begin() + 65);
    std::copy(file.creator.begin(), file.creator.end(), header.begin() + 69);
    PutBe32(header, 83, static_cast<uint32_t>(file.data.size()));
    PutBe32(header, 87, static_cast<uint32_t>(file.resources.size()));
    if (version3) {
        header.replace(102, 4, "mBIN");
    }
    header[122] = static_cast<char>(version3 ? 130 : 129);
    header[123] = static_cast<char>(129);
    // The CRC covers bytes 0 to 123, so it is computed only after every other header byte is set.
    const uint16_t crc = Crc16(header.substr(0, 124));
    header[124] = static_cast<char>(crc >> 8);
    header[125] = static_cast<char>(crc & 0xFF);
    return header + Padded(file.data) + Padded(file.resources);
}

// The plain stream is the header, then each fork, each followed by its own CRC-16. It is then
// run-length packed and written six bits per character.
std::string BinHex(const MacFileParts& file) {
    std::string header;
    header += static_cast<char>(file.name.size());
    header += file.name;
    header += '\0';
    header += file.type + file.creator;
    Be16(header, 0);
    Be32(header, static_cast<uint32_t>(file.data.size()));
    Be32(header, static_cast<uint32_t>(file.resources.size()));
    std::string plain = header;
    Be16(plain, Crc16(header));
    plain += file.data;
    Be16(plain, Crc16(file.data));
    plain += file.resources;
    Be16(plain, Crc16(file.resources));
    // Run-length encoding: 0x90 itself as 0x90 0x00, runs of four or more as byte 0x90 count.
    constexpr char kMarker = static_cast<char>(0x90);
    std::string packed;
    for (size_t i = 0; i < plain.size();) {
        size_t run = 1;
        // Runs are capped at 255 so the count fits one byte: 300 equal bytes become the byte,
        // 0x90, 255, then a run of 45.
        while (i + run < plain.size() && plain[i + run] == plain[i] && run < 255) {
            ++run;
        }
        packed += plain[i];
        // The escape comes right after a literal 0x90, before any run marker: five 0x90 bytes
        // become 0x90 0x00 0x90 0x05.
        if (plain[i] == kMarker) {
            packed += '\0';
        }
        if (run >= 4) {
            packed += kMarker;
            packed += static_cast<char>(run);
            i += run;
        } else {
            ++i;
        }
    }
    static constexpr char kAlphabet[] =
        "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string encoded = ":";
    uint32_t bits = 0;
    int count = 0;
    size_t column = 1;
    auto emit = [&](char c) {
        encoded += c;
        if (++column == 64) {
            encoded += '\n';
            column = 0;
        }
    };
    for (unsigned char byte : packed) {
        // Keeping 16 bits loses nothing: count is at most 13 after a byte is added.
        bits = (bits << 8 | byte) & 0xFFFF;
        count += 8;
        while (count >= 6) {
            count -= 6;
            emit(kAlphabet[bits >> count & 0x3F]);
        }
    }
    // Leftover bits are shifted up and zero-filled: one byte leaves 2 bits, giving a final
    // character from those bits and four zeros.
    if (count > 0) {
        emit(kAlphabet[bits << (6 - count) & 0x3F]);
    }
    encoded += ":\n";
    return "(This file must be converted with BinHex 4.0)\n" + encoded;
}

// Offsets start after the 26-byte header and the 12-byte descriptors. For AppleDouble's two
// entries, data starts at 50, and the 32-byte Finder block ends at 82, where the resources begin.
std::string AppleSingle(const MacFileParts& file, bool appleDouble) {
    std::vector<std::pair<uint32_t, std::string>> entries;
    if (!appleDouble) {
        entries.push_back({1, file.data});
        entries.push_back({3, file.name});
    }
    std::string finder = file.type + file.creator;
    finder.resize(32, '\0');
    entries.push_back({9, finder});
    entries.push_back({2, file.resources});
    std::string out;
    Be32(out, appleDouble ? 0x00051607 : 0x00051600);
    Be32(out, 0x00020000);
    out.append(16, '\0');
    Be16(out, static_cast<uint32_t>(entries.size()));
    size_t offset = 26 + 12 * entries.size();
    for (const auto& [id, bytes] : entries) {
        Be32(out, id);
        Be32(out, static_cast<uint32_t>(offset));
        Be32(out, static_cast<uint32_t>(bytes.size()));
        offset += bytes.size();
    }
    for (const auto& entry : entries) {
        out += entry.second;
    }
    return out;
}

// Unless stored, the PICT is compressed with zlib's compress into a compressBound buffer, then cut
// to the length it reports. The uncompressed size always holds the PICT's own length.
std::string PictBlip(const std::string& pict, uint8_t idSeed, bool stored) {
    std::string data = pict;
    if (!stored) {
        uLongf size = compressBound(static_cast<uLong>(pict.size()));
        data.assign(size, '\0');
        compress(reinterpret_cast<Bytef*>(data.data()), &size,
                 reinterpret_cast<const Bytef*>(pict.data()), static_cast<uLong>(pict.size()));
        data.resize(size);
    }
    std::string body(16, static_cast<char>(idSeed));  // the blip's id
    Le32(body, static_cast<uint32_t>(pict.size()));   // uncompressed size
    body.append(16, '\0');                            // bounds
    Le32(body, 0);                                    // size in EMUs
    Le32(body, 0);
    Le32(body, static_cast<uint32_t>(data.size()));   // saved size
    body += static_cast<char>(stored ? 0xFE : 0x00);  // compression
    body += static_cast<char>(0xFE);                  // filter
    body += data;
    std::string record;
    // The 8-byte record header ends with the body length, counting everything after the header.
    Le16(record, 0x542 << 4);
    Le16(record, 0xF01C);
    Le32(record, static_cast<uint32_t>(body.size()));
    return record + body;
}

// Sectors are numbered by their index after the 512-byte header. Large streams are laid out first,
// then the mini stream, the mini FAT, the directory and last the FAT sectors.
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams) {
    constexpr size_t kSector = 512;
    constexpr size_t kPerSector = kSector / 4;
    constexpr uint32_t kEnd = 0xFFFFFFFE;
    constexpr uint32_t kFree = 0xFFFFFFFF;
    constexpr uint32_t kFatSector = 0xFFFFFFFD;
    std::vector<std::string> sectors;
    std::vector<uint32_t> fat;
    // Lays `bytes` out in new sectors chained in the FAT; the first sector's number.
    auto chain = [&](const std::string& bytes) -> uint32_t {
        if (bytes.empty()) {
            return kEnd;
        }
        const auto first = static_cast<uint32_t>(sectors.size());
        for (size_t at = 0; at < bytes.size(); at += kSector) {
            std::string sector = bytes.substr(at, kSector);
            sector.resize(kSector, '\0');
            sectors.push_back(sector);
            // Each entry names the sector pushed next: 1100 bytes starting at sector 4 fill
            // sectors 4, 5 and 6, with entries 5, 6 and kEnd.
            fat.push_back(at + kSector < bytes.size() ? static_cast<uint32_t>(sectors.size())
                                                      : kEnd);
        }
        return first;
    };
    // Small streams go into the mini stream, in 64-byte sectors.
    std::string mini;
    std::vector<uint32_t> miniFat;
    std::vector<std::pair<uint32_t, uint32_t>> starts;  // first sector, size
    for (const auto& [name, bytes] : streams) {
        // Streams under 4096 bytes, the cutoff also written in the header, go into 64-byte mini
        // sectors chained in miniFat. An empty stream gets kEnd as its start and takes no sector.
        if (bytes.size() < 4096) {
            const auto first = static_cast<uint32_t>(mini.size() / 64);
            for (size_t at = 0; at < bytes.size(); at += 64) {
                std::string sector = bytes.substr(at, 64);
                sector.resize(64, '\0');
                mini += sector;
                miniFat.push_back(at + 64 < bytes.size() ? static_cast<uint32_t>(mini.size() / 64)
                                                         : kEnd);
            }
            starts.push_back({bytes.empty() ? kEnd : first, static_cast<uint32_t>(bytes.size())});
        } else {
            starts.push_back({chain(bytes), static_cast<uint32_t>(bytes.size())});
        }
    }
    const uint32_t miniStart = chain(mini);
    std::string miniFatBytes;
    for (uint32_t next : miniFat) {
        Le32(miniFatBytes, next);
    }
    const uint32_t miniFatStart = chain(miniFatBytes);
    // The directory: the root, then one stream entry each, chained as right siblings.
    auto entry = [](const std::string& name, uint8_t type, uint32_t right, uint32_t child,
                    uint32_t start, uint32_t size) {
        std::string e;
        for (char c : name) {
            Le16(e, static_cast<unsigned char>(c));
        }
        Le16(e, 0);
        e.resize(64, '\0');
        Le16(e, static_cast<uint32_t>(2 * (name.size() + 1)));
        e += static_cast<char>(type);
        e += '\1';  // black
        Le32(e, kFree);
        Le32(e, right);
        Le32(e, child);
        e.append(16 + 4 + 16, '\0');
        Le32(e, start);
        Le32(e, size);
        Le32(e, 0);
        return e;
    };
    // The root's child is entry 1, and stream i links right to entry i + 2, so all streams hang in
    // one line.
    std::string directory = entry("Root Entry", 5, kFree, streams.empty() ? kFree : 1, miniStart,
                                  static_cast<uint32_t>(mini.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        const uint32_t right = i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree;
        directory += entry(streams[i].first, 2, right, kFree, starts[i].first, starts[i].second);
    }
    const uint32_t directoryStart = chain(directory);
    // The FAT itself, in as many sectors as it needs (fewer than 109 here).
    const size_t fatSectors = (fat.size() + kPerSector) / (kPerSector - 1) + 1;
    std::vector<uint32_t> fatAt;
    for (size_t i = 0; i < fatSectors; ++i) {
        fatAt.push_back(static_cast<uint32_t>(sectors.size()));
        sectors.emplace_back(kSector, '\0');
        fat.push_back(kFatSector);
    }
    fat.resize(fatSectors * kPerSector, kFree);
    for (size_t i = 0; i < fat.size(); ++i) {
        // Entry i goes into FAT sector i / 128 at byte (i % 128) * 4.
        PutLe32(sectors[fatAt[i / kPerSector]], (i % kPerSector) * 4, fat[i]);
    }
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header.append(16, '\0');
    Le16(header, 0x003E);
    Le16(header, 3);
    Le16(header, 0xFFFE);
    // 9 and 6 are the base-2 logarithms of the 512-byte sector and the 64-byte mini sector.
    Le16(header, 9);
    Le16(header, 6);
    header.append(6, '\0');
    Le32(header, 0);
    Le32(header, static_cast<uint32_t>(fatSectors));
    Le32(header, directoryStart);
    Le32(header, 0);
    Le32(header, 4096);
    Le32(header, miniFatStart);
    Le32(header, static_cast<uint32_t>((miniFatBytes.size() + kSector - 1) / kSector));
    Le32(header, kEnd);
    Le32(header, 0);
    // Only these 109 slots list FAT sectors, and no further list is chained, so the FAT must stay
    // within 109 sectors.
    for (size_t i = 0; i < 109; ++i) {
        Le32(header, i < fatAt.size() ? fatAt[i] : kFree);
    }
    std::string out = header;
    for (const std::string& sector : sectors) {
        out += sector;
    }
    return out;
}

// Adds each big-endian 16-bit word and rotates the sum right one bit after each addition; an odd
// final byte is left out.
std::string DiskCopy42(const std::string& disk, const std::string& name) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 1 < disk.size(); at += 2) {
        sum += static_cast<uint32_t>(static_cast<uint8_t>(disk[at]) << 8 |
                                     static_cast<uint8_t>(disk[at + 1]));
        sum = sum >> 1 | sum << 31;
    }
    auto be32 = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The name is length-prefixed within 64 bytes, so at most 63 bytes. Next come disk size, a
    // zero, the checksum and another zero.
    std::string header(1, static_cast<char>(name.size()));
    header += name;
    header.resize(64, '\0');
    header += be32(static_cast<uint32_t>(disk.size())) + be32(0) + be32(sum) + be32(0);
    // Disk format 1 (800 KiB), format byte 0x22 (Mac, double-sided), the mark 0x0100.
    header += std::string{'\x01', '\x22', '\x01', '\0'};
    return header + disk;
}

}  // namespace tessaro::test
