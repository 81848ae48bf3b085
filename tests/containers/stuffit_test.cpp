// StuffIt archives through the unarchiver's tools: an archive of stored forks made by the test
// writer (read by lsar and unar as any StuffIt archive), on its own and inside BinHex; damaged
// archives and a missing unarchiver named, and the walk goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "container_writer.h"
#include "containers/readers.h"
#include "expansion_helpers.h"
#include "stuffit_writer.h"

namespace tessaro::containers {
namespace {

using test::HaveTool;
using test::TempFolder;
using test_helpers::KeysOf;
using test_helpers::Pict;
using test_helpers::ReadAll;

// Both tools must be on the PATH; the tests that expand archives skip when either one is missing.
bool HaveUnarchiver() { return HaveTool("lsar") && HaveTool("unar"); }

// A picture file, a program with 'PICT' resources in a folder, and a text file.
std::string Archive() {
    // The data fork is 512 zero bytes followed by the picture, and the tests expect those zero
    // bytes back unchanged under the key "Flower".
    test::MacFileParts flower;
    flower.name = "Flower";
    flower.data = std::string(512, '\0') + Pict(2);
    test::MacFileParts game;
    game.name = "Glider";
    game.type = "APPL";
    game.creator = "ozm5";
    game.data = "code, not a picture";
    // Only the two 'PICT' resources show up in the expected keys. A named resource is keyed
    // "#PICT/128/Title" and an unnamed one "#PICT/129"; the 'snd ' resource and the program's data
    // fork give no item.
    game.resources = test::ResourceFork({{"PICT", 128, "Title", Pict(1)},
                                         {"snd ", 128, "", "not a picture"},
                                         {"PICT", 129, "", Pict(3)}});
    test::MacFileParts text;
    text.name = "Read Me";
    text.type = "TEXT";
    text.data = "no picture here";
    // An empty folder puts a member at the top of the archive, while "Games" makes Glider's key
    // start with "Games/". Read Me gives no item at all.
    return test::StuffIt({{"", flower}, {"Games", game}, {"", text}});
}

TEST(StuffItArchives, MembersWithTheirForksAreReadThroughTheUnarchiver) {
    if (!HaveUnarchiver()) {
        GTEST_SKIP() << "lsar/unar (package unar) is not installed, skipped";
    }
    TempFolder folder;
    test::WriteFile(folder / "Clip Art.sit", Archive());
    // The usual way such an archive travels: BinHex around it, read from memory.
    test::MacFileParts wrapped;
    wrapped.name = "Clip Art.sit";
    wrapped.type = "SIT!";
    wrapped.creator = "SIT!";
    wrapped.data = Archive();
    test::WriteFile(folder / "Clip Art.sit.hqx", test::BinHex(wrapped));

    // KeysOf sorts the keys before comparing. The archive path and the resource are joined with
    // "//".
    const std::vector<std::string> keys = {"Flower", "Games/Glider//#PICT/128/Title",
                                           "Games/Glider//#PICT/129"};
    const Expansion found = ExpandFile(folder / "Clip Art.sit", Scope::Mac);
    EXPECT_EQ(found.kind, Kind::StuffIt);
    EXPECT_EQ(KeysOf(found), keys);
    // The streamed message is only evaluated when the expectation fails, so front() is only
    // reached when there is at least one problem.
    EXPECT_TRUE(found.problems.empty()) << found.problems.front();
    // ReadAll keys each picture by its last key alone, so the resource pictures are looked up
    // without "Games/Glider//".
    const auto pictures = ReadAll(found);
    EXPECT_EQ(pictures.at("Flower"), std::string(512, '\0') + Pict(2));
    EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
    EXPECT_EQ(pictures.at("#PICT/129"), Pict(3));

    const Expansion hqx = ExpandFile(folder / "Clip Art.sit.hqx", Scope::Mac);
    EXPECT_EQ(hqx.kind, Kind::BinHex);
    // Inside BinHex, the wrapper's data fork adds a leading "#data" key ahead of every member's
    // keys.
    EXPECT_EQ(KeysOf(hqx),
              (std::vector<std::string>{"#data//Flower", "#data//Games/Glider//#PICT/128/Title",
                                        "#data//Games/Glider//#PICT/129"}));
    EXPECT_EQ(ReadAll(hqx).at("#PICT/128/Title"), Pict(1));
}

TEST(StuffItArchives, KindsAreToldByMarkAndCompactProOnlyByItsName) {
    const std::string sit = Archive();
    const Bytes head(sit.begin(), sit.end());
    // The mark text at the start of an 80-byte buffer, with nothing of an archive after it, is
    // enough to be taken as StuffIt.
    Bytes five(80, 0);
    const std::string mark = "StuffIt (c)1997-2002 Aladdin Systems, Inc.";
    std::copy(mark.begin(), mark.end(), five.begin());
    Bytes compact(64, 0);
    compact[0] = 1;
    compact[1] = 1;
    // The first two bytes are set to 1, and the byte at offset 7 points at offset 40, which lies
    // inside the 64-byte buffer.
    compact[7] = 40;  // the directory at 40
    // The name "x" has no extension, so these first two cases are decided by their bytes alone.
    EXPECT_EQ(SniffKind(head, head.size(), "x"), Kind::StuffIt);
    EXPECT_EQ(SniffKind(five, five.size(), "x"), Kind::StuffIt);
    EXPECT_EQ(SniffKind(compact, compact.size(), "Icons.cpt"), Kind::StuffIt);
    EXPECT_NE(SniffKind(compact, compact.size(), "Icons"), Kind::StuffIt);
    compact[7] = 200;  // past the end
    // With the directory offset at 200, past the 64 bytes, the buffer is refused even under a
    // ".cpt" name.
    EXPECT_NE(SniffKind(compact, compact.size(), "Icons.cpt"), Kind::StuffIt);
    EXPECT_TRUE(KindInScope(Kind::StuffIt, Scope::Mac));
    EXPECT_FALSE(KindInScope(Kind::StuffIt, Scope::None));
}

TEST(StuffItArchives, TheListingIsReadStrictlyAndItsNamesDecoded) {
    // Entry 0 and its resource fork (entry 1) share one name. The directory, the entry with index
    // 3.5 and the entry with size -1 add no path.
    const std::string entries =
        R"({"XADIndex": 0, "XADFileName": "Art/Caf\u00e9 \ud83d\ude00", "XADFileSize": 3},)"
        R"({"XADIndex": 1, "XADFileName": "Art/Caf\u00e9 \ud83d\ude00", "XADFileSize": 9,)"
        R"( "XADIsResourceFork": 1, "XADFileType": 1346978644},)"
        R"({"XADIndex": 2, "XADFileName": "Art", "XADIsDirectory": true, "XADFileSize": 0},)"
        R"({"XADIndex": 3.5, "XADFileName": "Half", "XADFileSize": 1},)"
        R"({"XADIndex": 4, "XADFileName": "Big", "XADFileSize": -1})";
    std::string reason;
    const auto paths = LsarFilePaths(R"({"lsarContents": [)" + entries + "]}", &reason);
    ASSERT_TRUE(paths) << reason;
    // The escapes decode to UTF-8. The surrogate pair becomes the single code point U+1F600.
    EXPECT_EQ(*paths, (std::vector<std::string>{"Art/Caf\u00e9 \U0001F600"}));

    // In order: empty text, an unclosed array, an object where an array belongs, trailing text, a
    // lone high surrogate, and an unterminated string. Each one makes the call return nothing.
    const char* broken[] = {
        "",
        "{\"lsarContents\": [}",
        "{\"lsarContents\": {}}",
        "{\"lsarContents\": []} trailing",
        "{\"lsarContents\": [{\"XADFileName\": \"\\ud83d\"}]}",
        "{\"lsarContents\": [{\"XADFileName\": \"open}]}",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LsarFilePaths(text, &reason));
    }
    // The text is well formed, but 100 nested arrays are still refused.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_FALSE(LsarFilePaths("{\"lsarContents\": " + deep + "}", &reason));
}

TEST(StuffItArchives, AnArchiveThatCannotBeReadIsNamedAndTheWalkGoesOn) {
    if (!HaveUnarchiver()) {
        GTEST_SKIP() << "lsar/unar (package unar) is not installed, skipped";
    }
    TempFolder folder;
    std::string cut = Archive();
    // Cut to 40 bytes, the archive reads as StuffIt but holds no readable member.
    cut.resize(40);  // a header and little else
    test::WriteFile(folder / "Cut.sit", cut);
    std::string badHeader = Archive();
    badHeader[22 + 5] ^= 0x20;  // the first file's name: its header fails its CRC
    test::WriteFile(folder / "Bad Header.sit", badHeader);
    // A member whose data fork fails its CRC: named, the other members still read.
    std::string damaged = Archive();
    // Stored forks are kept uncompressed, so the picture's bytes can be found in the archive.
    // Flipping one byte inside it damages the data, not the header.
    const size_t flower = damaged.find(Pict(2));
    damaged[flower + 20] = static_cast<char>(damaged[flower + 20] ^ 0x55);
    test::WriteFile(folder / "Damaged.sit", damaged);

    for (const char* name : {"Cut.sit", "Bad Header.sit"}) {
        SCOPED_TRACE(name);
        const Expansion found = ExpandFile(folder / name, Scope::All);
        EXPECT_EQ(found.kind, Kind::StuffIt);
        EXPECT_TRUE(found.items.empty());
        ASSERT_FALSE(found.problems.empty());
        EXPECT_NE(found.problems.front().find(std::string(name) + ": StuffIt: "), std::string::npos)
            << found.problems.front();
    }
    const Expansion found = ExpandFile(folder / "Damaged.sit", Scope::All);
    const auto pictures = ReadAll(found);
    EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
    ASSERT_EQ(pictures.count("Flower"), 1u);
    // rfind from position 0 tests for a prefix. The item is still listed, and ReadAll gives it "!
    // " plus the reason.
    EXPECT_EQ(pictures.at("Flower").rfind("! StuffIt: unar", 0), 0u) << pictures.at("Flower");

    // Without the unarchiver on the PATH the archive is named and not read.
    const std::string path = std::getenv("PATH");
    // The temporary folder holds no lsar. PATH is put back right after the expansion so that later
    // tests find the tools again.
    setenv("PATH", folder.Path().c_str(), 1);
    test::WriteFile(folder / "Clip Art.sit", Archive());
    const Expansion missing = ExpandFile(folder / "Clip Art.sit", Scope::All);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(missing.items.empty());
    ASSERT_FALSE(missing.problems.empty());
    // The problem names the file, the kind, and the missing tool.
    EXPECT_EQ(missing.problems.front(),
              "Clip Art.sit: StuffIt: lsar is not installed (Debian package unar)");
}

}  // namespace
}  // namespace tessaro::containers
