// The keyword sets of coded settings: the words the command line and profile files accept for
// a coded value, and the words the reports print for it. Shared by every front end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

enum class KeywordSet {
    None,
    DdsLoad,
    RawLoad,
    FrameChoice,
    ToneMapping,
    Compression,
    ColorTable,
    ColorMode,
    Chroma,
    JpegType,
    RotationType,
    Unit,
    ResizeType,
    ResizeFilter,
    Dither,
    FontStyle,
    FontEffect,
    Alignment,
    Boundary,
    Position,
    SizeMode,
    Timestamp,
    FrameKind,      // report only
    WatermarkKind,  // report only
};

// Code of a keyword (surrounding blanks removed, letter case ignored) in `set`; 0, the code of
// the set's first keyword, when it matches none.
int32_t KeywordCode(KeywordSet set, std::string_view text);
// The keyword of a code in lower case, for reports; "" for a code without a keyword. The
// compression set names its codes after `outputExt` (bmp, tga, exr, png, tiff).
std::string KeywordText(KeywordSet set, int32_t code, std::string_view outputExt = {});
// True when `text` (surrounding blanks removed, letter case ignored) is a word of `set`.
bool IsKeyword(KeywordSet set, std::string_view text);
// Every word of `set` in lower case, in table order, joined by ", " (for messages).
std::string KeywordWords(KeywordSet set);

}  // namespace tessaro
