// Small text helpers shared by the layers. Letter case here is ASCII only: it serves keys,
// option names, tokens and keywords, never user text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaro {

// `text` without the leading and trailing characters that occur in `chars`.
inline std::string_view TrimChars(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

inline char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ToUpperAscii(c);
    }
    return out;
}

inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ToLowerAscii(c);
    }
    return out;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Value of an ASCII hexadecimal digit (either letter case); -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes one UTF-8 sequence at text[at] into `codePoint`; returns its length, 0 for a byte
// that does not begin a well-formed sequence (overlong forms, surrogates and values above
// U+10FFFF are not well-formed).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint);
// True when all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// `text` for showing to the user: every byte that does not belong to a well-formed UTF-8
// sequence (a MacRoman or Latin-1 file name, say) becomes U+FFFD, the replacement character.
std::string DisplayText(std::string_view text);

// True when `text` holds `part` at `at`, without regard to case.
inline bool MatchesNoCaseAt(std::string_view text, size_t at, std::string_view part) {
    return at <= text.size() && EqualNoCase(text.substr(at, part.size()), part);
}

inline bool ContainsNoCase(std::string_view text, std::string_view part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (MatchesNoCaseAt(text, at, part)) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaro
