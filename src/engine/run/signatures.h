// Naming a file's type from the magic bytes at its start. Only the trace output of a batch
// uses it; the name has no influence on the conversion.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One row of the signature table. `pattern` lists the bytes a matching file holds as
// hexadecimal pairs separated by spaces, from offset 0; "@N" (decimal) moves to offset N
// for the bytes that follow. Bytes not listed may hold anything.
struct SignatureRow {
    std::string_view result;
    std::string_view pattern;
};

// Longest start of a file the identification reads; no pattern reaches past it.
inline constexpr size_t kSignatureBytes = 20;

// The table, ordered by first byte (rows with the same first byte keep their order).
std::span<const SignatureRow> SignatureTable();

struct SignatureByte {
    size_t offset;
    unsigned char value;
};
// The offsets and bytes a pattern names, in pattern order; nothing when the text is not a
// well-formed pattern.
std::optional<std::vector<SignatureByte>> ParseSignaturePattern(std::string_view pattern);

// The result text for the first bytes of a file: among the rows for the first byte, the last
// one that matches; a row matches only when `head` holds every byte it inspects.
// "[ERROR] UNRECOGNIZED" when no row matches or `head` is empty.
std::string_view IdentifySignatureBytes(std::string_view head);

// IdentifySignatureBytes of the first kSignatureBytes bytes of a file;
// "[ERROR] UNRECOGNIZED" for a file that cannot be opened or read.
std::string_view IdentifySignature(const std::string& path);

inline constexpr std::string_view kUnrecognizedSignature = "[ERROR] UNRECOGNIZED";

}  // namespace tessaro
