// The picture opcode table: for every 16-bit value, how long its data is and what it does.
// Reserved values follow Apple's rules, so a reader skips them whatever they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pict/reader.h"

namespace tessaro::pict {

// How the length of an opcode's data is found.
enum class Length : uint8_t {
    Fixed,        // `fixedBytes` bytes
    SizeWord,     // a region or polygon: its first word is its whole size
    WordCounted,  // a word n, then n bytes
    LongCounted,  // a 32-bit n, then n bytes
    Text,         // `fixedBytes` bytes, then a count byte and that many characters
    LongComment,  // a kind word, a length word n, then n bytes
    PixelRecord,  // BitsRect and its kin, walked by the parser
    PixPat,       // a pixel pattern, walked by the parser
};

// What an opcode does, as far as the decoder is concerned.
enum class Role : uint8_t {
    Ignore,       // no effect on the picture: no-ops, comments, reserved values, headers
    State,        // changes drawing state used only by vector drawing (pen, text, patterns)
    Clip,         // sets the clip region
    FgColour,     // sets the foreground colour (RGB)
    BkColour,     // sets the background colour (RGB)
    OldFgColour,  // sets the foreground colour (one of QuickDraw's eight old colours)
    OldBkColour,  // sets the background colour (old style)
    Origin,       // moves the coordinate origin
    Header,       // the version 2 header
    Version,      // the version opcode
    Vector,       // draws lines, shapes, regions or text
    Pixels,       // copies a bitmap or pixel map
    QuickTime,    // draws QuickTime-compressed pixels
    End,          // ends the picture
};

struct OpcodeInfo {
    uint16_t first;  // range of opcode values the row covers
    uint16_t last;
    const char* name;
    Length length;
    uint16_t fixedBytes;
    Role role;
};

// The row of the table for `opcode` (every value has one).
const OpcodeInfo& LookupOpcode(uint16_t opcode);

// The whole table, in opcode order without gaps from 0x0000 to 0xFFFF.
std::span<const OpcodeInfo> OpcodeTable();

// Length of the data of `opcode` whose data starts at the reader's position, for every length
// rule except PixelRecord and PixPat; the reader is left where it was. nullopt when the data
// runs past the end or a size is impossible (a region or polygon below 10 bytes or odd).
std::optional<size_t> DataLength(const OpcodeInfo& info, const Reader& atData);

}  // namespace tessaro::pict
