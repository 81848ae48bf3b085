/*
 * Tests the INI layer beneath the settings file: reading integers and floats from value text,
 * writing floats, splitting raw bytes into groups and keys, reading files within a size limit, and
 * building and replacing files. ParseIni gives an IniFile that FindIniGroup, FindIniValue and the
 * ReadIni helpers query by group and key in any letter case. The writer helpers append to text
 * begun by NewIniText, and WriteIniFile puts that text on disk without leaving temporary files.
 */
#include "persist/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "test_support.h"

namespace tessaro {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

TEST(IniValues, IntegersReadTheirLeadingDigits) {
    // Only an optional sign and decimal digits count, and reading stops at the first other
    // character: 3.9 gives 3, 0x1F and --5 give 0, and overflow saturates at the int64 limits.
    const struct {
        const char* value;
        int64_t expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+7", 7},
        {"12abc", 12},
        {"3.9", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"0x1F", 0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIniInteger(c.value), c.expected) << '"' << c.value << '"';
    }
}

TEST(IniValues, FloatsReadDecimalNumbersAndTheSpecialWords) {
    const float inf = std::numeric_limits<float>::infinity();
    // A leading decimal number is read up to the first unusable character, so 1,5 gives 1.
    // Infinity is recognised only with a sign, in any letter case and even with trailing spaces,
    // so bare Infinity or inf gives 0. Values beyond float range become signed infinity, and tiny
    // ones become 0.
    const struct {
        const char* value;
        float expected;
    } cases[] = {
        {"1.5", 1.5f},       {"-0.25", -0.25f},    {"+2", 2.0f},    {".5", 0.5f},
        {"2.5xyz", 2.5f},    {"1,5", 1.0f},        {"1e2", 100.0f}, {"abc", 0.0f},
        {"", 0.0f},          {"Infinity", 0.0f},   {"inf", 0.0f},   {"+Infinity", inf},
        {"-INFINITY", -inf}, {"+infinity  ", inf}, {"1e400", inf},  {"-1e40", -inf},
        {"1e-400", 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIniFloat(c.value), c.expected) << '"' << c.value << '"';
    }
    // NaN is read in either letter case; isnan is used because NaN never equals itself.
    EXPECT_TRUE(std::isnan(ParseIniFloat("NaN")));
    EXPECT_TRUE(std::isnan(ParseIniFloat("nan")));
}

TEST(IniValues, FloatsAreWrittenWithSixDecimalsOrTheSpecialWords) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {1.0f, "1.000000"},
        {0.01f, "0.010000"},
        {9.99f, "9.990000"},
        {-2.5f, "-2.500000"},
        {inf, "+Infinity"},
        {-inf, "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatIniFloat(c.value), c.expected);
        if (!std::isnan(c.value)) {
            // Every finite value must read back exactly from its six-decimal text.
            EXPECT_EQ(ParseIniFloat(FormatIniFloat(c.value)), c.value);
        }
    }
}

