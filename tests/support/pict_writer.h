// A small PICT writer for tests: builds pictures opcode by opcode, packing pixel rows the way
// the format prescribes, so a test states exactly which bytes the decoder meets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

struct QdRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

struct QdColour {
    uint16_t r = 0;
    uint16_t g = 0;
    uint16_t b = 0;
};

// One pixel record. `rows` hold the unpacked bytes of each row (rowBytes long, or width * 3
// for packType 2); the writer packs them as `opcode`, `rowBytes` and `packType` require.
struct PixelRecord {
    uint16_t opcode = 0x0098;  // BitsRect 0x90, BitsRgn 0x91, PackBits 0x98/0x99, Direct 0x9A/0x9B
    bool bitmap = false;       // an old 1-bit BitMap instead of a PixMap
    int pixelSize = 8;
    int cmpCount = 1;
    int packType = 0;
    int rowBytes = 0;
    QdRect bounds;
    QdRect srcRect;
    QdRect dstRect;
    int mode = 0;
    std::vector<QdColour> colours;  // indexed pixel maps
    std::string region;             // region bytes for the *Rgn opcodes
    // Choose byte or word counts as ImageMagick writes them: words when the unpacked row is
    // longer than 200 bytes, instead of Apple's rule of rowBytes above 250.
    bool countsByDataLength = false;
    // Pack rows below 8 bytes too, with a byte count, as ImageMagick writes them (Apple stores
    // such rows unpacked).
    bool packSmallRows = false;
    std::vector<std::string> rows;
};

class PictWriter {
  public:
    enum class Header { None, Version2, Extended, Zero };

    // Starts a picture: version 1 (no header op) or 2 with the given header op. `space` is the
    // extended header's source rectangle (resolution `dpi`).
    PictWriter(int version, QdRect frame, Header header = Header::Version2, int dpi = 72,
               std::optional<QdRect> space = std::nullopt);

    // Writes an opcode (a byte in version 1; a word at an even offset in version 2).
    PictWriter& Op(uint16_t opcode);
    PictWriter& U8(int value);
    PictWriter& U16(int value);
    PictWriter& U32(uint32_t value);
    PictWriter& Rect(QdRect r);
    PictWriter& Raw(const std::string& bytes);

    PictWriter& Clip(const std::string& region);
    PictWriter& ForeColour(QdColour c);
    PictWriter& BackColour(QdColour c);
    PictWriter& Pixels(const PixelRecord& record);
    // A CompressedQuickTime record: `codec` data of a width x height picture, placed by the
    // matrix translation (dh, dv) and followed, as writers do, by the fallback text for old
    // readers (a PnSize marked 0x00AE holding the length of what follows).
    PictWriter& QuickTime(const std::string& codec, int width, int height, int depth,
                          const std::string& data, int dh, int dv, bool withFallback = true);

    // An UncompressedQuickTime record holding `pixels`, with a matte of 8-bit weights (one
    // byte per pixel of pixels.bounds, 255 for the pixels alone) unless `matte` is empty.
    PictWriter& UncompressedQuickTime(const PixelRecord& pixels, const std::string& matte = {});

    // The picture with OpEndPic, after a 512-byte file header unless `withFileHeader` is false.
    std::string Finish(bool withFileHeader = true);
    // The bytes so far, without OpEndPic or file header.
    const std::string& Body() const { return bytes_; }

  private:
    int version_;
    std::string bytes_;
};

// A region of `bounds` with the given rows of inversion points ({v, {h...}}); no rows means a
// rectangular region.
std::string RegionBytes(QdRect bounds,
                        const std::vector<std::pair<int, std::vector<int>>>& rows = {});

// PackBits of `row` in units of `unit` bytes.
std::string PackBits(const std::string& row, int unit = 1);

}  // namespace tessaro::test
