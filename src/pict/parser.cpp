#include "pict/parser.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "pict/limits.h"
#include "pict/opcodes.h"
#include "pict/packbits.h"
#include "pict/pixels.h"
#include "pict/quicktime.h"
#include "pict/reader.h"

namespace tessaro::pict {
namespace {

// A picture header (size, frame, version opcode) at `at`.
bool IsPictureAt(std::span<const uint8_t> file, size_t at) {
    if (file.size() < at + 14) {
        return false;
    }
    Reader in(file.subspan(at));
    in.U16();
    const Rect frame = in.ReadRect();
    if (frame.Empty()) {
        return false;
    }
    const uint16_t first = in.U16();
    if (first == 0x1101) {
        return true;
    }
    return first == 0x0011 && in.U16() == 0x02FF;
}

// The fallback an old reader draws instead of QuickTime pixels starts with a PnSize whose
// first word is this mark and whose second word is the length of the fallback.
constexpr uint16_t kFallbackMark = 0x00AE;
constexpr uint16_t kPnSize = 0x0007;
constexpr uint16_t kShortComment = 0x00A0;
constexpr uint16_t kLongComment = 0x00A1;
// Picture comments that turn text: TextBegin 150 .. TextCenter 154.
constexpr int kFirstTextComment = 150;
constexpr int kLastTextComment = 154;

// What a shape opcode gives or a "same" opcode repeats: 0 a rectangle (rectangles, rounded
// rectangles, ovals and arcs share the last one, as QuickDraw records them), 1 a polygon,
// 2 a region; -1 for other opcodes.
int ShapeKind(uint16_t opcode) {
    if (opcode < 0x0030 || opcode > 0x008F) {
        return -1;
    }
    return opcode < 0x0070 ? 0 : (opcode < 0x0080 ? 1 : 2);
}

// QuickDraw's eight old-style colours.
struct OldColour {
    int32_t code;
    Rgba colour;
};
constexpr OldColour kOldColours[] = {
    {30, {255, 255, 255, 255}}, {33, {0, 0, 0, 255}},    {69, {252, 243, 5, 255}},
    {137, {242, 8, 132, 255}},  {205, {221, 8, 6, 255}}, {273, {2, 171, 234, 255}},
    {341, {0, 128, 17, 255}},   {409, {0, 0, 212, 255}},
};

std::optional<Rgba> OldStyleColour(int32_t code) {
    for (const OldColour& c : kOldColours) {
        if (c.code == code) {
            return c.colour;
        }
    }
    return std::nullopt;
}

// Fixed-point 16.16 times an integer, rounded to the nearest integer.
int FixedTimes(int32_t fixed, int value) {
    return static_cast<int>(std::llround(static_cast<double>(fixed) * value / 65536.0));
}

bool ValidSide(int side, int most) { return side >= kMinCanvasSide && side <= most; }

class Parser {
  public:
    Parser(std::span<const uint8_t> picture, Budget& budget, std::string& reason)
        : in_(picture), budget_(budget), reason_(reason) {}

    std::optional<Picture> Run();

  private:
    bool Fail(const std::string& why) {
        if (reason_.empty()) {
            reason_ = why;
        }
        return false;
    }
    bool Truncated() { return Fail("truncated picture data"); }
    bool ReadHeaderOp();
    bool ReadClip();
    std::optional<Region> ReadSizedRegion(const std::string& what);
    std::optional<Region> TakeRegion(const Reader& from, std::span<const uint8_t> bytes,
                                     const std::string& what);
    bool ReadPixels(uint16_t opcode, bool fallback);
    bool ReadPixPat(uint16_t opcode);
    bool ReadQuickTime(uint16_t opcode, std::span<const uint8_t> record);
    bool ReadColourTable(Reader& in, ColourTable& table);
    bool ReadRows(PixelSource& source, bool packed);
    bool WalkPackedRows(PixelSource& source, bool wordCounts, bool verify);
    bool SkipFallbackText();
    // How packed rows of `source` are stored under packType `packType`; nullopt, with the
    // reason, for a combination no writer uses.
    std::optional<RowStorage> PackedStorage(const PixelSource& source, int packType);
    // Whether the bytes at the reading position (after a pad byte) start an opcode of the
    // table rather than a reserved value, or end the data.
    bool PlausibleOpcodeFollows() const;
    void Note(const std::string& what) {
        std::string& notes = picture_.notes;
        if (notes.find(what) == std::string::npos) {
            notes += notes.empty() ? what : "; " + what;
        }
    }
    std::optional<Matte> ReadMatte(Reader& q, uint32_t matteSize);
    bool ReadUncompressedQuickTime(Reader& q, uint32_t matteSize);
    void AddUndrawn(uint16_t opcode, std::span<const uint8_t> data, std::string why) {
        picture_.items.push_back(Undrawn{opcode, data, std::move(why)});
    }
    // A drawing opcode; a "same" shape before any shape of its kind repeats nothing the
    // picture gave, so it is left to other readers.
    void AddVector(uint16_t opcode, std::span<const uint8_t> data, const OpcodeInfo& info) {
        const int kind = ShapeKind(opcode);
        const bool same = (opcode & 0x08) != 0;
        if (kind >= 0 && same && !shapeGiven_[kind]) {
            AddUndrawn(opcode, data, std::string(info.name) + " before any shape of its kind");
            return;
        }
        if (kind >= 0) {
            shapeGiven_[kind] = true;
        }
        picture_.items.push_back(VectorOp{opcode, data});
    }
    bool Align() {
        if (!v1_ && (in_.Position() & 1) != 0) {
            in_.Skip(1);
        }
        return in_.Ok();
    }

