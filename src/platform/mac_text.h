// Text in the Mac's own encoding, and UTF-8: what the decoder, the container readers and the
// output names share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// Appends the Unicode code point `code` (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, uint32_t code);

// Mac Roman text (file names, resource names, the words of a picture) as UTF-8, every byte
// kept.
std::string MacRomanToUtf8(std::string_view macRoman);

}  // namespace tessaro
