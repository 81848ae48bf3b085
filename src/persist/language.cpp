/*
 * Builds a table of texts from a flat list of group markers, keys and texts, and answers lookups
 * by group and key. BuildLanguageTable reads the list in pairs and collects each group's entries
 * into one contiguous range of Keys and Texts. FinishGroup then sorts that range and records where
 * each first character begins. GetText finds the group, checking the cached group index first, and
 * scans forward from that starting point. FillPlaceholders substitutes the %sN% markers in a
 * fetched text.
 */
#include "persist/language.h"

#include <algorithm>
#include <utility>

#include "app/text.h"

namespace tessaro {
namespace {

constexpr std::string_view kGroupMarker = "_GROUP_";
constexpr std::string_view kEndMarker = "_END_";

// Every occurrence of the lower-case `placeholder` (in any letter case) replaced by `value`;
// the inserted value is not searched again.
std::string ReplaceNoCase(std::string_view text, std::string_view placeholder,
                          std::string_view value) {
    // Matching resumes after the inserted value, so with "x" as the value "%S1%%s1%" gives "xx".
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (MatchesNoCaseAt(text, i, placeholder)) {
            out += value;
            i += placeholder.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Sorts one group's range by key (ties by text) and fills its first-character index.
void FinishGroup(LanguageTable& table, LanguageGroup& group) {
    // An empty group keeps an all-zero FirstIndex, which every lookup treats as no key.
    if (group.last < group.first) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = group.first; i <= group.last; ++i) {
        entries.emplace_back(std::move(table.Keys[i]), std::move(table.Texts[i]));
    }
    // Pairs sort by key, then by text. std::string compares chars as unsigned, which agrees with
    // the unsigned first-character codes used below and in GetText.
    std::sort(entries.begin(), entries.end());
    int previous = -1;
    for (int i = group.first; i <= group.last; ++i) {
        auto& [key, text] = entries[static_cast<size_t>(i - group.first)];
        const int code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
        if (code != previous) {
            // Sorting makes keys with the same first character adjacent, so the first index seen
            // for a code is where that code's run starts.
            group.FirstIndex[static_cast<size_t>(code)] = i;
            previous = code;
        }
        table.Keys[i] = std::move(key);
        table.Texts[i] = std::move(text);
    }
}

}  // namespace

LanguageTable BuildLanguageTable(std::span<const char* const> list) {
    LanguageTable table;
    // Element 0 is a placeholder, which lets 0 mean "none" in FirstIndex and in the cache.
    table.Groups.emplace_back();
    table.Keys.emplace_back();
    table.Texts.emplace_back();
    const auto entryCount = [&table] { return static_cast<int>(table.Keys.size()) - 1; };
    size_t i = 0;
    while (i < list.size() && list[i] != kEndMarker) {
        // Every item is read as part of a pair: a marker with its group name, or a key with its
        // text.
        if (i + 1 >= list.size()) {
            break;  // a list cut short ends at its last complete item
        }
        if (list[i] == kGroupMarker) {
            if (table.Groups.size() > 1) {
                table.Groups.back().last = entryCount();
            }
            LanguageGroup group;
            group.name = UpperAscii(list[i + 1]);
            // `last` is set one below `first`, so the group counts as empty until the next marker
            // or the list's end closes its range.
            group.first = entryCount() + 1;
            group.last = entryCount();
            table.Groups.push_back(std::move(group));
        } else if (table.Groups.size() > 1) {
            table.Keys.push_back(UpperAscii(list[i]));
            table.Texts.emplace_back(list[i + 1]);
        }
        i += 2;
    }
    if (table.Groups.size() > 1) {
        table.Groups.back().last = entryCount();
    }
    for (size_t g = 1; g < table.Groups.size(); ++g) {
        FinishGroup(table, table.Groups[g]);
    }
    return table;
}

LanguageTable BuildLanguageTable() { return BuildLanguageTable(EnglishLanguageList()); }

LanguageTable& TheLanguageTable() {
    static LanguageTable table = BuildLanguageTable();
    return table;
}

std::string GetText(LanguageTable& table, std::string_view group, std::string_view key) {
    const std::string groupName = UpperAscii(group);
    const std::string keyName = UpperAscii(key);
    const int groupCount = static_cast<int>(table.Groups.size());
    // A relaxed load is enough because the index is range-checked and its name compared before it
    // is used.
    int current = table.CurrentGroup.index.load(std::memory_order_relaxed);
    if (current <= 0 || current >= groupCount || table.Groups[current].name != groupName) {
        current = 0;
        for (int g = 1; g < groupCount; ++g) {
            if (table.Groups[g].name == groupName) {
                current = g;
                break;
            }
        }
        table.CurrentGroup.index.store(current, std::memory_order_relaxed);
    }
    if (current == 0 || keyName.empty()) {
        return std::string(kNoStringError);
    }
    const LanguageGroup& found = table.Groups[current];
    // The scan starts at the first key sharing keyName's first character and stops at a larger key
    // or at the group's end. With keys "OK" and "OPEN", looking up "OPEN" passes "OK" and then
    // matches.
    for (int i = found.FirstIndex[static_cast<unsigned char>(keyName[0])];
         i != 0 && i <= found.last; ++i) {
        const int order = keyName.compare(table.Keys[i]);
        if (order == 0) {
            return table.Texts[i];
        }
        if (order < 0) {
            break;
        }
    }
    return std::string(kNoStringError);
}

std::string GetText(std::string_view group, std::string_view key) {
    return GetText(TheLanguageTable(), group, key);
}

std::string FillPlaceholders(std::string_view text, std::string_view s1, std::string_view s2,
                             std::string_view s3, std::string_view s4) {
    std::string out(text);
    const std::string_view placeholders[] = {"%s1%", "%s2%", "%s3%", "%s4%"};
    const std::string_view values[] = {s1, s2, s3, s4};
    // Values are substituted one after another, so a later placeholder brought in by an earlier
    // value is replaced too.
    for (size_t n = 0; n < 4; ++n) {
        if (!values[n].empty()) {
            out = ReplaceNoCase(out, placeholders[n], values[n]);
        }
    }
    return out;
}

}  // namespace tessaro
