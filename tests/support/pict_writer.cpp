/*
 * Assembles QuickDraw PICT bytes in one growing string. The constructor writes the size word, the
 * frame and the version and header ops; each builder method appends an opcode and its operands and
 * returns the writer for chaining; Finish closes the picture. Pixels lays out a PixMap or BitMap
 * record and packs its rows through PackBits, and UncompressedQuickTime runs Pixels on a second
 * writer and copies out only what it appended. Op keeps version 2 opcodes on even offsets, which
 * the even-length file header preserves.
 */
#include "pict_writer.h"

namespace tessaro::test {
namespace {

// Low 16 bits, high byte first; negative values come out in two's complement, so -1 is FF FF.
void Put16(std::string& out, int value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, static_cast<int>(value >> 16));
    Put16(out, static_cast<int>(value & 0xFFFF));
}

void PutRect(std::string& out, QdRect r) {
    for (int v : {r.top, r.left, r.bottom, r.right}) {
        Put16(out, v);
    }
}

}  // namespace

// A run of 3 to 128 equal units becomes a count byte 1 - run and one unit, anything else a literal
// of up to 128 units after a count byte literal - 1: "AAAB" gives FE 'A' 00 'B'. With unit 2 the
// counts are in 2-byte units.
std::string PackBits(const std::string& row, int unit) {
    std::string out;
    const size_t u = static_cast<size_t>(unit);
    const size_t units = row.size() / u;
    auto same = [&](size_t a, size_t b) { return row.compare(a * u, u, row, b * u, u) == 0; };
    size_t i = 0;
    while (i < units) {
        size_t run = 1;
        while (i + run < units && run < 128 && same(i, i + run)) {
            ++run;
        }
        if (run >= 3) {
            out += static_cast<char>(static_cast<int8_t>(1 - static_cast<int>(run)));
            out += row.substr(i * u, u);
            i += run;
            continue;
        }
        size_t literal = 0;
        // A literal ends just before three equal units, so pairs stay inside literals: "ABBC" is
        // one literal, 03 'A' 'B' 'B' 'C'.
        while (i + literal < units && literal < 128) {
            if (i + literal + 2 < units && same(i + literal, i + literal + 1) &&
                same(i + literal, i + literal + 2)) {
                break;
            }
            ++literal;
        }
        out += static_cast<char>(literal - 1);
        out += row.substr(i * u, literal * u);
        i += literal;
    }
    return out;
}

// The size word counts itself and the bounds, so a rectangular region is 10 bytes, and one row v =
// 5 with points 2 and 8 adds 8 bytes plus the closing 0x7FFF, making 20.
std::string RegionBytes(QdRect bounds, const std::vector<std::pair<int, std::vector<int>>>& rows) {
    std::string body;
    for (const auto& [v, points] : rows) {
        Put16(body, v);
        for (int h : points) {
            Put16(body, h);
        }
        Put16(body, 0x7FFF);
    }
    if (!rows.empty()) {
        Put16(body, 0x7FFF);
    }
    std::string out;
    Put16(out, static_cast<int>(10 + body.size()));
    PutRect(out, bounds);
    return out + body;
}

PictWriter::PictWriter(int version, QdRect frame, Header header, int dpi,
                       std::optional<QdRect> space)
    : version_(version) {
    // The picture size word is left zero.
    Put16(bytes_, 0);
    PutRect(bytes_, frame);
    if (version == 1) {
        bytes_ += "\x11\x01";
        return;
    }
    // Version 2 opcode with its operand; Header::None stops here, leaving the picture without a
    // header op.
    Put16(bytes_, 0x0011);
    Put16(bytes_, 0x02FF);
    if (header == Header::None) {
        return;
    }
    // Both header forms carry 24 bytes of operands after this op.
    Put16(bytes_, 0x0C00);
    if (header == Header::Extended) {
        // The dpi goes in as fixed-point horizontal and vertical resolution (144 becomes
        // 0x00900000), and `space`, or else the frame, as the source rectangle.
        Put16(bytes_, 0xFFFE);
        Put16(bytes_, 0);
        Put32(bytes_, static_cast<uint32_t>(dpi) << 16);
        Put32(bytes_, static_cast<uint32_t>(dpi) << 16);
        PutRect(bytes_, space.value_or(frame));
        Put32(bytes_, 0);
    } else {
        // First word 0 for Header::Zero, otherwise 0xFFFF; the frame follows as four fixed-point
        // values in order left, top, right, bottom.
        Put16(bytes_, header == Header::Zero ? 0 : 0xFFFF);
        Put16(bytes_, 0xFFFF);
        for (int v : {frame.left, frame.top, frame.right, frame.bottom}) {
            Put32(bytes_, static_cast<uint32_t>(v) << 16);
        }
        Put32(bytes_, 0);
    }
}

