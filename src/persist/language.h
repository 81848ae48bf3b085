// The table of user-visible texts: group and key to text, compiled in (English).
#pragma once

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The stored English list: "_GROUP_" and a group name open a group, then come pairs of key
// and text; "_END_" ends the list. Texts may hold CR LF and the placeholders %s1%..%s4%.
std::span<const char* const> EnglishLanguageList();

struct LanguageGroup {
    std::string name;  // upper case
    int first = 0;     // first entry index of the group
    int last = -1;     // last entry index; below `first` when the group is empty
    // For each character code, the index of the group's first key that begins with it, or 0.
    std::array<int, 256> FirstIndex{};
};

// The lookup cache: the group found by the previous lookup. Each lookup reads it once and
// checks it, so a stale or concurrently replaced value never gives a wrong text.
struct GroupCache {
    std::atomic<int> index{0};
    GroupCache() = default;
    GroupCache(const GroupCache& other) : index(other.index.load()) {}
    GroupCache& operator=(const GroupCache& other) {
        index = other.index.load();
        return *this;
    }
};

// The built form. Groups, Keys and Texts are numbered from 1 (element 0 is unused). Every
// group's entries form one contiguous range, sorted by upper-cased key in ordinal order.
struct LanguageTable {
    std::vector<LanguageGroup> Groups;
    std::vector<std::string> Keys;  // upper case
    std::vector<std::string> Texts;
    GroupCache CurrentGroup;  // 0 = none
};

inline constexpr std::string_view kNoStringError = "%NO_STRING_ERROR%";

// Builds the table from a stored list in the shape of EnglishLanguageList().
LanguageTable BuildLanguageTable(std::span<const char* const> list);
// Builds the table from the built-in English list.
LanguageTable BuildLanguageTable();

// The process-wide table, built from the English list on first use. The front ends call it
// once at startup, before any window or console output needs a text.
LanguageTable& TheLanguageTable();

// The text of `key` in `group` (both without regard to ASCII letter case), or
// kNoStringError when the table lacks the group or the key.
std::string GetText(LanguageTable& table, std::string_view group, std::string_view key);
// The same lookup in the process-wide table.
std::string GetText(std::string_view group, std::string_view key);

// `text` with %s1%, %s2%, %s3% and %s4% (any letter case) replaced by the values, in that
// order; an empty value leaves its placeholder in place. A placeholder that an earlier value
// brings into the text is replaced by a later value.
std::string FillPlaceholders(std::string_view text, std::string_view s1 = {},
                             std::string_view s2 = {}, std::string_view s3 = {},
                             std::string_view s4 = {});

}  // namespace tessaro
