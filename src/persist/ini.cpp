/*
 * Turns file bytes into groups of key and value entries, and builds file text to write back.
 * ParseIni decodes the bytes to UTF-8 and splits them into lines. ParseLine then files each key
 * line under a current group index, which GroupIndex resolves, creating a group when its name is
 * first seen. Lookups scan groups and keys linearly without regard to letter case. The typed
 * readers parse values with the locale-free ParseIniInteger and ParseIniFloat. Writers append to a
 * string begun by NewIniText, and WriteIniFile hands the finished text to ReplaceFileAtomically.
 */
#include "persist/ini.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/text.h"
#include "platform/file_io.h"

namespace tessaro {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text of a file as UTF-8: the bytes after the mark, or the Latin-1 bytes converted.
std::string DecodeFileText(std::string_view bytes) {
    // With the mark, the remaining bytes are taken as UTF-8 as they are; without it, each byte is
    // a Latin-1 code point of the same value.
    if (bytes.starts_with(kUtf8Mark)) {
        return std::string(bytes.substr(kUtf8Mark.size()));
    }
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text += c;
        } else {
            // A byte of 0x80 or more becomes two UTF-8 bytes: for example 0xE9 gives 0xC0|3 =
            // 0xC3, then 0x80|0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// Returns an index rather than a pointer because push_back may reallocate the vector. Returning
// the first match is what merges a repeated group name into its first occurrence.
size_t GroupIndex(IniFile& file, std::string_view name) {
    for (size_t i = 0; i < file.groups.size(); ++i) {
        if (EqualNoCase(file.groups[i].name, name)) {
            return i;
        }
    }
    file.groups.push_back(IniGroup{std::string(name), {}});
    return file.groups.size() - 1;
}

// `current` carries the group between calls and stays npos until a group line or a key line is
// seen.
void ParseLine(IniFile& file, size_t& current, std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) {
        line.remove_prefix(1);
    }
    if (line.empty() || line.front() == ';') {
        return;
    }
    if (line.front() == '[') {
        // When there is no "]", find gives npos and npos - 1 makes substr take the rest of the
        // line: "[abc" names "abc", as does "[abc]". Text after "]" is ignored.
        current = GroupIndex(file, line.substr(1, line.find(']') - 1));
        return;
    }
    const size_t equals = line.find('=');
    std::string_view key = line.substr(0, equals);
    // A line without "=" is all key with an empty value. Trailing blanks of the value are kept.
    std::string_view value = equals == std::string_view::npos ? "" : line.substr(equals + 1);
    while (!key.empty() && IsBlank(key.back())) {
        key.remove_suffix(1);
    }
    while (!value.empty() && IsBlank(value.front())) {
        value.remove_prefix(1);
    }
    // Key lines before any group line go into a group named "", created on first need.
    if (current == std::string_view::npos) {
        current = GroupIndex(file, "");
    }
    file.groups[current].entries.push_back(IniEntry{std::string(key), std::string(value)});
}

}  // namespace

IniFile ParseIni(std::string_view bytes) {
    const std::string text = DecodeFileText(bytes);
    IniFile file;
    size_t current = std::string_view::npos;
    std::string_view rest = text;
    while (!rest.empty()) {
        // Splitting on either CR or LF accepts all three line endings.
        const size_t end = rest.find_first_of("\r\n");
        ParseLine(file, current, rest.substr(0, end));
        // A final line without a break is parsed here. After a trailing break `rest` is empty, so
        // no extra empty line is parsed.
        if (end == std::string_view::npos) {
            break;
        }
        // CR LF counts as one break. A lone CR or LF counts as one as well, so "a\n\nb" holds an
        // empty line that ParseLine skips.
        const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (crlf ? 2 : 1));
    }
    return file;
}

std::optional<IniFile> ReadIniFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path, kMaxIniFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    return ParseIni(*bytes);
}

const IniGroup* FindIniGroup(const IniFile& file, std::string_view group) {
    for (const IniGroup& candidate : file.groups) {
        if (EqualNoCase(candidate.name, group)) {
            return &candidate;
        }
    }
    return nullptr;
}

const std::string* FindIniValue(const IniFile& file, std::string_view group, std::string_view key) {
    const IniGroup* found = FindIniGroup(file, group);
    if (found == nullptr) {
        return nullptr;
    }
    // When a key repeats in a group, the first occurrence wins and later ones are never read.
    for (const IniEntry& entry : found->entries) {
        if (EqualNoCase(entry.key, key)) {
            return &entry.value;
        }
    }
    return nullptr;
}