    Reader in_;
    Budget& budget_;
    std::string& reason_;
    Picture picture_;
    bool v1_ = false;
    Rect extendedSource_;
    double hRes_ = 0;
    double vRes_ = 0;
    bool afterQuickTime_ = false;
    Rect quickTimeDestination_;  // of the last QuickTime pixels drawn
    // Which kinds of shape have been given, so that a "same" opcode repeats one.
    bool shapeGiven_[3] = {};
};

std::optional<Picture> Parser::Run() {
    in_.U16();  // picSize: unreliable beyond version 1, and not needed
    picture_.frame = in_.ReadRect();
    const Rect& frame = picture_.frame;
    if (!in_.Ok() || !ValidSide(frame.Width(), kMaxCanvasSide) ||
        !ValidSide(frame.Height(), kMaxCanvasSide)) {
        Fail("picture frame out of range");
        return std::nullopt;
    }
    if (in_.U16() == 0x1101) {
        v1_ = true;
        picture_.version = 1;
    } else {
        in_.Seek(in_.Position() - 2);
        if (in_.U16() != 0x0011 || in_.U16() != 0x02FF) {
            Fail("no PICT version opcode");
            return std::nullopt;
        }
        picture_.version = 2;
    }

    int64_t count = 0;
    bool ended = false;
    while (!ended) {
        if (++count > kMaxOpcodes) {
            Fail("too many opcodes");
            return std::nullopt;
        }
        if ((count & 0xFF) == 0 && !budget_.TimeLeft()) {
            Fail("time budget spent");
            return std::nullopt;
        }
        if (!Align()) {
            break;  // data ends on the pad byte: the picture is complete
        }
        if (in_.AtEnd()) {
            break;  // no OpEndPic, but nothing is cut short either
        }
        const uint16_t opcode = v1_ ? in_.U8() : in_.U16();
        if (!in_.Ok()) {
            Truncated();
            return std::nullopt;
        }
        const OpcodeInfo& info = LookupOpcode(opcode);
        const bool afterQuickTime = afterQuickTime_;
        if (info.role != Role::Ignore) {
            afterQuickTime_ = false;
        }
        bool ok = true;
        switch (info.role) {
            case Role::End:
                ended = true;
                break;
            case Role::Header:
                ok = ReadHeaderOp();
                break;
            case Role::Version:
                in_.Skip(v1_ ? 1 : 2);
                ok = in_.Ok() || Truncated();
                break;
            case Role::Clip:
                ok = ReadClip();
                break;
            case Role::FgColour:
            case Role::BkColour: {
                const uint16_t r = in_.U16();
                const uint16_t g = in_.U16();
                const uint16_t b = in_.U16();
                picture_.items.push_back(
                    SetColour{info.role == Role::FgColour,
                              Rgba{Component8(r), Component8(g), Component8(b), 255}});
                ok = in_.Ok() || Truncated();
                break;
            }
            case Role::OldFgColour:
            case Role::OldBkColour: {
                const bool fg = info.role == Role::OldFgColour;
                const std::optional<Rgba> colour = OldStyleColour(in_.S32());
                picture_.items.push_back(SetColour{fg, colour.value_or(fg ? kBlack : kWhite)});
                ok = in_.Ok() || Truncated();
                break;
            }
            case Role::Pixels:
                ok = ReadPixels(opcode, afterQuickTime);
                break;
            case Role::QuickTime:
            case Role::State:
            case Role::Vector:
            case Role::Origin:
            case Role::Ignore: {
                if (info.length == Length::PixPat) {
                    ok = ReadPixPat(opcode);
                    break;
                }
                if (afterQuickTime && opcode == kPnSize) {
                    ok = SkipFallbackText();
                    if (ok) {
                        break;
                    }
                    return std::nullopt;
                }
                const std::optional<size_t> length = DataLength(info, in_);
                if (!length) {
                    Fail(std::string("truncated or malformed ") + info.name);
                    return std::nullopt;
                }
                const std::span<const uint8_t> data = in_.Bytes(*length);
                if (info.role == Role::QuickTime) {
                    ok = ReadQuickTime(opcode, data);
                } else if (info.role == Role::State || info.role == Role::Origin) {
                    picture_.items.push_back(StateChange{opcode, data});
                } else if (info.role == Role::Vector) {
                    AddVector(opcode, data, info);
                } else if (opcode == kShortComment || opcode == kLongComment) {
                    Reader comment(data);
                    const int kind = comment.U16();
                    if (kind >= kFirstTextComment && kind <= kLastTextComment) {
                        picture_.items.push_back(StateChange{opcode, data});
                    }
                }
                break;
            }
        }
        if (!ok) {
            return std::nullopt;
        }
    }

    // The canvas: the frame at 72 dpi, or for an extended header its source rectangle at the
    // recorded resolution.
    picture_.space = frame;
    if (picture_.extended && ValidSide(extendedSource_.Width(), kMaxCanvasSide) &&
        ValidSide(extendedSource_.Height(), kMaxCanvasSide)) {
        picture_.space = extendedSource_;
        picture_.xDpi = hRes_ > 0 ? hRes_ : 72.0;
        picture_.yDpi = vRes_ > 0 ? vRes_ : 72.0;
    }
    picture_.canvasWidth = picture_.space.Width();
    picture_.canvasHeight = picture_.space.Height();
    if (int64_t{picture_.canvasWidth} * picture_.canvasHeight > kMaxCanvasPixels) {
        Fail("picture too large");
        return std::nullopt;
    }
    return std::move(picture_);
}

bool Parser::ReadHeaderOp() {
    Reader header(in_.Bytes(24));
    if (!in_.Ok()) {
        return Truncated();
    }
    const int16_t version = header.S16();
    if (version == -2) {
        header.U16();
        const uint32_t hRes = header.U32();
        const uint32_t vRes = header.U32();
        extendedSource_ = header.ReadRect();
        hRes_ = hRes / 65536.0;
        vRes_ = vRes / 65536.0;
        picture_.extended = true;
    }
    return true;
}

// The region whose bytes `from` has just read; nullopt, with the reason, when they were cut
// short or are malformed. `what` names the region in the reason.
std::optional<Region> Parser::TakeRegion(const Reader& from, std::span<const uint8_t> bytes,
                                         const std::string& what) {
    if (!from.Ok()) {
        Truncated();
        return std::nullopt;
    }
    std::string why;
    std::optional<Region> region = DecodeRegion(bytes, why);
    if (!region) {
        Fail(what + ": " + why);
    }
    return region;
}

// A region at the reading position, whose first word is its length in bytes.
std::optional<Region> Parser::ReadSizedRegion(const std::string& what) {
    if (!in_.Has(2)) {
        Truncated();
        return std::nullopt;
    }
    Reader peek = in_;
    const size_t size = peek.U16();
    const std::span<const uint8_t> bytes = in_.Bytes(size);
    return TakeRegion(in_, bytes, what);
}

bool Parser::ReadClip() {
    std::optional<Region> clip = ReadSizedRegion("clip");
    if (!clip) {
        return false;
    }
    picture_.items.push_back(SetClip{std::move(*clip)});
    return true;
}

bool Parser::ReadColourTable(Reader& in, ColourTable& table) {
    table.fill(kBlack);
    in.U32();  // seed
    const uint16_t flags = in.U16();
    const int size = in.S16();
    const int entries = size + 1;
    if (!in.Ok()) {
        return Truncated();
    }
    if (entries < 0 || entries > kMaxColourEntries) {
        return Fail("colour table too large");
    }
    if (!in.Has(static_cast<size_t>(entries) * 8)) {
        return Truncated();
    }
    const bool device = (flags & 0x8000) != 0;
    for (int i = 0; i < entries; ++i) {
        const uint16_t value = in.U16();
        const uint16_t r = in.U16();
        const uint16_t g = in.U16();
        const uint16_t b = in.U16();
        const int index = device ? i : value;
        if (index >= 0 && index < kMaxColourEntries) {
            table[static_cast<size_t>(index)] = {Component8(r), Component8(g), Component8(b), 255};
        }
    }
    return true;
}

bool Parser::ReadRows(PixelSource& source, bool packed) {
    const int height = source.bounds.Height();
    if (!packed) {
        const size_t length = source.storage == RowStorage::RawRgb
                                  ? static_cast<size_t>(source.bounds.Width()) * 3
                                  : static_cast<size_t>(source.rowBytes);
        if (length == 0 || in_.Remaining() / length < static_cast<size_t>(height)) {
            return Truncated();
        }
        source.rows.reserve(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            source.rows.push_back(in_.Bytes(length));
        }
        return true;
    }
    // Rows count their packed bytes in a word when rowBytes exceeds 250. Some writers decide
    // by the length of the unpacked data instead (shorter than rowBytes for 32-bit pixels in
    // three planes), and ImageMagick moves to words above 200 bytes of it. Where such a rule
    // and Apple's differ, the rule whose rows all unpack exactly is taken, Apple's first.
    const bool wordCounts = source.rowBytes > kMaxByteCountRowBytes;
    const size_t dataBytes =
        source.storage == RowStorage::PackedBytes
            ? static_cast<size_t>((int64_t{source.bounds.Width()} * source.pixelSize + 7) / 8)
            : UnpackedRowLength(source);
    const bool ambiguous =
        wordCounts ? dataBytes <= static_cast<size_t>(kMaxByteCountRowBytes)
                   : dataBytes > static_cast<size_t>(kMaxByteCountDataBytesOfImageMagick);
    const Reader start = in_;
    if (WalkPackedRows(source, wordCounts, ambiguous)) {
        return true;
    }
    if (!ambiguous) {
        return false;
    }
    in_ = start;
    source.rows.clear();
    reason_.clear();
    if (WalkPackedRows(source, !wordCounts, true)) {
        return true;
    }
    // Neither rule unpacks every row exactly: take Apple's and let drawing judge the rows.
    in_ = start;
    source.rows.clear();
    reason_.clear();
    return WalkPackedRows(source, wordCounts, false);
}

bool Parser::WalkPackedRows(PixelSource& source, bool wordCounts, bool verify) {
    const int height = source.bounds.Height();
    const size_t countBytes = wordCounts ? 2 : 1;
    if (in_.Remaining() / countBytes < static_cast<size_t>(height)) {
        return Truncated();
    }
    const size_t rowLength = UnpackedRowLength(source);
    const int unit = PackUnit(source);
    source.rows.reserve(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const size_t count = wordCounts ? in_.U16() : in_.U8();
        const std::span<const uint8_t> row = in_.Bytes(count);
        if (!in_.Ok()) {
            return Truncated();
        }
        // PackedLength is 0 for data that does not unpack to a whole row; no row is empty.
        if (verify && (row.empty() || PackedLength(row, rowLength, unit) != row.size())) {
            return Fail("damaged pixel data");
        }
        source.rows.push_back(row);
        if ((y & 0x3FF) == 0x3FF && !budget_.TimeLeft()) {
            return Fail("time budget spent");
        }
    }
    return true;
}

std::optional<RowStorage> Parser::PackedStorage(const PixelSource& source, int packType) {
    if (source.direct && source.pixelSize == 32) {
        switch (packType) {
            case 1:
                return RowStorage::Raw;
            case 2:
                return RowStorage::RawRgb;
            case 3:
                Fail("packType 3 on 32-bit pixels");
                return std::nullopt;
            default:
                if (source.cmpCount == 1) {
                    Fail("packType 4 with one component");
                    return std::nullopt;
                }
                return RowStorage::PackedPlanes;
        }
    }
    if (source.direct) {  // 16 bits
        if (packType == 1) {
            return RowStorage::Raw;
        }
        if (packType == 0 || packType == 3) {
            return RowStorage::PackedWords;
        }
        Fail("packType " + std::to_string(packType) + " on 16-bit pixels");
        return std::nullopt;
    }
    return packType == 1 ? RowStorage::Raw : RowStorage::PackedBytes;
}

bool Parser::PlausibleOpcodeFollows() const {
    Reader peek = in_;
    if ((peek.Position() & 1) != 0) {
        peek.Skip(1);
    }
    if (peek.AtEnd()) {
        return true;
    }
    const uint16_t next = peek.U16();
    return peek.Ok() && std::string_view(LookupOpcode(next).name) != "reserved";
}

bool Parser::ReadPixels(uint16_t opcode, bool fallback) {
    const bool direct = opcode == 0x009A || opcode == 0x009B;
    const bool withRegion = (opcode & 1) != 0;
    const bool packedOpcode = opcode >= 0x0098;
    bool packedSmallRows = false;
    PixelCopy copy;
    copy.opcode = opcode;
    PixelSource& source = copy.source;
    source.direct = direct;
    if (direct) {
        in_.U32();  // base address, unused in pictures
    }
    const uint16_t rowBytes = in_.U16();
    source.pixMap = direct || (rowBytes & 0x8000) != 0;
    source.rowBytes = rowBytes & kMaxRowBytes;
    source.bounds = in_.ReadRect();
    int packType = 0;
    if (source.pixMap) {
        in_.U16();  // pmVersion
        packType = in_.U16();
        in_.U32();  // packSize
        in_.U32();  // hRes
        in_.U32();  // vRes
        in_.U16();  // pixelType
        source.pixelSize = in_.U16();
        source.cmpCount = in_.U16();
        in_.U16();  // cmpSize
        in_.U32();  // planeBytes
        in_.U32();  // pmTable
        in_.U32();  // pmReserved
        if (!direct && !ReadColourTable(in_, source.colours)) {
            return false;
        }
    }
    copy.srcRect = in_.ReadRect();
    copy.dstRect = in_.ReadRect();
    copy.mode = in_.U16();
    if (withRegion) {
        copy.mask = ReadSizedRegion("mask");
        if (!copy.mask) {
            return false;
        }
    }
    if (!in_.Ok()) {
        return Truncated();
    }

    const Rect& bounds = source.bounds;
    if (!ValidSide(bounds.Width(), kMaxSourceSide) || !ValidSide(bounds.Height(), kMaxSourceSide) ||
        int64_t{bounds.Width()} * bounds.Height() > kMaxSourcePixels) {
        return Fail("pixel record bounds out of range");
    }
    const int size = source.pixelSize;
    if (direct ? (size != 16 && size != 32) : (size != 1 && size != 2 && size != 4 && size != 8)) {
        return Fail("unsupported pixel size " + std::to_string(size));
    }
    if (source.cmpCount != 1 && source.cmpCount != 3 && source.cmpCount != 4) {
        return Fail("unsupported component count");
    }
    if (packType < 0 || packType > 4) {
        return Fail("unknown packType");
    }
    const int64_t packedWidth = (int64_t{bounds.Width()} * size + 7) / 8;
    // Apple stores rows below kMinPackedRowBytes unpacked; ImageMagick packs them all the same.
    // Its rule is taken when its rows all unpack exactly and the picture goes on after them.
    const bool small = source.rowBytes < kMinPackedRowBytes;
    if (packedOpcode && small && !v1_) {
        const std::optional<RowStorage> storage = PackedStorage(source, packType);
        reason_.clear();
        if (storage && *storage != RowStorage::Raw && *storage != RowStorage::RawRgb &&
            source.rowBytes >= packedWidth) {
            const Reader start = in_;
            source.storage = *storage;
            if (WalkPackedRows(source, false, true) && PlausibleOpcodeFollows()) {
                packedSmallRows = true;
            } else {
                in_ = start;
                source.rows.clear();
                reason_.clear();
            }
        }
    }
    if (!packedSmallRows) {
        const bool packed = packedOpcode && !small;
        std::optional<RowStorage> storage =
            packed ? PackedStorage(source, packType) : std::optional(RowStorage::Raw);
        if (!storage) {
            return false;
        }
        source.storage = *storage;
        if (source.storage != RowStorage::RawRgb && source.rowBytes < packedWidth) {
            return Fail("rowBytes shorter than a row");
        }
        const bool packedRows =
            source.storage != RowStorage::Raw && source.storage != RowStorage::RawRgb;
        if (!ReadRows(source, packedRows)) {
            return false;
        }
    }

    // After QuickTime pixels comes their stand-in for readers without QuickTime: a 1-bit
    // bitmap, or a pixel map to the same destination (all black from ImageMagick). QuickTime
    // draws only its own pixels.
    if (fallback && (!source.pixMap || copy.dstRect == quickTimeDestination_)) {
        Note("a stand-in pixel record after QuickTime pixels ignored");
        return true;
    }
    if (packedSmallRows) {
        Note("rows below 8 bytes read packed, as ImageMagick writes them");
    }
    const int mode = copy.mode;
    const bool supportedMode = mode == kSrcCopy || mode == kDitherCopy || mode == kTransparent ||
                               (mode == kSrcOr && !source.pixMap);
    if (!supportedMode) {
        AddUndrawn(opcode, {}, "copy mode " + std::to_string(mode));
        return true;
    }
    picture_.items.push_back(std::move(copy));
    return true;
}

bool Parser::ReadPixPat(uint16_t opcode) {
    SetPixPat pattern;
    pattern.opcode = opcode;
    pattern.type = in_.U16();
    for (uint8_t& row : pattern.bits) {
        row = in_.U8();
    }
    if (pattern.type == 2) {
        const uint16_t r = in_.U16();
        const uint16_t g = in_.U16();
        const uint16_t b = in_.U16();
        pattern.colour = {Component8(r), Component8(g), Component8(b), 255};
    } else if (pattern.type == 1) {
        PixelSource& source = pattern.pixels;
        source.pixMap = true;
        source.rowBytes = in_.U16() & kMaxRowBytes;
        source.bounds = in_.ReadRect();
        in_.Skip(4);
        in_.U32();  // packSize
        in_.Skip(10);
        source.pixelSize = in_.U16();
        in_.Skip(16);
        if (!in_.Ok()) {
            return Truncated();
        }
        if (!ReadColourTable(in_, source.colours)) {
            return false;
        }
        const Rect& b = source.bounds;
        const int size = source.pixelSize;
        if (!ValidSide(b.Width(), kMaxSourceSide) || !ValidSide(b.Height(), kMaxSourceSide) ||
            int64_t{b.Width()} * b.Height() > kMaxPatternPixels) {
            return Fail("pattern bounds out of range");
        }
        if (size != 1 && size != 2 && size != 4 && size != 8) {
            return Fail("unsupported pattern pixel size " + std::to_string(size));
        }
        if (source.rowBytes < (b.Width() * size + 7) / 8) {
            return Fail("rowBytes shorter than a row");
        }
        const bool packed = source.rowBytes >= kMinPackedRowBytes;
        source.storage = packed ? RowStorage::PackedBytes : RowStorage::Raw;
        if (!ReadRows(source, packed)) {
            return false;
        }
    } else if (pattern.type != 0) {
        return Fail("unknown pattern type");
    }
    if (!in_.Ok()) {
        return Truncated();
    }
    picture_.items.push_back(std::move(pattern));
    return true;
}

bool Parser::SkipFallbackText() {
    Reader peek = in_;
    const uint16_t mark = peek.U16();
    const uint16_t length = peek.U16();
    if (!peek.Ok()) {
        return Truncated();
    }
    if (mark == kFallbackMark) {
        in_.Skip(4);
        in_.Skip(length);
    } else {
        picture_.items.push_back(StateChange{kPnSize, in_.Bytes(4)});
    }
    return in_.Ok() || Truncated();
}

bool Parser::ReadQuickTime(uint16_t opcode, std::span<const uint8_t> record) {
    Reader q(record);
    q.U32();  // length
    q.U16();  // version
    int32_t matrix[9];
    for (int32_t& m : matrix) {
        m = q.S32();
    }
    const uint32_t matteSize = q.U32();
    q.ReadRect();  // matte rectangle
    if (opcode != 0x8200) {
        return ReadUncompressedQuickTime(q, matteSize);
    }
    QuickTimeImage image;
    image.mode = q.U16();
    image.srcRect = q.ReadRect();
    q.U32();  // accuracy
    const uint32_t maskSize = q.U32();
    q.Skip(matteSize);
    if (maskSize > 0) {
        const std::span<const uint8_t> maskBytes = q.Bytes(maskSize);
        image.mask = TakeRegion(q, maskBytes, "QuickTime mask");
        if (!image.mask) {
            return false;
        }
    }
    const size_t descriptionStart = q.Position();
    const uint32_t descriptionSize = q.U32();
    image.codec = q.U32();
    q.Skip(8);   // reserved, data reference index
    q.Skip(16);  // version, revision, vendor, temporal and spatial quality
    image.width = q.U16();
    image.height = q.U16();
    q.Skip(8);  // resolution
    uint32_t dataSize = q.U32();
    q.Skip(2 + 32);  // frame count, compressor name
    image.depth = q.U16();
    const int16_t clutId = q.S16();
    if (!q.Ok()) {
        return Truncated();
    }
    if (descriptionSize < static_cast<uint32_t>(kMinImageDescriptionBytes) ||
        descriptionSize > record.size() - descriptionStart) {
        return Fail("QuickTime image description out of range");
    }
    if (!ValidSide(image.width, kMaxQuickTimeSide) || !ValidSide(image.height, kMaxQuickTimeSide) ||
        int64_t{image.width} * image.height > kMaxSourcePixels) {
        return Fail("QuickTime picture size out of range");
    }
    // Colour depths 1 to 32, and 33 to 40 for grey of 1 to 8 bits.
    if (image.depth < 1 || image.depth > 40) {
        return Fail("QuickTime depth " + std::to_string(image.depth));
    }
    const size_t dataStart = descriptionStart + descriptionSize;
    const size_t available = record.size() - dataStart;
    if (dataSize > available) {
        return Fail("QuickTime data runs past its record");
    }
    if (dataSize == 0) {
        dataSize = static_cast<uint32_t>(available);
    }
    image.payload = record.subspan(dataStart, dataSize);
    quickTimeDestination_ = {};
    if (clutId == 0 && descriptionSize >= static_cast<uint32_t>(kMinImageDescriptionBytes) + 8) {
        Reader table(record.subspan(descriptionStart + kMinImageDescriptionBytes,
                                    descriptionSize - kMinImageDescriptionBytes));
        ColourTable colours;
        if (!ReadColourTable(table, colours)) {
            return false;
        }
        image.colours = colours;
    }

    afterQuickTime_ = true;
    // matrix: [a b u; c d v; tx ty w], points map to (a h + c v + tx, b h + d v + ty)
    const int32_t a = matrix[0], b = matrix[1], u = matrix[2];
    const int32_t c = matrix[3], d = matrix[4], v = matrix[5];
    const int32_t tx = matrix[6], ty = matrix[7];
    if (b != 0 || c != 0 || u != 0 || v != 0 || a <= 0 || d <= 0) {
        AddUndrawn(opcode, record, "rotated or skewed QuickTime picture");
        return true;
    }
    const Rect& s = image.srcRect;
    image.dstRect = {
        FixedTimes(d, s.top) + FixedTimes(ty, 1), FixedTimes(a, s.left) + FixedTimes(tx, 1),
        FixedTimes(d, s.bottom) + FixedTimes(ty, 1), FixedTimes(a, s.right) + FixedTimes(tx, 1)};
    if (!IsQuickTimeCodecDrawn(image.codec)) {
        AddUndrawn(opcode, record, "QuickTime codec " + FourCcText(image.codec));
        return true;
    }
    const int mode = image.mode & ~kDitherCopy;
    if (mode != kSrcCopy) {
        AddUndrawn(opcode, record, "QuickTime transfer mode " + std::to_string(image.mode));
        return true;
    }
    quickTimeDestination_ = image.dstRect;
    picture_.items.push_back(std::move(image));
    return true;
}

// UncompressedQuickTime: after the matrix and the matte rectangle come the matte (its image
// description and data) when matteSize is not 0, then one pixel record (BitsRect to
// DirectBitsRgn, its opcode included) that QuickTime draws through the matte. A pixel record
// after the whole record is the stand-in for readers without QuickTime. A record that holds no
// pixel record leaves the picture to the pixel records that follow it.
bool Parser::ReadUncompressedQuickTime(Reader& q, uint32_t matteSize) {
    if (!q.Ok()) {
        return Truncated();
    }
    std::optional<Matte> matte;
    if (matteSize != 0) {
        matte = ReadMatte(q, matteSize);
        if (!q.Ok() || !reason_.empty()) {
            return reason_.empty() ? Truncated() : false;
        }
    }
    const uint16_t subOpcode = q.Has(2) ? q.U16() : 0;
    if (subOpcode < 0x0090 || subOpcode > 0x009B || LookupOpcode(subOpcode).role != Role::Pixels) {
        if (matteSize != 0) {
            AddUndrawn(0x8201, {}, "uncompressed QuickTime with a matte and no pixel record");
        }
        return true;
    }
    Reader outer = in_;
    in_ = q;
    const size_t itemsBefore = picture_.items.size();
    const bool ok = ReadPixels(subOpcode, false);
    in_ = outer;
    if (!ok) {
        return false;
    }
    if (picture_.items.size() == itemsBefore + 1) {
        if (auto* copy = std::get_if<PixelCopy>(&picture_.items.back())) {
            const int width = copy->source.bounds.Width();
            const int height = copy->source.bounds.Height();
            if (matte && (matte->width != width || matte->height != height)) {
                Note("a QuickTime matte of another size than its pixels ignored");
                matte.reset();
            }
            copy->matte = std::move(matte);
            quickTimeDestination_ = copy->dstRect;
            afterQuickTime_ = true;
        }
    }
    return true;
}

// A matte: an image description, then matteSize bytes of data. Mattes of grey or one-bit
// plain rows ('raw ') become weights (QuickDraw's grey ramps run from white at 0 to black at
// the top, and black lets the source through); any other matte is skipped, with a note, and
// nullopt is returned. The reason is set only when the matte's bytes are malformed.
std::optional<Matte> Parser::ReadMatte(Reader& q, uint32_t matteSize) {
    Reader description = q;
    const uint32_t descriptionSize = description.U32();
    const uint32_t codec = description.U32();
    description.Skip(8 + 16);
    const int width = description.U16();
    const int height = description.U16();
    description.Skip(8 + 4 + 2 + 32);
    const int depth = description.U16();
    if (!description.Ok()) {
        Truncated();
        return std::nullopt;
    }
    if (descriptionSize < static_cast<uint32_t>(kMinImageDescriptionBytes) ||
        !q.Has(descriptionSize)) {
        Fail("QuickTime matte description out of range");
        return std::nullopt;
    }
    q.Skip(descriptionSize);
    const std::span<const uint8_t> data = q.Bytes(matteSize);
    if (!q.Ok()) {
        Truncated();
        return std::nullopt;
    }
    constexpr uint32_t kRaw = 0x72617720;  // 'raw '
    const int bits = depth == 40 || depth == 8 ? 8 : (depth == 33 || depth == 1 ? 1 : 0);
    if (codec != kRaw || bits == 0 || !ValidSide(width, kMaxSourceSide) ||
        !ValidSide(height, kMaxSourceSide) || int64_t{width} * height > kMaxSourcePixels) {
        Note("a QuickTime matte (" + FourCcText(codec) + ", depth " + std::to_string(depth) +
             ") ignored");
        return std::nullopt;
    }
    // Rows are padded alike; the data's length tells by how much.
    const size_t rowBytes = data.size() / static_cast<size_t>(height);
    const size_t needed = (static_cast<size_t>(width) * bits + 7) / 8;
    if (rowBytes < needed) {
        Note("a QuickTime matte shorter than its size ignored");
        return std::nullopt;
    }
    Matte matte;
    matte.width = width;
    matte.height = height;
    matte.weights.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const uint8_t value =
                bits == 8 ? row[x] : (((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0);
            matte.weights[static_cast<size_t>(y) * width + x] = value;
        }
    }
    return matte;
}

}  // namespace

std::optional<size_t> FindPicture(std::span<const uint8_t> file) {
    if (IsPictureAt(file, kFileHeaderBytes)) {
        return kFileHeaderBytes;
    }
    if (IsPictureAt(file, 0)) {
        return 0;
    }
    return std::nullopt;
}

std::optional<Picture> ParsePicture(std::span<const uint8_t> file, Budget& budget,
                                    std::string& reason) {
    if (file.size() > kMaxFileBytes) {
        reason = "file too large";
        return std::nullopt;
    }
    const std::optional<size_t> start = FindPicture(file);
    if (!start) {
        reason = "not PICT data";
        return std::nullopt;
    }
    Parser parser(file.subspan(*start), budget, reason);
    std::optional<Picture> picture = parser.Run();
    if (picture) {
        picture->fileHeader = *start == kFileHeaderBytes;
    }
    return picture;
}

}  // namespace tessaro::pict
