/*
 * Builds a UDIF image in memory. Udif cuts each partition into chunks of chunkSectors sectors and
 * stores each chunk in the form the repeating plan gives, through Compressed. It appends the
 * stored bytes to one data run and records each chunk as a 40-byte entry in a 'mish' block table.
 * Each table, after the optional editTable hook, is Base64-encoded into a blkx entry of the XML
 * property list, and the 'koly' trailer records where the data and the property list lie and how
 * many sectors the disk has. PutBe32 and PutBe64 store in place, so every table is sized before
 * its fields are written.
 */
#include "dmg_writer.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tessaro::test {
namespace {

// Unit of everything the tables count: partitions must be whole multiples of it, and chunk offsets
// and lengths are given in it.
constexpr size_t kSector = 512;

// Block-table type code for each chunk kind, stored in the first word of a chunk entry; the final
// return covers values outside the enum.
uint32_t TypeCode(DmgChunk chunk) {
    switch (chunk) {
        case DmgChunk::Zero:
            return 0;
        case DmgChunk::Raw:
            return 1;
        case DmgChunk::Adc:
            return 0x80000004;
        case DmgChunk::Zlib:
            return 0x80000005;
        case DmgChunk::Bzip2:
            return 0x80000006;
    }
    return 0;
}

// Stored bytes of one chunk: nothing for a zero-fill chunk, the input itself for a raw one, else
// its compressed form.
std::string Compressed(DmgChunk chunk, const std::string& bytes) {
    switch (chunk) {
        case DmgChunk::Zero:
            return {};
        case DmgChunk::Raw:
            return bytes;
        case DmgChunk::Adc:
            return AdcCompress(bytes);
        case DmgChunk::Zlib: {
            // compressBound is zlib's worst-case output size, so compress2 at level 9 fits; size
            // then holds the actual length and the string is cut to it.
            uLongf size = compressBound(bytes.size());
            std::string out(size, '\0');
            compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
            out.resize(size);
            return out;
        }
        case DmgChunk::Bzip2: {
            // The buffer is the input plus 1% plus 700 bytes, above bzip2's stated worst-case
            // growth; block size 9 and the default work factor are used, and size comes back as
            // the length written.
            auto size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 700);
            std::string out(size, '\0');
            BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), 9, 0, 0);
            out.resize(size);
            return out;
        }
    }
    return {};
}

// Standard Base64 with '=' padding: each three input bytes become four digits, so a 4-byte input
// ends in a group of one byte written as two digits and "==".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t bits = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            bits |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            bits |= static_cast<uint8_t>(bytes[i + 2]);
        }
        out += kDigits[bits >> 18 & 63];
        out += kDigits[bits >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[bits >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[bits & 63] : '=';
        // Groups start at i = 0, 3, ..., 48, so 17 groups make the 68 characters before the first
        // break; the next break comes at i = 99, again 17 groups later.
        if (i % 51 == 48) {  // lines of 68 characters, as property lists are written
            out += "\n\t\t\t\t";
        }
    }
    return out;
}

}  // namespace

// Overwrites four bytes at `at`, high byte first; the string never grows, so it must already hold
// at + 4 bytes.
void PutBe32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(value >> (24 - 8 * i));
    }
}

// High word first, so the eight bytes read as one big-endian value.
void PutBe64(std::string& out, size_t at, uint64_t value) {
    PutBe32(out, at, static_cast<uint32_t>(value >> 32));
    PutBe32(out, at + 4, static_cast<uint32_t>(value));
}

// Greedy ADC: at each position the longest earlier match becomes a copy, otherwise the byte joins
// the pending literals, which flush writes in runs of at most 128 after a header 0x80 | (count -
// 1); 200 literals become runs of 128 and 72.
std::string AdcCompress(const std::string& bytes) {
    std::string out;
    std::string literals;
    auto flush = [&] {
        for (size_t i = 0; i < literals.size(); i += 128) {
            const size_t run = std::min<size_t>(128, literals.size() - i);
            out += static_cast<char>(0x80 | (run - 1));
            out += literals.substr(i, run);
        }
        literals.clear();
    };
    size_t at = 0;
    while (at < bytes.size()) {
        // The longest earlier match within 65536 bytes (a plain search: the test disks are
        // small).
        size_t bestLength = 0;
        size_t bestDistance = 0;
        // Looks back at most 2048 bytes, fewer near the start. Matches may overlap the current
        // position: "aaaaaaaaaa" becomes a literal 'a' and, with back 1, a 9-byte copy at distance
        // 0, written 0x18 0x00.
        const size_t window = std::min<size_t>(at, 2048);
        for (size_t back = 1; back <= window; ++back) {
            size_t length = 0;
            while (length < 67 && at + length < bytes.size() &&
                   bytes[at + length] == bytes[at - back + length]) {
                ++length;
            }
            // Strictly greater keeps the nearest of several equally long matches.
            if (length > bestLength) {
                bestLength = length;
                bestDistance = back - 1;
            }
        }
        // Two-byte copy for lengths 3 to 18 within distance 1024: length - 3 in bits 2 to 5 of the
        // first byte, the top two distance bits below it, the low eight in the second byte. A
        // 3-byte match at distance 1024 or more fits neither form and stays literal.
        if (bestLength >= 3 && bestLength <= 18 && bestDistance < 1024) {
            flush();
            out += static_cast<char>((bestLength - 3) << 2 | bestDistance >> 8);
            out += static_cast<char>(bestDistance & 0xFF);
            at += bestLength;
        } else if (bestLength >= 4) {
            flush();
            out += static_cast<char>(0x40 | (bestLength - 4));
            out += static_cast<char>(bestDistance >> 8);
            out += static_cast<char>(bestDistance & 0xFF);
            at += bestLength;
        } else {
            literals += bytes[at++];
        }
    }
    // Writes literals still pending at the end of the input.
    flush();
    return out;
}