PictWriter& PictWriter::Op(uint16_t opcode) {
    // Version 1 keeps only the low byte of the opcode.
    if (version_ == 1) {
        bytes_ += static_cast<char>(opcode);
        return *this;
    }
    // An odd-length operand (a U8, odd text) leaves the string at odd length; one zero byte puts
    // the opcode back on a word boundary.
    if (bytes_.size() % 2 != 0) {
        bytes_ += '\0';
    }
    Put16(bytes_, opcode);
    return *this;
}

PictWriter& PictWriter::U8(int value) {
    bytes_ += static_cast<char>(value);
    return *this;
}
PictWriter& PictWriter::U16(int value) {
    Put16(bytes_, value);
    return *this;
}
PictWriter& PictWriter::U32(uint32_t value) {
    Put32(bytes_, value);
    return *this;
}
PictWriter& PictWriter::Rect(QdRect r) {
    PutRect(bytes_, r);
    return *this;
}
PictWriter& PictWriter::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

PictWriter& PictWriter::Clip(const std::string& region) { return Op(0x0001).Raw(region); }

// RGBColor components, 16 bits each.
PictWriter& PictWriter::ForeColour(QdColour c) { return Op(0x001A).U16(c.r).U16(c.g).U16(c.b); }

PictWriter& PictWriter::BackColour(QdColour c) { return Op(0x001B).U16(c.r).U16(c.g).U16(c.b); }

PictWriter& PictWriter::Pixels(const PixelRecord& p) {
    // Direct opcodes start with a base address word 0xFF; the high bit of rowBytes marks a PixMap,
    // and a BitMap skips the PixMap fields and colour table.
    const bool direct = p.opcode == 0x9A || p.opcode == 0x9B;
    Op(p.opcode);
    if (direct) {
        U32(0xFF);
    }
    U16(p.rowBytes | (p.bitmap ? 0 : 0x8000));
    Rect(p.bounds);
    if (!p.bitmap) {
        // Version 0, packType, packSize 0, 72-dpi fixed resolutions, then pixel type 16 for direct
        // else 0, pixel size, component count and component size (5 for 16-bit direct, 8 for other
        // direct, the pixel size for indexed).
        U16(0).U16(p.packType).U32(0).U32(72 << 16).U32(72 << 16);
        U16(direct ? 16 : 0).U16(p.pixelSize).U16(p.cmpCount);
        U16(direct ? (p.pixelSize == 16 ? 5 : 8) : p.pixelSize);
        U32(0).U32(0).U32(0);
        if (!direct) {
            // Colour table header with seed and flags zero and the entry count minus one, then
            // each entry's index and RGB.
            U32(0).U16(0).U16(static_cast<int>(p.colours.size()) - 1);
            for (size_t i = 0; i < p.colours.size(); ++i) {
                U16(static_cast<int>(i))
                    .U16(p.colours[i].r)
                    .U16(p.colours[i].g)
                    .U16(p.colours[i].b);
            }
        }
    }
    Rect(p.srcRect).Rect(p.dstRect).U16(p.mode);
    // The odd opcodes 0x91, 0x99 and 0x9B carry a mask region after the mode.
    if (p.opcode & 1) {
        Raw(p.region);
    }
    const bool packedOpcode = p.opcode >= 0x98;
    for (const std::string& row : p.rows) {
        // Rows stay unpacked for 0x90 and 0x91, for rowBytes under 8 unless packSmallRows is set,
        // and for packType 1 or 2.
        bool raw = !packedOpcode || (p.rowBytes < 8 && !p.packSmallRows) || p.packType == 1 ||
                   p.packType == 2;
        if (raw) {
            Raw(row);
            continue;
        }
        int unit = 1;
        std::string source = row;
        // 16-bit direct pixels pack in 2-byte units, so no run splits a pixel.
        if (direct && p.pixelSize == 16) {
            unit = 2;
        }
        const std::string packed = PackBits(source, unit);
        // With Apple's rule rowBytes 251 takes a word count and 250 a byte count; with
        // countsByDataLength a 201-byte row takes a word count.
        const size_t countedLength =
            p.countsByDataLength ? row.size() : static_cast<size_t>(p.rowBytes);
        if (countedLength > (p.countsByDataLength ? 200u : 250u)) {
            U16(static_cast<int>(packed.size()));
        } else {
            U8(static_cast<int>(packed.size()));
        }
        Raw(packed);
    }
    return *this;
}