// One hand-made file exercising every line rule; Latin-1 (no mark) with LF, CR and CR LF ends.
TEST(IniReader, FollowsTheLineRules) {
    // The Spaced line ends with a lone CR and the Also line with a lone LF, so both end a line
    // just as CR LF does.
    const std::string bytes =
        "key before groups = loose\r\n"
        "  \t[General]\r\n"
        "; Comment = not a key\r\n"
        "   ;Also = a comment\n"
        "\tPlain = value  \r\n"
        "Spaced \t =  \t padded\t \r"
        "NoEquals\r\n"
        "Two = a = b\r\n"
        "Empty =\r\n"
        "Caf\xE9 = cr\xE8me\r\n"
        "plain = second, ignored\r\n"
        "[Unclosed\r\n"
        "Inside = yes\r\n"
        "[general]\r\n"
        "Later = merged\r\n";
    const IniFile file = ParseIni(bytes);
    // Keys before any group go to the empty group. Keys are trimmed on both sides but values only
    // at the front, so trailing spaces and tabs stay. A line without = is a key with an empty
    // value, and only the first = splits. A repeated key keeps its first value, an unclosed
    // bracket still names a group, and a group named again merges into the first.
    const struct {
        const char* group;
        const char* key;
        const char* expected;  // nullptr: missing
    } cases[] = {
        {"", "key before groups", "loose"}, {"General", "Plain", "value  "},
        {"GENERAL", "PLAIN", "value  "},    {"General", "Spaced", "padded\t "},
        {"General", "NoEquals", ""},        {"General", "Two", "a = b"},
        {"General", "Empty", ""},           {"General", "Caf\xC3\xA9", "cr\xC3\xA8me"},
        {"General", "Later", "merged"},     {"General", "; Comment", nullptr},
        {"General", "Comment", nullptr},    {"General", "Inside", nullptr},
        {"Unclosed", "Inside", "yes"},      {"Missing", "Plain", nullptr},
    };
    for (const auto& c : cases) {
        const std::string* value = FindIniValue(file, c.group, c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(value, nullptr) << c.group << "/" << c.key;
        } else {
            ASSERT_NE(value, nullptr) << c.group << "/" << c.key;
            EXPECT_EQ(*value, c.expected) << c.group << "/" << c.key;
        }
    }
    // Keys of a group in file order, as profiles need them.
    const IniGroup* general = FindIniGroup(file, "general");
    ASSERT_NE(general, nullptr);
    std::string order;
    // Entries keep every line in file order, including the second plain that lookups ignore and
    // Later from the group opened again.
    for (const IniEntry& entry : general->entries) {
        order += entry.key + "|";
    }
    EXPECT_EQ(order, "Plain|Spaced|NoEquals|Two|Empty|Caf\xC3\xA9|plain|Later|");
    // Each reader returns its fallback when the key is absent.
    EXPECT_EQ(ReadIniInteger(file, "General", "Missing", -3), -3);
    EXPECT_EQ(ReadIniText(file, "General", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ReadIniFloat(file, "General", "Missing", 1.25f), 1.25f);
}

TEST(IniReader, TakesUtf8AfterTheMarkUnchanged) {
    // After the mark, bytes are taken as UTF-8 and not converted again.
    const IniFile file = ParseIni("\xEF\xBB\xBF\r\n[G]\r\nText = Caf\xC3\xA9\r\n");
    EXPECT_EQ(ReadIniText(file, "G", "Text", ""), "Caf\xC3\xA9");
}

TEST(IniReader, CannotReadMissingFoldersOrOversizedFiles) {
    TempFolder folder;
    EXPECT_FALSE(ReadIniFile(folder / "missing.ini"));
    EXPECT_FALSE(ReadIniFile(folder.Path()));
    const std::string big = folder / "big.ini";
    WriteFile(big, "[G]\r\nKey = 1\r\n");
    EXPECT_TRUE(ReadIniFile(big));
    // truncate grows the file past kMaxIniFileSize with zero bytes, so only its size can make the
    // read fail.
    ASSERT_EQ(truncate(big.c_str(), kMaxIniFileSize + 1), 0);
    EXPECT_FALSE(ReadIniFile(big));
}

TEST(IniWriter, WritesTheExactLayout) {
    std::string text = NewIniText();
    AppendIniGroup(text, "General");
    AppendIniKey(text, "Key", "some value");
    // CR and LF in a value each become a space, so the value stays on one line and cannot start a
    // group; the parse below confirms that no Injected group appears.
    AppendIniKey(text, "Broken", "line\r\n[Injected]\nX = 1");
    AppendIniComment(text, "");
    EXPECT_EQ(text,
              "\xEF\xBB\xBF\r\n[General]\r\nKey = some value\r\n"
              "Broken = line  [Injected] X = 1\r\n; \r\n");
    EXPECT_EQ(FindIniGroup(ParseIni(text), "Injected"), nullptr);
}

TEST(IniWriter, ReplacesFilesAndLeavesNoTemporaries) {
    TempFolder folder;
    const std::string path = folder / "config.ini";
    ASSERT_TRUE(WriteIniFile(path, "first"));
    // The replacement must carry the old file's mode, here 0600, over to the new file.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(WriteIniFile(path, "second"));
    EXPECT_EQ(ReadFile(path), "second");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "permissions of the old file kept";

    // A link to a file kept elsewhere stays a link; its target receives the text.
    const std::string real = folder / "real.ini";
    const std::string link = folder / "link.ini";
    WriteFile(real, "old");
    // Writing through the link updates its target instead of replacing the link with a plain file.
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteIniFile(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");

    // A folder in the way: the save fails and cleans up.
    const std::string blocked = folder / "blocked.ini";
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(WriteIniFile(blocked, "text"));
    EXPECT_FALSE(WriteIniFile(folder / "no/such/folder/config.ini", "text"));

    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        ++count;
    }
    // Four entries remain: config.ini, real.ini, link.ini and the blocked folder; any .tmp name
    // would mean a temporary file was left behind.
    EXPECT_EQ(count, 4u);
}

}  // namespace
}  // namespace tessaro