std::string Udif(const std::vector<DmgPartition>& partitions, const DmgOptions& options) {
    std::string data;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>resource-fork</key>\n\t<dict>\n"
        "\t\t<key>blkx</key>\n\t\t<array>\n";
    // Disk sector where the current partition starts; after the loop it is the total sector count
    // the trailer records.
    uint64_t firstSector = 0;
    for (size_t p = 0; p < partitions.size(); ++p) {
        const DmgPartition& partition = partitions[p];
        if (partition.bytes.size() % kSector != 0) {
            throw std::invalid_argument("a partition is not whole sectors");
        }
        const uint64_t sectors = partition.bytes.size() / kSector;
        // A 204-byte header (first sector, sector count, the partition's index, entry count at
        // 200) followed by the 40-byte chunk entries.
        std::string table(204, '\0');
        table.replace(0, 4, "mish");
        PutBe32(table, 4, 1);
        PutBe64(table, 8, firstSector);
        PutBe64(table, 16, sectors);
        PutBe32(table, 32, 0x208);
        PutBe32(table, 36, static_cast<uint32_t>(p));
        uint32_t count = 0;
        // The last chunk takes what remains: 150 sectors in chunks of 64 give chunks of 64, 64 and
        // 22 sectors at 0, 64 and 128, so count is 3 and the table states 4 entries with the
        // terminator.
        const size_t chunkBytes = partition.chunkSectors * kSector;
        for (size_t at = 0, n = 0; at < partition.bytes.size(); at += chunkBytes, ++n) {
            const std::string bytes = partition.bytes.substr(at, chunkBytes);
            // The plan cycles by chunk index, so {Raw, Zlib} stores chunks 0, 2, 4 raw and 1, 3
            // with zlib; an all-zero chunk overrides it and takes no data bytes.
            DmgChunk kind = partition.plan[n % partition.plan.size()];
            if (bytes.find_first_not_of('\0') == std::string::npos) {
                kind = DmgChunk::Zero;
            }
            const std::string stored = Compressed(kind, bytes);
            std::string entry(40, '\0');
            PutBe32(entry, 0, TypeCode(kind));
            // Sector offset within the partition; the data offset is also the file offset, as the
            // data fork begins the file.
            PutBe64(entry, 8, at / kSector);
            PutBe64(entry, 16, bytes.size() / kSector);
            PutBe64(entry, 24, data.size());
            PutBe64(entry, 32, stored.size());
            table += entry;
            data += stored;
            ++count;
        }
        // Terminator: type 0xFFFFFFFF at the partition's end sector and the current data end.
        std::string end(40, '\0');
        PutBe32(end, 0, 0xFFFFFFFF);
        PutBe64(end, 8, sectors);
        PutBe64(end, 24, data.size());
        table += end;
        PutBe32(table, 200, count + 1);
        // The hook sees the finished table, terminator and entry count included, so its changes
        // reach the encoded property list as made.
        if (options.editTable) {
            options.editTable(table, p);
        }
        xml +=
            "\t\t\t<dict>\n\t\t\t\t<key>Attributes</key>\n\t\t\t\t<string>0x0050</string>\n"
            "\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n\t\t\t\t" +
            Base64(table) + "\n\t\t\t\t</data>\n\t\t\t\t<key>ID</key>\n\t\t\t\t<string>" +
            std::to_string(p) + "</string>\n\t\t\t\t<key>Name</key>\n\t\t\t\t<string>" +
            partition.name + "</string>\n\t\t\t</dict>\n";
        firstSector += sectors;
    }
    xml += "\t\t</array>\n\t</dict>\n</dict>\n</plist>\n";

    // The file is data, then property list, then trailer, so the property list starts at
    // data.size() (stored at 216) and runs xml.size() bytes (224); 492 holds the sector count of
    // all partitions.
    std::string koly(512, '\0');
    koly.replace(0, 4, "koly");
    PutBe32(koly, 4, 4);
    PutBe32(koly, 8, 512);
    PutBe32(koly, 12, 1);
    PutBe64(koly, 32, data.size());  // data fork at 0
    PutBe32(koly, 56, 1);
    PutBe32(koly, 60, 1);
    PutBe64(koly, 216, data.size());
    PutBe64(koly, 224, xml.size());
    PutBe32(koly, 488, 1);
    PutBe64(koly, 492, firstSector);
    return data + xml + koly;
}

}  // namespace tessaro::test