std::string ReadIniText(const IniFile& file, std::string_view group, std::string_view key,
                        std::string_view fallback) {
    const std::string* value = FindIniValue(file, group, key);
    return value != nullptr ? *value : std::string(fallback);
}

int64_t ReadIniInteger(const IniFile& file, std::string_view group, std::string_view key,
                       int64_t fallback) {
    const std::string* value = FindIniValue(file, group, key);
    return value != nullptr ? ParseIniInteger(*value) : fallback;
}

float ReadIniFloat(const IniFile& file, std::string_view group, std::string_view key,
                   float fallback) {
    const std::string* value = FindIniValue(file, group, key);
    return value != nullptr ? ParseIniFloat(*value) : fallback;
}

// No blanks are skipped, so " 5" gives 0. Parsing stops at the first non-digit, so "12px" gives
// 12.
int64_t ParseIniInteger(std::string_view value) {
    size_t i = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        i = 1;
    }
    // Accumulate towards the sign so that the most negative value is reachable.
    int64_t result = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        const int digit = value[i] - '0';
        if (negative) {
            // Overflow is tested before multiplying. For "-9223372036854775808" the last step has
            // result -922337203685477580 and digit 8; (kMin + 8) / 10 is the same value, so the
            // result becomes kMin exactly.
            result = result < (kMin + digit) / 10 ? kMin : result * 10 - digit;
        } else {
            // For "9223372036854775808" the last step compares 922337203685477580 with (kMax - 8)
            // / 10 = 922337203685477579, so it saturates to kMax.
            result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
        }
    }
    return result;
}

float ParseIniFloat(std::string_view value) {
    std::string_view word = value;
    while (!word.empty() && IsBlank(word.back())) {
        word.remove_suffix(1);
    }
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The special words need their sign: "Infinity" alone reaches the digit check below and gives
    // 0.
    if (EqualNoCase(word, "+Infinity")) {
        return kInfinity;
    }
    if (EqualNoCase(word, "-Infinity")) {
        return -kInfinity;
    }
    if (EqualNoCase(word, "NaN")) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    size_t i = 0;
    // The sign is taken off before from_chars and applied afterwards, since from_chars does not
    // accept a leading "+".
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        i = 1;
    }
    // from_chars would also take "inf" and "nan"; only a number may start here.
    if (i == value.size() || !(IsDigit(value[i]) || value[i] == '.')) {
        return 0.0f;
    }
    double number = 0.0;
    const auto [end, error] = std::from_chars(value.data() + i, value.data() + value.size(), number,
                                              std::chars_format::general);
    if (error == std::errc::invalid_argument) {
        return 0.0f;
    }
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: tell them apart by the exponent's sign.
        const std::string_view parsed(value.data() + i,
                                      static_cast<size_t>(end - value.data()) - i);
        // On out_of_range, `end` still marks the end of the matched number. "1e-999" counts as
        // tiny and gives 0, while "1e999" gives infinity.
        const size_t e = parsed.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && e + 1 < parsed.size() && parsed[e + 1] == '-';
        number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // A double above the float range becomes a signed infinity: "-1e39" gives -Infinity.
    if (number > std::numeric_limits<float>::max()) {
        return negative ? -kInfinity : kInfinity;
    }
    const auto result = static_cast<float>(number);
    return negative ? -result : result;
}

std::string FormatIniFloat(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Infinity" : "-Infinity";
    }
    char buffer[64];
    // Values smaller than 0.0000005 in magnitude are written as "0.000000" and read back as 0. A
    // finite float needs at most 47 characters here (sign, 39 integer digits, point and six
    // decimals), which fits the buffer.
    const auto [end, error] = std::to_chars(
        buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

// The CR LF after the mark makes the file's first line empty.
std::string NewIniText() { return std::string(kUtf8Mark) + "\r\n"; }

void AppendIniGroup(std::string& text, std::string_view group) {
    text += '[';
    text += group;
    text += "]\r\n";
}

void AppendIniKey(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += " = ";
    for (char c : value) {
        text += (c == '\r' || c == '\n') ? ' ' : c;
    }
    text += "\r\n";
}

void AppendIniComment(std::string& text, std::string_view comment) {
    text += "; ";
    text += comment;
    text += "\r\n";
}

bool WriteIniFile(const std::string& path, std::string_view bytes) {
    return ReplaceFileAtomically(path, bytes);
}

}  // namespace tessaro
