/*
 * Tests the English language texts at three levels. The flat list holds group markers and key and
 * text pairs. The built table holds sorted, uppercased keys with a contiguous range and a
 * first-letter index for each group. GetText looks texts up by group and key in any letter case
 * and returns a fixed marker text on any miss. FillPlaceholders replaces the %s1% to %s4% markers.
 */
#include "persist/language.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// Uppercases byte by byte; the cast to unsigned char keeps bytes above 0x7F valid for toupper.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(LanguageList, IsWellFormedWithoutDuplicateKeys) {
    const auto list = EnglishLanguageList();
    ASSERT_GE(list.size(), 3u);
    EXPECT_STREQ(list.front(), "_GROUP_");
    EXPECT_STREQ(list.back(), "_END_");
    // The list is pairs, each a group marker with its name or a key with its text, plus the lone
    // end marker, so its size is odd.
    ASSERT_EQ(list.size() % 2, 1u) << "markers and pairs";
    std::vector<std::string> groups;
    std::set<std::string> keys;
    // Steps two at a time; the end marker is the last element, so it is never read as the first
    // item of a pair.
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const std::string first = list[i];
        const std::string second = list[i + 1];
        EXPECT_NE(first, "_END_") << "end marker inside the list";
        if (first == "_GROUP_") {
            groups.push_back(second);
            keys.clear();
            continue;
        }
        ASSERT_FALSE(first.empty());
        EXPECT_LT(static_cast<unsigned char>(first[0]), 0x80) << first;
        EXPECT_FALSE(second.empty()) << first;
        // Keys are compared uppercased, so two keys that differ only in letter case count as
        // duplicates; the set is cleared for each group, so one key may appear in several groups.
        EXPECT_TRUE(keys.insert(Upper(first)).second)
            << "duplicate key " << first << " in " << groups.back();
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Menu", "General", "Msg", "Dialog", "Preferences",
                                                "About", "Custom-Converter", "Uninstall"}));
}

TEST(LanguageTable, BuiltFormIsSortedAndIndexed) {
    const LanguageTable table = BuildLanguageTable();
    // There are nine groups for the eight names in the list; the checks start at index 1, so slot
    // 0 of Groups goes unchecked and key slot 0 belongs to no range.
    ASSERT_EQ(table.Groups.size(), 9u);
    ASSERT_EQ(table.Keys.size(), table.Texts.size());
    int expectedFirst = 1;
    for (size_t g = 1; g < table.Groups.size(); ++g) {
        const LanguageGroup& group = table.Groups[g];
        EXPECT_EQ(group.name, Upper(group.name));
        EXPECT_EQ(group.first, expectedFirst) << "contiguous ranges";
        EXPECT_GE(group.last, group.first) << group.name;
        for (int i = group.first; i <= group.last; ++i) {
            EXPECT_EQ(table.Keys[i], Upper(table.Keys[i]));
            if (i > group.first) {
                EXPECT_LT(table.Keys[i - 1], table.Keys[i]) << group.name;
            }
            const bool startsRun = i == group.first || table.Keys[i - 1][0] != table.Keys[i][0];
            // FirstIndex maps a first byte to the index of the first key starting with that byte,
            // and to no later key of that run.
            EXPECT_EQ(group.FirstIndex[static_cast<unsigned char>(table.Keys[i][0])] == i,
                      startsRun)
                << table.Keys[i];
        }
        // Unused bytes hold 0, which cannot be mistaken for a key because no range includes index
        // 0; the count of nonzero entries must equal the number of distinct first bytes.
        int used = 0;
        for (int index : group.FirstIndex) {
            used += index != 0;
        }
        std::set<char> firsts;
        for (int i = group.first; i <= group.last; ++i) {
            firsts.insert(table.Keys[i][0]);
        }
        EXPECT_EQ(used, static_cast<int>(firsts.size())) << group.name;
        expectedFirst = group.last + 1;
    }
    // The last group ends at the last key, so the ranges cover all of Keys after slot 0.
    EXPECT_EQ(expectedFirst, static_cast<int>(table.Keys.size()));
}

