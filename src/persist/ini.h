// A small INI reader and writer for the configuration file, command-line profiles and theme
// descriptions.
//
// Reading: a file that begins with the UTF-8 mark EF BB BF is taken as UTF-8, any other file as
// Latin-1 and converted to UTF-8. Leading spaces and tabs of a line are skipped; ";" starts a
// comment; "[" opens a group named by the text up to "]" or the end of the line. Any other
// non-empty line is a key line: the key is the text before the first "=" (the whole line when
// there is none) without trailing spaces and tabs, the value the text after it without leading
// spaces and tabs. Groups and keys match without regard to ASCII letter case. Lines may end in
// CR LF, LF or CR.
//
// Writing: the UTF-8 mark followed by CR LF (so the first line is empty), then group lines
// "[Group]", key lines "key = value" and comment lines "; text", each ended by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

struct IniEntry {
    std::string key;    // as written in the file
    std::string value;  // UTF-8
};

struct IniGroup {
    std::string name;               // as first written in the file
    std::vector<IniEntry> entries;  // in file order
};

// A whole file. Key lines before the first group line belong to a group named "". When a
// group name occurs twice, the second group's entries are appended to the first one's.
struct IniFile {
    std::vector<IniGroup> groups;  // in order of first appearance
};

// Files larger than this are not read: a settings or profile file is a few kilobytes, and a
// huge or endless file (a device, a stray binary) must not exhaust memory.
inline constexpr size_t kMaxIniFileSize = 16 * 1024 * 1024;

// Parses the bytes of a file. Never fails: anything that is not a group or a comment is a key.
IniFile ParseIni(std::string_view bytes);

// Reads and parses a file; nullopt when it cannot be opened or read (also for a folder and a
// file above kMaxIniFileSize).
std::optional<IniFile> ReadIniFile(const std::string& path);

// The group of that name (any letter case), or nullptr.
const IniGroup* FindIniGroup(const IniFile& file, std::string_view group);
// The value of the first key of that name (any letter case) in the group, or nullptr.
const std::string* FindIniValue(const IniFile& file, std::string_view group, std::string_view key);

// Typed reads; each returns `fallback` when the key is missing from the group.
std::string ReadIniText(const IniFile& file, std::string_view group, std::string_view key,
                        std::string_view fallback);
int64_t ReadIniInteger(const IniFile& file, std::string_view group, std::string_view key,
                       int64_t fallback);
float ReadIniFloat(const IniFile& file, std::string_view group, std::string_view key,
                   float fallback);

// The value's leading decimal digits with an optional "+" or "-"; 0 when there are none.
// Values beyond the 64-bit range saturate.
int64_t ParseIniInteger(std::string_view value);
// "+Infinity", "-Infinity" and "NaN" (any letter case) give those values; otherwise the
// value's leading decimal number ("." as decimal point, an exponent allowed), 0 when there is
// none. Independent of the process locale.
float ParseIniFloat(std::string_view value);
// Fixed notation with six decimals ("1.000000"), or "+Infinity", "-Infinity", "NaN".
// Independent of the process locale.
std::string FormatIniFloat(float value);

// Writer: the text of a file is built in memory and then stored with WriteIniFile.
// The start of a file: the UTF-8 mark and the empty first line.
std::string NewIniText();
void AppendIniGroup(std::string& text, std::string_view group);
// A CR or LF inside the value is written as a space, so a value can never add lines.
void AppendIniKey(std::string& text, std::string_view key, std::string_view value);
void AppendIniComment(std::string& text, std::string_view comment);

// Replaces the file at `path` with `bytes` so that the old file survives any failure: the
// bytes go to a temporary file beside it, which is flushed to disk and then renamed over the
// old one. A symbolic link at `path` is kept and its target replaced. An existing file keeps
// its permission bits. Returns false (and leaves no temporary behind) when anything fails.
bool WriteIniFile(const std::string& path, std::string_view bytes);

}  // namespace tessaro
