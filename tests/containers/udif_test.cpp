// UDIF disk images (.dmg) around HFS volumes made by hfsutils: written by the test writer with
// every kind of chunk, checked against the independent reader dmg2img, walked into and read
// back byte for byte; and hostile images refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "container_writer.h"
#include "dmg_writer.h"
#include "expansion_helpers.h"

namespace tessaro::containers {
namespace {

using test::DmgChunk;
using test::DmgPartition;
using test::HaveTool;
using test::TempFolder;
using test_helpers::KeysOf;
using test_helpers::Pict;
using test_helpers::ReadAll;

// A 1440 KiB HFS floppy made by hfsutils: a folder holding a file of type 'PICT', and a
// MacBinary file copied in with its 'PICT' resources. Empty when hfsutils is missing.
std::string HfsFloppy(const TempFolder& folder) {
    for (const char* tool : {"hformat", "hcopy", "hmkdir", "hattrib", "humount"}) {
        if (!HaveTool(tool)) {
            return {};
        }
    }
    auto run = [&](std::vector<std::string> argv) {  // hfsutils keeps its state in $HOME
        argv.insert(argv.begin(), {"env", "HOME=" + folder.Path()});
        return test::RunIn(folder.Path(), argv).exitCode == 0;
    };
    test::MacFileParts game;
    game.name = "Glider";
    game.type = "APPL";
    game.data = "code";
    game.resources = test::ResourceFork({{"PICT", 128, "Title", Pict(1)}});
    test::WriteFile(folder / "game.bin", test::MacBinary(game));
    test::WriteFile(folder / "flower", std::string(512, '\0') + Pict(2));
    test::WriteFile(folder / "floppy.img", std::string(1440 * 1024, '\0'));
    const bool made = run({"hformat", "-l", "Clip Art", folder / "floppy.img"}) &&
                      run({"hmkdir", ":Art"}) &&
                      run({"hcopy", "-r", folder / "flower", ":Art:Flower"}) &&
                      run({"hattrib", "-t", "PICT", ":Art:Flower"}) &&
                      run({"hcopy", "-m", folder / "game.bin", ":Glider"}) && run({"humount"});
    return made ? test::ReadFile(folder / "floppy.img") : std::string();
}

const std::vector<std::string> kFloppyKeys = {"Art/Flower", "Glider//#PICT/128/Title"};

TEST(DiskImages, UdifChunksOfEveryKindReadAsTheDiskTheyHold) {
    TempFolder folder;
    const std::string floppy = HfsFloppy(folder);
    if (floppy.empty()) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    // The volume alone, as one partition; and behind a partition of other bytes, so that the
    // whole disk shows no volume and the partition is read on its own.
    const DmgPartition volume{"disk image (Apple_HFS : 1)",
                              floppy,
                              {DmgChunk::Raw, DmgChunk::Zlib, DmgChunk::Bzip2, DmgChunk::Adc},
                              16};
    const DmgPartition map{
        "Apple (Apple_partition_map : 0)", std::string(32 * 512, '\x5A'), {DmgChunk::Adc}, 8};
    const std::map<std::string, std::string> images = {
        {"Whole.dmg", test::Udif({volume})},
        {"Parts.dmg", test::Udif({map, volume})},
    };
    const bool checkable = HaveTool("dmg2img");
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        test::WriteFile(folder / name, image);
        if (checkable) {  // the independent reader gives back the same disk
            ASSERT_EQ(test::Run({"dmg2img", "-s", "-i", folder / name, "-o", folder / "back.raw"})
                          .exitCode,
                      0);
            EXPECT_TRUE(test::ReadFile(folder / "back.raw") ==
                        (name == "Whole.dmg" ? floppy : map.bytes + floppy));
        }
        const Expansion found = ExpandFile(folder / name, Scope::Mac);
        EXPECT_EQ(found.kind, Kind::Udif);
        EXPECT_EQ(KeysOf(found), kFloppyKeys);
        EXPECT_TRUE(found.problems.empty()) << found.problems.front();
        const auto pictures = ReadAll(found);
        EXPECT_EQ(pictures.at("Art/Flower"), std::string(512, '\0') + Pict(2));
        EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
        EXPECT_TRUE(ExpandFile(folder / name, Scope::None).items.empty());
    }
    if (!checkable) {
        GTEST_SKIP() << "dmg2img is not installed: images not checked by it";
    }
}

TEST(DiskImages, ADmgWithoutTrailerIsReadAsARawDisk) {
    TempFolder folder;
    const std::string floppy = HfsFloppy(folder);
    if (floppy.empty()) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    test::WriteFile(folder / "Master.DMG", floppy);
    const Expansion found = ExpandFile(folder / "Master.DMG", Scope::Mac);
    EXPECT_EQ(found.kind, Kind::Udif);
    EXPECT_EQ(KeysOf(found), kFloppyKeys);
    EXPECT_EQ(ReadAll(found).at("Art/Flower"), std::string(512, '\0') + Pict(2));
}

// The chunk entry `n` of a block table.
size_t Entry(size_t n) { return 204 + 40 * n; }

TEST(DiskImages, HostileUdifImagesAreRefusedWithAReason) {
    TempFolder folder;
    const std::string floppy = HfsFloppy(folder);
    if (floppy.empty()) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    const DmgPartition volume{"disk image", floppy, {DmgChunk::Zlib}, 64};
    auto edited = [&](std::function<void(std::string&)> edit) {
        test::DmgOptions options;
        options.editTable = [edit](std::string& table, size_t) { edit(table); };
        return test::Udif({volume}, options);
    };
    std::string longList = test::Udif({volume});
    test::PutBe64(longList, longList.size() - 512 + 224, uint64_t{1} << 40);
    std::string badBase64 = test::Udif({volume});
    badBase64[badBase64.find("<data>") + 20] = '*';
    // A zlib chunk claiming one sector whose data inflate to 16 MiB.
    const DmgPartition filled{"filled", std::string(16 << 20, 'A'), {DmgChunk::Zlib}, 32768};
    const std::string bomb = test::Udif(
        {filled}, {[](std::string& table, size_t) { test::PutBe64(table, Entry(0) + 16, 1); }});

    const struct {
        const char* name;
        std::string image;
        const char* problem;
    } cases[] = {
        {"property list past the end", longList, "property list lies past the end"},
        {"broken base64", badBase64, "outside base64"},
        {"chunk data past the end",
         edited([](std::string& t) { test::PutBe64(t, Entry(0) + 24, uint64_t{1} << 50); }),
         "past the end of the file"},
        {"huge chunk", edited([](std::string& t) { test::PutBe64(t, Entry(1) + 16, 1u << 30); }),
         "outside its partition"},
        {"huge compressed chunk", edited([](std::string& t) {
             test::PutBe64(t, 16, uint64_t{1} << 30);
             test::PutBe64(t, Entry(0) + 16, 1u << 24);
         }),
         "beyond the size limit"},
        {"overlapping chunks", edited([](std::string& t) { test::PutBe64(t, Entry(2) + 8, 0); }),
         "two chunks claim"},
        {"LZFSE chunk", edited([](std::string& t) { test::PutBe32(t, Entry(0), 0x80000007); }),
         "LZFSE chunks are not supported"},
        {"unknown chunk type", edited([](std::string& t) { test::PutBe32(t, Entry(0), 9); }),
         "unknown type"},
        {"cut table", edited([](std::string& t) { test::PutBe32(t, 200, 100000); }),
         "shorter than its chunk count"},
        {"zlib bomb", bomb, "longer than its sectors"},
        {"broken zlib", edited([](std::string& t) { test::PutBe64(t, Entry(0) + 32, 7); }),
         "zlib chunk is broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(folder / "Hostile.dmg", c.image);
        const Expansion found = ExpandFile(folder / "Hostile.dmg", Scope::All);
        EXPECT_EQ(found.kind, Kind::Udif);
        EXPECT_TRUE(found.items.empty());
        ASSERT_FALSE(found.problems.empty());
        EXPECT_NE(found.problems.front().find(c.problem), std::string::npos)
            << found.problems.front();
    }

    // A budget smaller than the disk stops the reading.
    const Bytes image = [&] {
        const std::string whole = test::Udif({volume});
        return Bytes(whole.begin(), whole.end());
    }();
    Context small;
    small.inflatedLeft = 16 << 10;  // less than one chunk
    const Listing listing = ListItems(Kind::Udif, Origin{image, nullptr}, Scope::All, small);
    EXPECT_TRUE(listing.items.empty());
    ASSERT_FALSE(listing.problems.empty());
    EXPECT_NE(listing.problems.front().find("beyond the limit"), std::string::npos);
}

}  // namespace
}  // namespace tessaro::containers
