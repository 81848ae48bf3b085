// Whole disks: HFS+ volumes from the test writer (checked by the independent hfsplus tools
// where they are installed), hybrid ISO 9660 + HFS CDs made by genisoimage, as 2048-byte
// images, as raw 2352-byte sectors and through cue sheets, partition maps with several volumes,
// and hostile disks refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "container_writer.h"
#include "containers/disk.h"
#include "containers/item_ref.h"
#include "containers/walk.h"
#include "disk_writer.h"
#include "expansion_helpers.h"
#include "pict_writer.h"
#include "test_support.h"

namespace tessaro::containers {
namespace {

using test::HaveTool;
using test::TempFolder;
using test_helpers::KeysInOrder;
using test_helpers::Pict;

// A picture file of `bytes` or more: a picture, then filler its decoder never reaches.
std::string PictFile(int shade, size_t bytes = 0) {
    // Starts with 512 zero bytes ahead of the picture. The filler bytes are i * 13 truncated to a
    // char, so they repeat every 256 bytes. With the default of 0 the loop never runs.
    std::string file = std::string(512, '\0') + Pict(shade);
    for (size_t i = 0; file.size() < bytes; ++i) {
        file += static_cast<char>(i * 13);
    }
    return file;
}

// The keys of what a walk found, each with its problem after " ! ", sorted.
std::vector<std::string> SortedKeys(const Expansion& found) {
    // Index i of the keys is paired with found.items[i], so KeysInOrder must return one key per
    // item in the items' own order.
    std::vector<std::string> keys = KeysInOrder(found);
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& problem = found.items[i].problem;
        keys[i] += problem.empty() ? "" : " ! " + problem;
    }
    // Sorting makes the comparison independent of the order in which the walk visits folders and
    // partitions.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// One problem per line; a walk with no problems gives "", which the tests compare against.
std::string Problems(const Expansion& found) {
    std::string text;
    for (const std::string& problem : found.problems) {
        text += problem + "\n";
    }
    return text;
}

// The picture each item reads as, by its whole key path below the container.
std::map<std::string, std::string> ReadAll(const Expansion& found) {
    // The joined keys use "//" between levels, so "Games/Glider PRO//#PICT/128/Title" is a
    // resource inside a file on the volume. If two items join to the same key, the later one
    // overwrites the earlier.
    std::map<std::string, std::string> pictures;
    for (const FoundItem& item : found.items) {
        const auto ref = SplitItemRef(item.ref);
        // Items whose ref does not split are left out of the map. Checking such an item with at()
        // then throws instead of comparing.
        if (!ref) {
            continue;
        }
        std::string joined;
        for (const std::string& key : ref->keys) {
            joined += (joined.empty() ? "" : "//") + key;
        }
        std::string reason;
        const auto data = ReadItemData(*ref, &reason);
        // A failed read is stored as "! " plus its reason, so a mismatch in EXPECT_EQ prints why
        // the read failed instead of an empty string.
        pictures[joined] =
            data ? std::string(data->bytes.begin(), data->bytes.end()) : "! " + reason;
    }
    return pictures;
}

// The data fork is not a picture and 'snd ' is not a 'PICT', so of this file only the two 'PICT'
// resources appear in kPlusKeys. The named 128 keys as "#PICT/128/Title" and the unnamed 129 as
// "#PICT/129".
test::MacFileParts GameFile() {
    test::MacFileParts file;
    file.name = "Glider PRO";
    file.type = "APPL";
    file.creator = "ozm5";
    file.data = "code, not a picture";
    file.resources = test::ResourceFork(
        {{"PICT", 128, "Title", Pict(1)}, {"snd ", 128, "", "x"}, {"PICT", 129, "", Pict(2)}});
    return file;
}

// The files of the HFS+ volumes: a picture, a fragmented one in folders, an application with
// 'PICT' resources, a text and a picture with a second hard link.
std::vector<test::HfsPlusFile> PlusFiles() {
    const test::MacFileParts game = GameFile();
    std::vector<test::HfsPlusFile> files(5);
    files[0].path = "Flower";
    files[0].data = PictFile(11);
    files[1].path = "Art/Animals/Cat";
    // At 60000 bytes with fragmented set, this file makes the reader follow more than one extent
    // to get its bytes back.
    files[1].data = PictFile(3, 60000);
    files[1].fragmented = true;
    files[2].path = "Games/Glider PRO";
    files[2].type = game.type;
    files[2].creator = game.creator;
    files[2].data = game.data;
    files[2].resources = game.resources;
    files[3].path = "Read Me";
    files[3].type = "TEXT";
    // A TEXT file with no picture; it must not appear among the keys.
    files[3].data = "no picture here";
    files[4].path = "Links/Original";
    files[4].data = PictFile(5);
    // The second name must list and read as the same bytes as Links/Original, so both paths appear
    // in kPlusKeys.
    files[4].links = {"Links/Second"};
    return files;
}

// Already in sorted order, because it is compared with SortedKeys; a key added here must keep that
// order.
const std::vector<std::string> kPlusKeys = {"Art/Animals/Cat",
                                            "Flower",
                                            "Games/Glider PRO//#PICT/128/Title",
                                            "Games/Glider PRO//#PICT/129",
                                            "Links/Original",
                                            "Links/Second"};

// at() throws on a missing key, which ends the test with a failure instead of comparing against an
// empty string. The prefix lets partition-keyed volumes reuse these checks.
void ExpectPlusPictures(const std::map<std::string, std::string>& pictures,
                        const std::string& prefix = "") {
    EXPECT_EQ(pictures.at(prefix + "Flower"), PictFile(11));
    EXPECT_EQ(pictures.at(prefix + "Art/Animals/Cat"), PictFile(3, 60000));
    EXPECT_EQ(pictures.at(prefix + "Games/Glider PRO//#PICT/128/Title"), Pict(1));
    // The hard link's second name reads as the original's bytes.
    EXPECT_EQ(pictures.at(prefix + "Links/Second"), PictFile(5));
}

TEST(Disks, HfsPlusVolumesAreReadWithTheirFoldersForksAndHardLinks) {
    TempFolder folder;
    struct Case {
        const char* name;
        test::HfsPlusOptions options;
        bool diskCopy;  // inside a DiskCopy 4.2 image
    };
    test::HfsPlusOptions hfsx;
    hfsx.hfsx = true;
    hfsx.blockBytes = 512;
    hfsx.nodeBytes = 512;
    test::HfsPlusOptions large;
    large.blockBytes = 2048;
    large.nodeBytes = 8192;
    test::HfsPlusOptions wrapped;
    wrapped.wrapped = true;
    // The same files go through a default volume, HFSX with 512-byte blocks and nodes, 2048-byte
    // blocks with 8192-byte nodes, a wrapped volume and a DiskCopy image. All must give the same
    // keys and bytes.
    const Case cases[] = {{"plus.img", {}, false},
                          {"hfsx.hfs", hfsx, false},
                          {"large.dsk", large, false},
                          {"wrapped.img", wrapped, false},
                          {"plus.dc42", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string volume = test::HfsPlusVolume(PlusFiles(), c.options);
        test::WriteFile(folder / c.name, c.diskCopy ? test::DiskCopy42(volume, "Plus") : volume);
        const Expansion found = ExpandFile(folder / c.name, Scope::Mac);
        // A DiskCopy image is reported as an HfsPlusVolume too, not as a layer of its own.
        EXPECT_EQ(found.kind, Kind::HfsPlusVolume);
        EXPECT_EQ(SortedKeys(found), kPlusKeys);
        EXPECT_EQ(Problems(found), "");
        ExpectPlusPictures(ReadAll(found));
    }

    // A disk inside an archive is read from memory, one level further.
    if (HaveTool("zip")) {
        ASSERT_EQ(test::RunIn(folder.Path(), {"zip", "-q", "Disks.zip", "wrapped.img"}).exitCode,
                  0);
        // Scope::All is needed to open the zip. The disk inside then becomes one more "//" level
        // in every key.
        const Expansion zipped = ExpandFile(folder / "Disks.zip", Scope::All);
        std::vector<std::string> keys;
        for (const std::string& key : kPlusKeys) {
            keys.push_back("wrapped.img//" + key);
        }
        EXPECT_EQ(SortedKeys(zipped), keys);
        EXPECT_EQ(ReadAll(zipped).at("wrapped.img//Links/Second"), PictFile(5));
    }

    // A disk changed on disk is read anew, not from the catalog kept on this thread.
    const std::string path = folder / "plus.img";
    std::string reason;
    // The first read loads the volume's catalog; the rewrite below then changes the file under the
    // same path.
    ASSERT_TRUE(ReadItemData(*SplitItemRef(path + "//Flower"), &reason)) << reason;
    std::vector<test::HfsPlusFile> changed = PlusFiles();
    // A new shade and a larger size change both the bytes and the length, so a stale catalog would
    // give the old bytes or the wrong size.
    changed[0].data = PictFile(12, 9000);
    test::WriteFile(path, test::HfsPlusVolume(changed, {}));
    const auto read = ReadItemData(*SplitItemRef(path + "//Flower"), &reason);
    ASSERT_TRUE(read) << reason;
    EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), PictFile(12, 9000));
}

// The independent reader of HFS+ volumes agrees with the writer: it lists the folders and
// copies out the same bytes, fragmented fork included.
TEST(Disks, TheHfsplusToolsReadTheTestWritersVolumes) {
    // GTEST_SKIP inside the loop returns from the test, so one missing tool skips all of it.
    for (const char* tool : {"hpmount", "hpls", "hpcopy", "hpumount"}) {
        if (!HaveTool(tool)) {
            GTEST_SKIP() << tool << " (hfsplus) is not installed, skipped";
        }
    }
    TempFolder folder;
    // This version of the tools finds the size of a volume only through a wrapper.
    test::HfsPlusOptions wrapped;
    wrapped.wrapped = true;
    test::WriteFile(folder / "plus.img", test::HfsPlusVolume(PlusFiles(), wrapped));
    // Setting HOME to the temporary folder keeps whatever the tools store under $HOME inside it.
    // The tests depend on that state carrying over from one command to the next, such as the mount
    // and hpcd's current folder.
    auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "HOME=" + folder.Path()});
        return test::RunIn(folder.Path(), argv);
    };
    ASSERT_EQ(run({"hpmount", "-r", folder / "plus.img"}).exitCode, 0);
    const test::CommandResult root = run({"hpls"});
    EXPECT_EQ(root.exitCode, 0) << root.err;
    // Only checks that each name appears somewhere in the listing, not its layout or order.
    for (const char* name : {"Art", "Flower", "Games", "Links", "Read Me"}) {
        EXPECT_NE(root.out.find(name), std::string::npos) << name << " in " << root.out;
    }
    ASSERT_EQ(run({"hpcopy", "-r", "Flower", folder / "flower.out"}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(folder / "flower.out"), PictFile(11));
    // Each hpcd changes the folder that later commands work in, so the order of these calls
    // matters.
    ASSERT_EQ(run({"hpcd", "Art"}).exitCode, 0);
    ASSERT_EQ(run({"hpcd", "Animals"}).exitCode, 0);
    EXPECT_NE(run({"hpls"}).out.find("Cat"), std::string::npos);
    ASSERT_EQ(run({"hpcopy", "-r", "Cat", folder / "cat.out"}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(folder / "cat.out"), PictFile(3, 60000));
    // Its exit code is not checked.
    run({"hpumount"});
}

// A MacBinary file, a mapped picture and a folder on a hybrid CD, as genisoimage writes it
// with and without a partition map; the ISO 9660 side of a disc without HFS still goes to the
// archive reader.
TEST(Disks, HybridCdsMadeByGenisoimageAreReadThroughTheirHfsSide) {
    if (!HaveTool("genisoimage")) {
        GTEST_SKIP() << "genisoimage is not installed, skipped";
    }
    TempFolder folder;
    const std::string tree = folder / "tree/";
    std::filesystem::create_directories(tree + "Art");
    test::WriteFile(tree + "Game.bin", test::MacBinary(GameFile()));
    test::WriteFile(tree + "Art/cat.pict", PictFile(3));
    test::WriteFile(tree + "readme.txt", "no picture here");
    // Gives .pict files the HFS type 'PICT' on the HFS side, so cat.pict is found as a picture
    // there.
    test::WriteFile(folder / "map", ".pict Raw 'ttxt' 'PICT' \"PICT picture\"\n");
    auto make = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> argv = {"genisoimage", "-quiet", "-o", folder / name};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(tree);
        return test::Run(argv).exitCode;
    };
    // -hfs makes a hybrid disc and --macbin unpacks Game.bin into a Mac file with its resource
    // fork. The second image adds -part for a partition map. Plain.iso has no HFS side at all.
    ASSERT_EQ(make("Hybrid.iso", {"-hfs", "--macbin", "-map", folder / "map"}), 0);
    ASSERT_EQ(make("Parted.toast", {"-hfs", "-part", "--macbin", "-map", folder / "map"}), 0);
    ASSERT_EQ(make("Plain.iso", {"-r"}), 0);
    const std::string iso = test::ReadFile(folder / "Parted.toast");
    // The raw-sector images and the cue sheet's track all come from the partitioned image.
    // Track.data has the same bytes as Raw2.img and is reached only through Disc.cue.
    test::WriteFile(folder / "Raw1.bin", test::RawCdSectors(iso, 1));
    test::WriteFile(folder / "Raw2.img", test::RawCdSectors(iso, 2));
    test::WriteFile(folder / "Track.data", test::RawCdSectors(iso, 2));
    // CRLF line endings and a REM line test that the cue parser accepts both.
    test::WriteFile(folder / "Disc.cue",
                    "REM a comment\r\nFILE \"Track.data\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                    "    INDEX 01 00:00:00\r\n");

    // On the HFS side the MacBinary file appears under its Mac name with its resources, and
    // readme.txt is not listed.
    const std::vector<std::string> expected = {"Art/cat.pict", "Glider PRO//#PICT/128/Title",
                                               "Glider PRO//#PICT/129"};
    for (const char* name : {"Hybrid.iso", "Parted.toast", "Raw1.bin", "Raw2.img", "Disc.cue"}) {
        SCOPED_TRACE(name);
        const Expansion found = ExpandFile(folder / name, Scope::Mac);
        // A hybrid disc must be read through HFS, not handed to the archive reader as ISO 9660.
        EXPECT_NE(found.kind, Kind::Archive);
        EXPECT_EQ(SortedKeys(found), expected);
        EXPECT_EQ(Problems(found), "");
        const auto pictures = ReadAll(found);
        EXPECT_EQ(pictures.at("Art/cat.pict"), PictFile(3));
        EXPECT_EQ(pictures.at("Glider PRO//#PICT/128/Title"), Pict(1));
    }
    // Scope::All lets the archive reader take the ISO 9660 disc. Game.bin stays a MacBinary file
    // there, and its 'PICT' resources are still found inside it.
    const Expansion plain = ExpandFile(folder / "Plain.iso", Scope::All);
    EXPECT_EQ(plain.kind, Kind::Archive);
    EXPECT_EQ(SortedKeys(plain),
              (std::vector<std::string>{"Art/cat.pict", "Game.bin//#PICT/128/Title",
                                        "Game.bin//#PICT/129"}));
}

// With more than one volume, each partition's name is the first level of its files' keys.
TEST(Disks, APartitionMapWithSeveralVolumesKeysThemByPartition) {
    TempFolder folder;
    test::HfsPlusOptions second;
    second.name = "Extra";
    second.hfsx = true;
    std::vector<test::HfsPlusFile> extra(1);
    extra[0].path = "Clip/Dog";
    extra[0].data = PictFile(7);
    // Map blocks of 512 bytes, and of 2048 as CDs made for Macs have them.
    for (const uint32_t blockBytes : {512u, 2048u}) {
        SCOPED_TRACE(blockBytes);
        // The Apple_Free partition gives no files. The last two partitions share the name "Extra",
        // so only one keeps it and the other is keyed "Partition 3".
        test::WriteFile(
            folder / "Two.img",
            test::ApplePartitionMap({{"Main", "Apple_HFS", test::HfsPlusVolume(PlusFiles(), {})},
                                     {"", "Apple_Free", std::string(4096, '\0')},
                                     {"Extra", "Apple_HFSX", test::HfsPlusVolume(extra, second)},
                                     {"Extra", "Apple_HFS", test::HfsPlusVolume(extra, second)}},
                                    blockBytes));
        const Expansion found = ExpandFile(folder / "Two.img", Scope::Mac);
        // With several volumes the whole image is a DiskImage, unlike the single-volume cases
        // above, which report HfsPlusVolume.
        EXPECT_EQ(found.kind, Kind::DiskImage);
        std::vector<std::string> expected;
        for (const std::string& key : kPlusKeys) {
            expected.push_back("Main/" + key);
        }
        expected.push_back("Extra/Clip/Dog");
        expected.push_back("Partition 3/Clip/Dog");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedKeys(found), expected);
        EXPECT_EQ(Problems(found), "");
        const auto pictures = ReadAll(found);
        ExpectPlusPictures(pictures, "Main/");
        EXPECT_EQ(pictures.at("Extra/Clip/Dog"), PictFile(7));
        for (const FoundItem& item : found.items) {
            const auto ref = SplitItemRef(item.ref);
            ASSERT_TRUE(ref);
            // The partition name goes into the ref's first key together with the file path, so the
            // whole "Extra/Clip/Dog" is compared.
            if (ref->keys.front() == "Extra/Clip/Dog") {
                // The subfolder starts with the image's stem "Two", then the partition and the
                // folders, so the files of each partition stay apart.
                EXPECT_EQ(NamesOf(*ref).subfolder, "Two/Extra/Clip/");
                EXPECT_EQ(NamesOf(*ref).baseName, "Dog");
            }
        }
    }
}

