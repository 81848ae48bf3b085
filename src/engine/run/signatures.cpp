/*
 * Identifies a file's type from its leading bytes. A fixed table of text patterns is parsed once
 * into offset and byte lists. The head of the file is read, only the rows sharing its first byte
 * are tried, and the last matching row gives the result. The binary search in
 * IdentifySignatureBytes relies on the rows being sorted by first byte.
 */
#include "engine/run/signatures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "platform/file_io.h"

namespace tessaro {
namespace {

// clang-format off
constexpr SignatureRow kSignatures[] = {
    {"ICO", "00 00 01 00"},
    {"MPEG", "00 00 01 B3"},
    {"MPG/VOB", "00 00 01 BA"},
    {"MKV/MKA/WEBM", "1A 45 DF A3"},
    {"LUAC", "1B 4C 75 61"},
    {"GZ", "1F 8B"},
    {"PS", "25 21 50 53"},
    {"PDF", "25 50 44 46 2D"},
    {"ACE", "2A 2A 41 43 45 2A 2A"},
    {"XPM", "2F 2A 20 58 50 4D 20 2A 2F"},
    {"ASF/WMA/WMV", "30 26 B2 75 8E 66 CF 11 A6 D9 00 AA 00 62 CE 6C"},
    {"SRT", "31 0A 30 30"},
    {"7Z", "37 7A BC AF 27 1C"},
    {"PSD", "38 42 50 53"},
    {"FH8", "41 47 44 33"},
    {"DJVU", "41 54 26 54 46 4F 52 4D @12 44 4A 56"},
    {"BLEND", "42 4C 45 4E 44 45 52"},
    {"BMP", "42 4D"},
    {"BPG", "42 50 47 FB"},
    {"BZ2", "42 5A 68"},
    {"SWF", "43 57 53"},
    {"DRC", "44 52 41 43 4F"},
    {"FLIF", "46 4C 49 46"},
    {"SWF", "46 57 53"},
    {"FLV", "46 4C 56"},
    {"GIF87A", "47 49 46 38 37 61"},
    {"GIF89A", "47 49 46 38 39 61"},
    {"TIFF (LE)", "49 49 2A 00"},
    {"CR2", "49 49 2A 00 10 00 00 00 43 52"},
    {"CHM", "49 54 53 46 03 00 00 00 60 00 00 00"},
    {"MP3/ID3V2", "49 44 33"},
    {"CAB (IS)", "49 53 63 28"},
    {"LZ", "4C 5A 49 50"},
    {"MLV", "4D 4C 56 49"},
    {"TIFF (BE)", "4D 4D 00 2A"},
    {"CAB", "4D 53 43 46"},
    {"MID/MIDI", "4D 54 68 64"},
    {"EXE/DLL (MZ/PE/NE)", "4D 5A"},
    {"NUI", "4E 55 52 55 49 4D 47"},
    {"NUP", "4E 55 52 55 50 41 4C"},
    {"OGG/OGA/OGV", "4F 67 67 53"},
    {"PBM", "50 31 0A"},
    {"PGM", "50 32 0A"},
    {"PPM", "50 33 0A"},
    {"ZIP", "50 4B 03 04"},
    {"ZIP (E)", "50 4B 05 06"},
    {"ZIP (S)", "50 4B 07 08"},
    {"ANI", "52 49 46 46 @8 41 43 4F 4E"},
    {"AVI", "52 49 46 46 @8 41 56 49 20"},
    {"WAV", "52 49 46 46 @8 57 41 56 45"},
    {"WEBP", "52 49 46 46 @8 57 45 42 50"},
    {"RAR (1.5+)", "52 61 72 21 1A 07 00"},
    {"RAR (5.0+)", "52 61 72 21 1A 07 01 00"},
    {"DPX (BE)", "53 44 50 58"},
    {"SQLITE/DB", "53 51 4C 69 74 65 20 66 6F 72 6D 61 74 20 33 00"},
    {"DPX (LE)", "58 50 44 53"},
    {"EXE (ZM)", "5A 4D"},
    {"ARJ", "60 EA"},
    {"FLAC", "66 4C 61 43"},
    {"3GP", "66 74 79 70 33 67"},
    {"XCF", "67 69 6D 70 20 78 63 66"},
    {"TOX", "74 6F 78 33"},
    {"EXR", "76 2F 31 01"},
    {"XAR", "78 61 72 21"},
    {"RTF", "7B 5C 72 74 66 31"},
    {"CIN", "80 2A 5F D7"},
    {"PNG", "89 50 4E 47 0D 0A 1A 0A"},
    {"CLASS", "CA FE BA BE"},
    {"LEP", "CF 84 01"},
    {"DOC/XLS/PPT", "D0 CF 11 E0 A1 B1 1A E1"},
    {"WMF", "D7 CD C6 9A"},
    {"XZ", "FD 37 7A 58 5A 00"},
    {"JPG", "FF D8 FF DB"},
    {"JPEG/JFIF", "FF D8 FF E0 00 10 4A 46 49 46 00 01"},
    {"JPEG", "FF D8 FF EE"},
    {"JPEG/EXIF", "FF D8 FF E1 @6 45 78 69 66 00 00"},
    {"MP3", "FF F2"},
    {"MP3", "FF F3"},
    {"MP3", "FF FB"},
};
// clang-format on

struct CompiledRow {
    // Points into the table's string literal, so it stays valid for the whole process.
    std::string_view result;
    // The parsed pattern; empty when the row failed to parse.
    std::vector<SignatureByte> bytes;
};

// The table parsed once; a malformed row (which the table test rules out) never matches.
const std::vector<CompiledRow>& CompiledTable() {
    // Built by the lambda on the first call; the static initialisation runs once even when several
    // threads call at the same time.
    static const std::vector<CompiledRow> table = [] {
        std::vector<CompiledRow> rows;
        for (const SignatureRow& row : kSignatures) {
            // A row that fails to parse keeps its place with no bytes, so the compiled rows stay
            // in the table's order.
            rows.push_back(
                {row.result,
                 ParseSignaturePattern(row.pattern).value_or(std::vector<SignatureByte>{})});
        }
        return rows;
    }();
    return table;
}

unsigned char FirstByte(const CompiledRow& row) {
    // The sort key for the binary search; a row without bytes counts as 0.
    return row.bytes.empty() ? 0 : row.bytes.front().value;
}

bool Matches(const CompiledRow& row, std::string_view head) {
    if (row.bytes.empty()) {
        return false;
    }
    return std::all_of(row.bytes.begin(), row.bytes.end(), [&](const SignatureByte& b) {
        // A byte beyond the end of head fails the row, so a pattern with "@4" never matches a
        // 3-byte head.
        return b.offset < head.size() && static_cast<unsigned char>(head[b.offset]) == b.value;
    });
}

}  // namespace

std::span<const SignatureRow> SignatureTable() { return kSignatures; }

// Example: "AB @3 CD EF" gives (0, AB), (3, CD), (4, EF).
std::optional<std::vector<SignatureByte>> ParseSignaturePattern(std::string_view pattern) {
    std::vector<SignatureByte> bytes;
    size_t offset = 0;
    size_t pos = 0;
    while (pos < pattern.size()) {
        if (pattern[pos] == ' ') {
            ++pos;
            continue;
        }
        // find gives npos for the last word; min turns that into the end of the text.
        const size_t end = std::min(pattern.find(' ', pos), pattern.size());
        const std::string_view word = pattern.substr(pos, end - pos);
        pos = end;
        if (word.front() == '@') {
            size_t value = 0;
            const auto [ptr, error] =
                std::from_chars(word.data() + 1, word.data() + word.size(), value);
            // Rejects a bare "@", a non-decimal count and trailing characters such as "@4x".
            if (error != std::errc{} || ptr != word.data() + word.size() || word.size() < 2) {
                return std::nullopt;
            }
            // Later bytes continue from here; the offset may also move backwards.
            offset = value;
            continue;
        }
        unsigned value = 0;
        const auto [ptr, error] =
            std::from_chars(word.data(), word.data() + word.size(), value, 16);
        // Exactly two hex digits per byte; upper and lower case both parse.
        if (word.size() != 2 || error != std::errc{} || ptr != word.data() + word.size()) {
            return std::nullopt;
        }
        bytes.push_back({offset++, static_cast<unsigned char>(value)});
    }
    // Text of only spaces or only offsets names no byte and counts as malformed.
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::string_view IdentifySignatureBytes(std::string_view head) {
    if (head.empty()) {
        return kUnrecognizedSignature;
    }
    const unsigned char first = static_cast<unsigned char>(head.front());
    const std::vector<CompiledRow>& table = CompiledTable();
    // The table is ordered by first byte, so the rows for this byte are one run.
    const auto begin = std::lower_bound(
        table.begin(), table.end(), first,
        [](const CompiledRow& row, unsigned char value) { return FirstByte(row) < value; });
    const auto end = std::upper_bound(
        begin, table.end(), first,
        [](unsigned char value, const CompiledRow& row) { return value < FirstByte(row); });
    std::string_view result = kUnrecognizedSignature;
    // Every row of the run is tried and a later match replaces an earlier one, so a longer pattern
    // placed after a shorter one with the same start wins.
    for (auto row = begin; row != end; ++row) {
        if (Matches(*row, head)) {
            result = row->result;
        }
    }
    return result;
}

std::string_view IdentifySignature(const std::string& path) {
    // A head that cannot be read gives the unrecognised text rather than an attempt at matching.
    const std::optional<std::string> head = ReadHead(path, kSignatureBytes);
    return head ? IdentifySignatureBytes(*head) : kUnrecognizedSignature;
}

}  // namespace tessaro