PictWriter& PictWriter::QuickTime(const std::string& codec, int width, int height, int depth,
                                  const std::string& data, int dh, int dv, bool withFallback) {
    std::string record;
    Put16(record, 0);  // version
    // Identity matrix in fixed point, with (dh, dv) as the translation in its third row.
    const uint32_t matrix[9] = {0x10000,
                                0,
                                0,
                                0,
                                0x10000,
                                0,
                                static_cast<uint32_t>(dh) << 16,
                                static_cast<uint32_t>(dv) << 16,
                                0x40000000};
    for (uint32_t m : matrix) {
        Put32(record, m);
    }
    Put32(record, 0);  // matte size
    PutRect(record, {});
    Put16(record, 0);  // mode
    PutRect(record, {0, 0, height, width});
    Put32(record, 0);  // accuracy
    Put32(record, 0);  // mask size
    // Image description, 86 bytes.
    Put32(record, 86);
    record += codec;
    Put32(record, 0);
    Put16(record, 0);
    Put16(record, 0);
    Put16(record, 0);
    Put16(record, 0);
    Put32(record, 0);
    Put32(record, 0);
    Put32(record, 0);
    Put16(record, width);
    Put16(record, height);
    Put32(record, 72u << 16);
    Put32(record, 72u << 16);
    Put32(record, static_cast<uint32_t>(data.size()));
    Put16(record, 1);
    record += std::string(32, '\0');
    Put16(record, depth);
    Put16(record, 0xFFFF);
    record += data;
    Op(0x8200).U32(static_cast<uint32_t>(record.size())).Raw(record);
    if (withFallback) {
        // Text an old reader shows instead; a reader that drew the pixels skips it.
        std::string fallback;
        // The fallback is 14 bytes; the PnSize whose first word is 0x00AE carries that length in
        // its second word, so a reader can skip exactly those bytes, and a plain PnSize of 1 by 1
        // comes after.
        Put16(fallback, 0x0028);
        Put16(fallback, 10);
        Put16(fallback, 10);
        fallback += static_cast<char>(6);
        fallback += "needed";
        fallback += '\0';
        Op(0x0007).U16(0x00AE).U16(static_cast<int>(fallback.size())).Raw(fallback);
        Op(0x0007).U16(1).U16(1);
    }
    return *this;
}

PictWriter& PictWriter::UncompressedQuickTime(const PixelRecord& pixels, const std::string& matte) {
    std::string record;
    Put16(record, 0);  // version
    const uint32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t m : identity) {
        Put32(record, m);
    }
    // Matte size, then the pixel bounds as matte rectangle when there is a matte, else an empty
    // rectangle.
    Put32(record, static_cast<uint32_t>(matte.size()));
    PutRect(record, matte.empty() ? QdRect{} : pixels.bounds);
    if (!matte.empty()) {
        // The matte's image description: 8-bit grey ('raw ', depth 40), 86 bytes.
        Put32(record, 86);
        record += "raw ";
        // Zeros up to width and height make the description 4 + 4 + 24 + 4 + 8 + 4 + 2 + 32 + 4 =
        // 86 bytes.
        record += std::string(8 + 16, '\0');
        Put16(record, pixels.bounds.right - pixels.bounds.left);
        Put16(record, pixels.bounds.bottom - pixels.bounds.top);
        Put32(record, 72u << 16);
        Put32(record, 72u << 16);
        Put32(record, static_cast<uint32_t>(matte.size()));
        Put16(record, 1);
        record += std::string(32, '\0');
        Put16(record, 40);
        Put16(record, 0xFFFF);
        record += matte;
    }
    // The pixel record, opcode and all, as a picture of its own would hold it.
    PictWriter inner(2, pixels.bounds);
    // start skips the inner writer's size word, frame and header ops, so only what Pixels appends
    // is copied.
    const size_t start = inner.Body().size();
    inner.Pixels(pixels);
    record += inner.Body().substr(start);
    // The record's 32-bit length follows the opcode, so a reader can skip the record whole.
    return Op(0x8201).U32(static_cast<uint32_t>(record.size())).Raw(record);
}

std::string PictWriter::Finish(bool withFileHeader) {
    // OpEndPic: a byte in version 1, an aligned word in version 2; the 512-byte header is even, so
    // alignment holds in the file.
    Op(version_ == 1 ? 0xFF : 0x00FF);
    return withFileHeader ? std::string(512, '\0') + bytes_ : bytes_;
}

}  // namespace tessaro::test