// An HFS volume made by hfsutils beside an HFS+ one in one partition map: both read through
// their partitions' slices of the disk.
TEST(Disks, AnHfsutilsVolumeAndAnHfsPlusVolumeShareAPartitionMap) {
    for (const char* tool : {"hformat", "hcopy", "hmkdir", "hattrib", "humount"}) {
        if (!HaveTool(tool)) {
            GTEST_SKIP() << tool << " (hfsutils) is not installed, skipped";
        }
    }
    TempFolder folder;
    auto hfs = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "HOME=" + folder.Path()});  // hfsutils' $HOME/.hcwd
        return test::RunIn(folder.Path(), argv).exitCode;
    };
    const std::string image = folder / "floppy.hfs";
    // A zero-filled 800 KiB file for hformat to lay out the volume in.
    test::WriteFile(image, std::string(800 * 1024, '\0'));
    test::WriteFile(folder / "cat", PictFile(3));
    ASSERT_EQ(hfs({"hformat", "-l", "Floppy", image}), 0);
    ASSERT_EQ(hfs({"hmkdir", ":Art"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-r", folder / "cat", ":Art:Cat"}), 0);
    // hcopy -r copies the bytes as they are, and setting the type to 'PICT' is what makes the file
    // count as a picture.
    ASSERT_EQ(hfs({"hattrib", "-t", "PICT", ":Art:Cat"}), 0);
    // Its exit code is not checked; the image is read again as a file below.
    hfs({"humount"});
    std::vector<test::HfsPlusFile> plus(1);
    plus[0].path = "Clip/Dog";
    plus[0].data = PictFile(7);
    test::WriteFile(
        folder / "Both.img",
        test::ApplePartitionMap({{"Floppy", "Apple_HFS", test::ReadFile(image)},
                                 {"Plus", "Apple_HFS", test::HfsPlusVolume(plus, {})}}));
    const Expansion found = ExpandFile(folder / "Both.img", Scope::Mac);
    EXPECT_EQ(SortedKeys(found), (std::vector<std::string>{"Floppy/Art/Cat", "Plus/Clip/Dog"}));
    EXPECT_EQ(Problems(found), "");
    const auto pictures = ReadAll(found);
    EXPECT_EQ(pictures.at("Floppy/Art/Cat"), PictFile(3));
    EXPECT_EQ(pictures.at("Plus/Clip/Dog"), PictFile(7));
}

// Reads four bytes as a big-endian number, starting at `at`.
uint32_t Be32At(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
        static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
}

// The reverse of Be32At: four big-endian bytes for patching into a volume.
std::string Be32Bytes(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

TEST(Disks, HostileDisksAreRefusedWithAReason) {
    TempFolder folder;
    const std::string volume = test::HfsPlusVolume(PlusFiles(), {});
    // Takes the bytes by value, so each case patches its own copy and volume and map stay intact
    // for the next case.
    auto patched = [](std::string bytes, size_t at, const std::string& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // The catalog's header node and first leaf, from the volume header.
    const size_t blockBytes = Be32At(volume, 1024 + 40);
    const size_t catalog = Be32At(volume, 1024 + 272 + 16) * blockBytes;
    // A 16-bit big-endian field of the catalog's header node. It gives the node size, so leaf n
    // starts n * nodeBytes past the catalog.
    const size_t nodeBytes = static_cast<uint8_t>(volume[catalog + 32]) << 8 |
                             static_cast<uint8_t>(volume[catalog + 33]);
    // The first four bytes of this leaf are what the loop and past-the-tree cases replace:
    // pointing at itself for the loop, or at a far node number.
    const uint32_t firstLeaf = Be32At(volume, catalog + 24);
    const std::string map = test::ApplePartitionMap({{"Main", "Apple_HFS", volume}});
    std::vector<test::HfsPlusFile> broken = PlusFiles();
    // With its links removed and the type and creator changed, the fifth file looks like a hard
    // link whose file does not exist.
    broken[4].links.clear();
    broken[4].type = "hlnk";
    broken[4].creator = "hfs+";

    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // Each case checks that its phrase appears somewhere in the problems, not their full wording.
    const Case cases[] = {
        {"block size zero", patched(volume, 1024 + 40, Be32Bytes(0)), "not a power of two"},
        {"catalog node size zero", patched(volume, catalog + 32, std::string(2, '\0')),
         "node size 0"},
        {"catalog leaves in a loop",
         patched(volume, catalog + firstLeaf * nodeBytes, Be32Bytes(firstLeaf)), "loop"},
        {"catalog leaf linked past the tree",
         patched(volume, catalog + firstLeaf * nodeBytes, Be32Bytes(0x7FFFFF)),
         "beyond the end of the tree"},
        {"catalog extents past the end", patched(volume, 1024 + 272 + 16, Be32Bytes(0x7FFFFF00)),
         "extents past the end"},
        {"catalog larger than the volume", patched(volume, 1024 + 272, Be32Bytes(1)),
         "larger than the volume"},
        {"a hard link to no file", test::HfsPlusVolume(broken, {}), "to a missing file"},
        {"partition past the end of the disk", patched(map, 2 * 512 + 8, Be32Bytes(0x10000000)),
         "past the end of the disk"},
        {"partition over the map", patched(map, 2 * 512 + 8, Be32Bytes(1)),
         "overlaps the partition map"},
        {"partition map entries past the end", patched(map, 512 + 4, Be32Bytes(0x7FFFFFFF)),
         "more than the limit"},
        {"partition map entry missing", patched(map, 2 * 512, "XX"), "entry 2 missing"},
        {"raw sectors nested too deep",
         test::RawCdSectors(
             test::RawCdSectors(
                 test::RawCdSectors(test::RawCdSectors(test::RawCdSectors(map, 1), 1), 1), 1),
             1),
         "deeper than the limit"},
    };
    // ListDisk on a MemorySource skips file detection, so the damaged bytes go straight to the
    // disk reader.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        const MemorySource disk(bytes);
        // The Context is shared between the listing and the reads of its items.
        Context context;
        const Listing listing = ListDisk(disk, Scope::Mac, context);
        std::string problems;
        for (const std::string& problem : listing.problems) {
            problems += problem + "\n";
        }
        // Item problems are gathered with the listing's problems. Each item is also read over the
        // damaged disk, but that read's result and reason are not checked.
        for (const Item& item : listing.items) {
            problems += item.problem + "\n";
            std::string reason;
            ReadDiskItem(disk, item.key, Scope::Mac, context, &reason, nullptr);
        }
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
    }

    // Cue sheets name an image in their own folder only.
    test::WriteFile(folder / "inside.bin", test::RawCdSectors(map, 1));
    // Each sheet must be refused with its problem and no items; "missing.bin" must appear in the
    // problem itself.
    const struct {
        const char* sheet;
        const char* problem;
    } sheets[] = {
        {"FILE \"/etc/passwd\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "absolute path"},
        {"FILE \"C:\\disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "absolute path"},
        {"FILE \"../inside.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "outside its folder"},
        {"FILE \"sub/../../inside.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "outside its folder"},
        {"FILE \"inside.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "no data track"},
        {"FILE \"missing.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "missing.bin"},
    };
    // The sheets live one folder below inside.bin, so "../inside.bin" names a file that exists and
    // must still be refused for leaving the sheet's folder.
    std::filesystem::create_directories(folder / "cues");
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.sheet);
        test::WriteFile(folder / "cues/disc.cue", s.sheet);
        const Expansion found = ExpandFile(folder / "cues/disc.cue", Scope::Mac);
        EXPECT_EQ(found.kind, Kind::CueSheet);
        // A refused sheet lists nothing, not even part of a disc.
        EXPECT_TRUE(found.items.empty());
        EXPECT_NE(Problems(found).find(s.problem), std::string::npos) << Problems(found);
    }
    // The same image named from its own folder is accepted, and its single volume lists one item
    // per kPlusKeys entry.
    test::WriteFile(folder / "disc.cue",
                    "FILE \"inside.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    EXPECT_EQ(ExpandFile(folder / "disc.cue", Scope::Mac).items.size(), kPlusKeys.size());
}

}  // namespace
}  // namespace tessaro::containers