// Lookups run one after the other on one table, switching groups between them, so the group
// cache must be replaced each time and never trusted.
TEST(LanguageTable, LooksUpTextsAcrossGroupsAndReportsMisses) {
    // Any miss gives this marker text rather than an empty string.
    const std::string miss = "%NO_STRING_ERROR%";
    const struct {
        const char* group;
        const char* key;
        std::string expected;
    } cases[] = {
        {"msg", "warning", "Warning"},
        {"Preferences", "Title", "Preferences..."},
        {"About", "Title", "About..."},
        {"Custom-Converter", "Title", "Find a File Converter"},
        {"Uninstall", "Title", "Uninstall"},
        {"ABOUT", "title", "About..."},
        {"Menu", "Select Output Folder", "Select Output Folder..."},
        {"Dialog", "Select Output Folder", "Select Output Folder"},
        {"Menu", "Manual", "User Manual..."},
        {"General", "Output Folder", "Output Folder:"},
        {"General", "Converting", "Converting..."},
        {"Msg", "Invalid output folder",
         "The following output folder is invalid or doesn't exist:\r\n%s1%\r\n\r\nPlease, "
         "correct the output path and try again!"},
        {"Dialog", "Time Remaining", "Time Remaining: %s1%"},
        {"Preferences", "Bspline", "B-Spline"},
        {"Preferences", "Keep Subfolders", "Keep Subfolders:"},
        {"Preferences", "Yellow", "Yellow"},
        {"Custom-Converter", "to", "To:"},
        {"Uninstall", "Uninstall Text", "Full Uninstall - Visit Uninstall Center"},
        {"Msg", "No such key", miss},
        {"Msg", "Errors", miss},  // sorts between existing keys
        {"Msg", "Err", miss},     // a prefix of an existing key
        {"Msg", "Zzz", miss},     // past the last key
        {"Msg", "", miss},
        {"No Such Group", "Title", miss},
        {"Msg", "Error", "Error"},  // after a missed group
        {"", "Error", miss},
        {"General", "Title", miss},  // a key of other groups only
        {"Msg", "Progress", "(%s1%/%s2%)"},
    };
    // A single table serves every lookup in order, so a hit in Msg must still work right after the
    // miss on No Such Group; Select Output Folder gives different texts in Menu and Dialog.
    LanguageTable table = BuildLanguageTable();
    for (const auto& c : cases) {
        EXPECT_EQ(GetText(table, c.group, c.key), c.expected) << c.group << "/" << c.key;
    }
    // The overload without a table argument gives the same English text.
    EXPECT_EQ(GetText("Msg", "Files converted"), "Files converted: %s1% of %s2%");
}

TEST(LanguageTable, FillsPlaceholdersInOrder) {
    // Placeholders are replaced in order from s1 to s4 and match in any letter case. An empty
    // argument leaves its placeholder in place. Text brought in by an earlier argument is replaced
    // by a later one, so %s2% becomes later, but not by an earlier one, so %s1% stays. A
    // placeholder without its closing percent is left alone.
    const struct {
        const char* text;
        const char* s1;
        const char* s2;
        const char* s3;
        const char* s4;
        const char* expected;
    } cases[] = {
        {"Files converted: %s1% of %s2%", "3", "10", "", "", "Files converted: 3 of 10"},
        {"Files converted: %s1% of %s2%", "3", "", "", "", "Files converted: 3 of %s2%"},
        {"%S1% and %s1%", "x", "", "", "", "x and x"},
        {"%s4%%s3%%s2%%s1%", "a", "b", "c", "d", "dcba"},
        {"%s1%", "%s2%", "later", "", "", "later"},
        {"%s2%", "first", "%s1%", "", "", "%s1%"},
        {"%s1", "x", "", "", "", "%s1"},
        {"", "x", "y", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillPlaceholders(c.text, c.s1, c.s2, c.s3, c.s4), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace tessaro
