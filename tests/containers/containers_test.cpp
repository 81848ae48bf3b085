// The container readers on containers made by the test writers and by independent tools
// (zip, tar, Python's zipfile, hfsutils): every picture found and read back byte for byte,
// and hostile containers refused with a reason instead of crashing or looping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "container_writer.h"
#include "containers/item_ref.h"
#include "containers/readers.h"
#include "containers/walk.h"
#include "dcmp_writer.h"
#include "expansion_helpers.h"
#include "pict_writer.h"
#include "platform/mac_text.h"
#include "test_support.h"

namespace tessaro::containers {
namespace {

using test::TempFolder;
using test_helpers::KeysInOrder;
using test_helpers::Pict;
using test_helpers::ReadAll;

// Copies the bytes into a string one for one, so a read-back item can be compared with the
// std::string fixtures.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A Mac application whose data fork is not a picture. Its resource fork holds two PICT resources,
// one of them with a negative ID and a "/" in its name, and one 'snd ' resource that the readers
// must leave out.
test::MacFileParts GameFile() {
    test::MacFileParts file;
    file.name = "Glider PRO";
    file.type = "APPL";
    file.creator = "ozm5";
    file.data = "code, not a picture";
    // Resources are listed in this order, so keys come out as 128 first and then -4000. The "/" in
    // the third name must be escaped as %2F in its key.
    file.resources = test::ResourceFork({{"PICT", 128, "Title", Pict(1)},
                                         {"snd ", 128, "", "not a picture"},
                                         {"PICT", -4000, "Slash/Name", Pict(2)}});
    return file;
}

// Every Mac wrapper kind must list only the PICT resources, and the data fork only when the file's
// data is a picture. Each listed item must also read back byte for byte.
TEST(ContainerKinds, WrappersCarryTheirPicturesAndNothingElse) {
    const test::MacFileParts game = GameFile();
    test::MacFileParts picture;
    picture.data = Pict(3);
    picture.resources = test::ResourceFork({{"PICT", 129, "", Pict(4)}});
    std::string macBinaryOne = test::MacBinary(picture);
    std::fill(macBinaryOne.begin() + 99, macBinaryOne.begin() + 128, '\0');

    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        std::vector<std::string> keys;
    };
    // In game keys the resource name follows the ID, and "/" in that name is escaped. The picture
    // file has a nameless resource, so its key ends at the ID.
    const std::vector<std::string> gameKeys = {"#PICT/128/Title", "#PICT/-4000/Slash%2FName"};
    const std::vector<std::string> pictureKeys = {"#data", "#PICT/129"};
    // The same two files go through every wrapper. The AppleSingle call with true is expected to
    // come back as AppleDouble, and a bare resource fork is read straight from the fork bytes.
    const Case cases[] = {
        {"Glider PRO.bin", test::MacBinary(game), Kind::MacBinary, gameKeys},
        {"Glider PRO III.bin", test::MacBinary(game, true), Kind::MacBinary, gameKeys},
        {"Picture I.bin", macBinaryOne, Kind::MacBinary, pictureKeys},
        {"Glider PRO.hqx", test::BinHex(game), Kind::BinHex, gameKeys},
        {"Picture.hqx", test::BinHex(picture), Kind::BinHex, pictureKeys},
        {"Picture.as", test::AppleSingle(picture, false), Kind::AppleSingle, pictureKeys},
        {"._Glider PRO", test::AppleSingle(game, true), Kind::AppleDouble, gameKeys},
        {"Glider PRO.rsrc", game.resources, Kind::ResourceFork, gameKeys},
    };
    // Keys never collide across the two files, so one map can check the read-back bytes of every
    // case.
    const std::map<std::string, std::string> expected = {{"#PICT/128/Title", Pict(1)},
                                                         {"#PICT/-4000/Slash%2FName", Pict(2)},
                                                         {"#data", Pict(3)},
                                                         {"#PICT/129", Pict(4)}};
    TempFolder folder;
    // SCOPED_TRACE tags each failure with the case's file name, because the same checks run once
    // per wrapper.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(folder / c.name, c.bytes);
        // ExpandFile finds the kind from the file itself. With Scope::Mac the wrapper readers are
        // used.
        const Expansion found = ExpandFile(folder / c.name, Scope::Mac);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(KeysInOrder(found), c.keys);
        // The streamed message is only evaluated when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(found.problems.empty()) << found.problems.front();
        // ReadAll reads every listed item. Any key not in `expected` makes at() throw, which fails
        // the test.
        for (const auto& [key, bytes] : ReadAll(found)) {
            EXPECT_EQ(bytes, expected.at(key)) << key;
        }
        // Scope None opens nothing.
        EXPECT_TRUE(ExpandFile(folder / c.name, Scope::None).items.empty());
    }
}

// Three DCMP compressors and one unknown compressor are tried inside a single resource fork.
TEST(ContainerKinds, CompressedResourcesAreDecompressedAndForeignOnesNamed) {
    // The picture is padded with 300 zero bytes, so the decompressed length checked below is
    // larger than Pict(5) alone.
    const std::string pict = Pict(5) + std::string(300, '\0');
    const auto bytes = [](const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    auto text = [](const std::vector<uint8_t>& data) {
        return std::string(data.begin(), data.end());
    };
    // Passed as the parameter bytes of the foreign header. The reader has no decompressor for it,
    // so it must name the item instead of decoding it.
    const std::vector<uint8_t> parameters = {0, 0, 0, 0};
    // The header is followed by four bytes of filler, so the resource is longer than the header
    // alone.
    const std::string foreign = text(test::CompressedHeader(9, 200, 64, parameters)) + "xxxx";
    // The final 0x01 is each resource's attribute byte, which marks it as compressed. The reader
    // must run the matching decompressor before handing back the PICT.
    const std::string fork = test::ResourceFork({
        {"PICT", 1, "", text(test::CompressDcmp0(bytes(pict))), 0x01},
        {"PICT", 2, "", text(test::CompressDcmp1(bytes(pict))), 0x01},
        {"PICT", 3, "", text(test::CompressDcmp2(bytes(pict))), 0x01},
        {"PICT", 4, "", foreign, 0x01},
    });
    TempFolder folder;
    test::WriteFile(folder / "System", fork);
    const Expansion found = ExpandFile(folder / "System", Scope::Mac);
    // The foreign resource is still listed, so there are four items, not three.
    ASSERT_EQ(found.items.size(), 4u);
    const auto pictures = ReadAll(found);
    for (const char* key : {"#PICT/1", "#PICT/2", "#PICT/3"}) {
        EXPECT_EQ(pictures.at(key), pict) << key;
    }
    // The foreign resource reads back as a note instead of picture bytes. The note repeats the 200
    // given to the header.
    EXPECT_NE(pictures.at("#PICT/4").find("200"), std::string::npos) << pictures.at("#PICT/4");
    // rfind with position 0 only matches at the very start, so this checks that the note begins
    // with "! ".
    EXPECT_EQ(pictures.at("#PICT/4").rfind("! ", 0), 0u);
}

// Office compound files give their PICT blips as "#picture/N" keys, numbered in order of first
// appearance. Blips that are not PICT are skipped, and repeats are skipped too.
TEST(ContainerKinds, OfficeDocumentsGiveTheirPictBlips) {
    // PowerPoint: blips in "Pictures" (large enough for the regular sectors), other records
    // and other blip types between them.
    std::string pictures = test::PictBlip(Pict(6), 1);
    // A blip record of another type sits between the PICT blips. It must be stepped over using its
    // own length, not read as a picture.
    pictures += std::string("\x00\x00\x1D\xF0\x04\x00\x00\x00jpeg", 12);  // a JPEG blip
    // 5000 extra bytes make this blip long, and the last argument selects a different way of
    // writing it. Both blips must still come back intact.
    pictures += test::PictBlip(Pict(7) + std::string(5000, '\x11'), 2, true);
    // Gets no third key: the same picture met again is not listed twice.
    pictures += test::PictBlip(Pict(6), 1);  // the same blip again counts once
    // Excel: the blip split by a CONTINUE record inside a drawing group record.
    const std::string blip = test::PictBlip(Pict(8), 3);
    // Builds one Excel BIFF record: a two-byte little-endian type, then a two-byte little-endian
    // length, then the body. A body of 64 KiB or more would get a truncated length.
    auto record = [](uint16_t type, const std::string& body) {
        std::string r;
        r += static_cast<char>(type & 0xFF);
        r += static_cast<char>(type >> 8);
        r += static_cast<char>(body.size() & 0xFF);
        r += static_cast<char>(body.size() >> 8);
        return r + body;
    };
    // The blip is split at byte 20 between the drawing group record and a CONTINUE record. The
    // reader must join the two bodies before it parses the blip, and the final record ends the
    // stream.
    const std::string workbook = record(0x0809, "BOF!") + record(0x00EB, blip.substr(0, 20)) +
                                 record(0x003C, blip.substr(20)) + record(0x000A, "");
    TempFolder folder;
    test::WriteFile(folder / "Talk.ppt", test::CompoundFile({{"PowerPoint Document", "slides"},
                                                             {"Pictures", pictures}}));
    test::WriteFile(folder / "Sheet.xls", test::CompoundFile({{"Workbook", workbook}}));

    // With Scope::All the Office reader is used. Keys must come out as #picture/1 and #picture/2,
    // with the duplicate left out.
    const Expansion talk = ExpandFile(folder / "Talk.ppt", Scope::All);
    EXPECT_EQ(talk.kind, Kind::Office);
    EXPECT_EQ(KeysInOrder(talk), (std::vector<std::string>{"#picture/1", "#picture/2"}));
    const auto talkPictures = ReadAll(talk);
    EXPECT_EQ(talkPictures.at("#picture/1"), Pict(6));
    EXPECT_EQ(talkPictures.at("#picture/2"), Pict(7) + std::string(5000, '\x11'));

    const Expansion sheet = ExpandFile(folder / "Sheet.xls", Scope::All);
    // Only one blip was written to the workbook, so a single key proves the split record was
    // joined and not counted twice.
    ASSERT_EQ(KeysInOrder(sheet), (std::vector<std::string>{"#picture/1"}));
    EXPECT_EQ(ReadAll(sheet).at("#picture/1"), Pict(8));
    // Office documents are not Mac wrappers.
    EXPECT_TRUE(ExpandFile(folder / "Talk.ppt", Scope::Mac).items.empty());
}

// Archives made by zip, tar and Python's zipfile are opened, and the Mac wrappers inside them are
// walked into. The test is skipped when any of these tools is missing.
TEST(ContainerKinds, ArchivesMadeByIndependentToolsAreWalkedInto) {
    // GTEST_SKIP returns from the test body, so no later step runs when a tool is absent.
    for (const char* tool : {"zip", "tar", "python3"}) {
        if (!test::HaveTool(tool)) {
            GTEST_SKIP() << tool << " is not installed, skipped";
        }
    }
    TempFolder folder;
    const std::string tree = folder / "tree/";
    std::filesystem::create_directories(tree + "pics");
    // Puts 512 zero bytes before the picture, so this member is a PICT file laid out as on disk,
    // header included.
    test::WriteFile(tree + "pics/cat.pict", std::string(512, '\0') + Pict(9));
    test::WriteFile(tree + "Glider PRO.bin", test::MacBinary(GameFile()));
    test::WriteFile(tree + "readme.txt", "no picture here");
    ASSERT_EQ(test::RunIn(tree, {"zip", "-qr", folder / "Clip.zip", "."}).exitCode, 0);
    ASSERT_EQ(test::RunIn(tree, {"tar", "czf", folder / "Clip.tar.gz", "."}).exitCode, 0);
    // A zip made on a Mac: the resource fork of "Drawing" as __MACOSX/._Drawing.
    test::MacFileParts drawing;
    drawing.resources = test::ResourceFork({{"PICT", 256, "Chart", Pict(10)}});
    // The AppleDouble form of a file that has only a resource fork. It is stored in the zip under
    // __MACOSX, the way a Mac would store it.
    test::WriteFile(folder / "double", test::AppleSingle(drawing, true));
    // The empty "Drawing" entry is the data fork. The picture lives only in the AppleDouble
    // member, and the reader names items after "Drawing".
    ASSERT_EQ(test::Run({"python3", "-c",
                         "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    z.writestr('Drawing', b'')\n"
                         "    z.write(sys.argv[2], '__MACOSX/._Drawing')\n",
                         folder / "Mac.zip", folder / "double"})
                  .exitCode,
              0);

    // A key that crosses into a nested container is joined with "//". Keys are sorted before
    // comparing because the archive order is not fixed. The readme is absent because it holds no
    // picture.
    const std::vector<std::string> expected = {"Glider PRO.bin//#PICT/-4000/Slash%2FName",
                                               "Glider PRO.bin//#PICT/128/Title", "pics/cat.pict"};
    for (const char* name : {"Clip.zip", "Clip.tar.gz"}) {
        SCOPED_TRACE(name);
        const Expansion found = ExpandFile(folder / name, Scope::All);
        EXPECT_EQ(found.kind, Kind::Archive);
        std::vector<std::string> keys = KeysInOrder(found);
        // The two tools may store members in a different order, so order is taken out of the
        // comparison.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, expected);
        const auto pictures = ReadAll(found);
        // ReadAll is keyed by the innermost key alone, so the nested resource is looked up without
        // its "Glider PRO.bin//" prefix.
        EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
        EXPECT_EQ(pictures.at("pics/cat.pict"), std::string(512, '\0') + Pict(9));
        // Archives are not Mac wrappers, so Scope::Mac opens nothing in them.
        EXPECT_TRUE(ExpandFile(folder / name, Scope::Mac).items.empty());
    }
    const Expansion mac = ExpandFile(folder / "Mac.zip", Scope::All);
    // The empty "Drawing" data fork gives no item. Only the resource found through
    // __MACOSX/._Drawing is listed.
    ASSERT_EQ(KeysInOrder(mac), (std::vector<std::string>{"__MACOSX/._Drawing//#PICT/256/Chart"}));
    EXPECT_EQ(ReadAll(mac).at("#PICT/256/Chart"), Pict(10));
    // Splits the item's full reference back into the container path and its chain of keys, so
    // names and labels can be derived from it.
    const auto ref = SplitItemRef(mac.items.front().ref);
    ASSERT_TRUE(ref);
    // The output name drops the "._" and the __MACOSX folder: "Drawing", then the resource ID,
    // then the resource name, joined by "-".
    EXPECT_EQ(NamesOf(*ref).baseName, "Drawing-256-Chart");
    EXPECT_EQ(NamesOf(*ref).subfolder, "Mac/");
    // In the label the archive, the file and the resource are joined by "›". The resource name
    // sits in curly quotes after its type and ID.
    EXPECT_EQ(ItemLabel(*ref), "Mac.zip \u203A Drawing \u203A PICT 256 \u2018Chart\u2019");
}

// Files written out as MacBinary and BinHex by hfsutils, not by the test writers, must be read
// too. The game is copied onto a volume and back out in both encodings.
TEST(ContainerKinds, HfsutilsMacBinaryAndBinHexAreRead) {
    for (const char* tool : {"hformat", "hcopy", "hmount", "humount", "hattrib"}) {
        if (!test::HaveTool(tool)) {
            GTEST_SKIP() << tool << " (hfsutils) is not installed, skipped";
        }
    }
    TempFolder folder;
    // hfsutils keeps its current volume in $HOME/.hcwd.
    const std::string home = "HOME=" + folder.Path();
    // Runs one hfsutils command inside the temp folder with HOME pointing there. The
    // current-volume file then stays in the temp folder between commands.
    auto hfs = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", home});
        return test::RunIn(folder.Path(), argv).exitCode;
    };
    const std::string image = folder / "disk.hfs";
    // Makes an 800 KiB blank image for hformat to format.
    test::WriteFile(image, std::string(800 * 1024, '\0'));
    ASSERT_EQ(hfs({"hformat", "-l", "Pictures", image}), 0);
    test::WriteFile(folder / "in.bin", test::MacBinary(GameFile()));
    test::WriteFile(folder / "Flower", std::string(512, '\0') + Pict(11));
    // -m decodes MacBinary on the way in, so the volume holds a real two-fork file named Game.
    ASSERT_EQ(hfs({"hcopy", "-m", folder / "in.bin", ":Game"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-r", folder / "Flower", ":Flower"}), 0);
    // Sets type PICT and a creator code on Flower, so Flower.bin carries that type in its
    // MacBinary header.
    ASSERT_EQ(hfs({"hattrib", "-t", "PICT", "-c", "8BIM", ":Flower"}), 0);
    // Copies back out with -m (MacBinary) and -b (BinHex). Both must list the same two resources
    // in the same order.
    ASSERT_EQ(hfs({"hcopy", "-m", ":Game", folder / "Game.bin"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-b", ":Game", folder / "Game.hqx"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-m", ":Flower", folder / "Flower.bin"}), 0);
    // Its exit code is not checked. The images and copies made above are already complete on disk.
    hfs({"humount"});

    for (const char* name : {"Game.bin", "Game.hqx"}) {
        SCOPED_TRACE(name);
        const Expansion found = ExpandFile(folder / name, Scope::Mac);
        EXPECT_EQ(KeysInOrder(found),
                  (std::vector<std::string>{"#PICT/128/Title", "#PICT/-4000/Slash%2FName"}));
        EXPECT_TRUE(found.problems.empty()) << found.problems.front();
        EXPECT_EQ(ReadAll(found).at("#PICT/128/Title"), Pict(1));
    }
    // A PICT-typed file with no resources gives only its data fork, which must keep its leading
    // 512 bytes.
    const Expansion flower = ExpandFile(folder / "Flower.bin", Scope::Mac);
    ASSERT_EQ(KeysInOrder(flower), (std::vector<std::string>{"#data"}));
    EXPECT_EQ(ReadAll(flower).at("#data"), std::string(512, '\0') + Pict(11));
}

// Makes HFS volumes with hfsutils; false when it is not installed.
class HfsVolumes {
  public:
    explicit HfsVolumes(const TempFolder& folder) : folder_(folder) {}

    // True only when every listed hfsutils tool is found. Tests call this first and skip when it
    // is false.
    static bool Available() {
        for (const char* tool : {"hformat", "hcopy", "hmkdir", "hattrib", "humount"}) {
            if (!test::HaveTool(tool)) {
                return false;
            }
        }
        return true;
    }

    // hfsutils keeps its current volume in $HOME/.hcwd.
    int Run(std::vector<std::string> argv) const {
        // Prepends "env HOME=<temp folder>" and returns the command's exit code. Callers treat 0
        // as success.
        argv.insert(argv.begin(), {"env", "HOME=" + folder_.Path()});
        return test::RunIn(folder_.Path(), argv).exitCode;
    }

    // A formatted volume of `kib` KiB at `image`, left mounted for the next commands.
    bool Format(const std::string& image, size_t kib, const std::string& label) const {
        // Writes `kib` × 1024 zero bytes before formatting. For example, 800 gives an image of
        // 819200 bytes.
        test::WriteFile(image, std::string(kib * 1024, '\0'));
        return Run({"hformat", "-l", label, image}) == 0;
    }

    // Copies `bytes` in as `macPath`: as MacBinary when `macBinary`, else raw with `type`.
    bool Put(const std::string& bytes, const std::string& macPath, bool macBinary,
             const std::string& type = "") const {
        // Every Put goes through the same scratch file, which is overwritten each time.
        const std::string local = folder_ / "put.tmp";
        test::WriteFile(local, bytes);
        if (Run({"hcopy", macBinary ? "-m" : "-r", local, macPath}) != 0) {
            return false;
        }
        // An empty `type` skips hattrib. Only the type is set here; the creator is left as hcopy
        // made it.
        return type.empty() || Run({"hattrib", "-t", type, macPath}) == 0;
    }

  private:
    // Holds a reference, so the TempFolder must outlive this object.
    const TempFolder& folder_;
};

// HFS volumes made by hfsutils, either bare or wrapped in DiskCopy 4.2, are walked into. This
// covers folders, a name holding "/", and a damaged checksum.
TEST(ContainerKinds, HfsVolumesMadeByHfsutilsAreWalkedInto) {
    if (!HfsVolumes::Available()) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    TempFolder folder;
    const HfsVolumes hfs(folder);
    // Raw data-fork content for PICT-typed files: 512 zero bytes, then the picture.
    const std::string flower = std::string(512, '\0') + Pict(11);
    test::MacFileParts cat;
    cat.name = "Cat";
    cat.data = std::string(512, '\0') + Pict(3);

    // An 800 KiB floppy: a file with 'PICT' resources, a file of type 'PICT', a text file.
    ASSERT_TRUE(hfs.Format(folder / "Floppy.img", 800, "Floppy"));
    ASSERT_TRUE(hfs.Put(test::MacBinary(GameFile()), ":Game", true));
    ASSERT_TRUE(hfs.Put(flower, ":Flower", false, "PICT"));
    ASSERT_TRUE(hfs.Put("no picture here", ":Read Me", false, "TEXT"));
    // A 6 MiB volume with folders, a MacBinary file kept as it is, and a name holding "/".
    ASSERT_TRUE(hfs.Format(folder / "Archive.hfs", 6 * 1024, "Archive"));
    ASSERT_EQ(hfs.Run({"hmkdir", ":Art"}), 0);
    ASSERT_EQ(hfs.Run({"hmkdir", ":Art:Animals"}), 0);
    // An HFS name may hold "/". The key turns it into ":", so "Cat/Dog" is listed as "Cat:Dog".
    ASSERT_TRUE(hfs.Put(test::MacBinary(cat), ":Art:Animals:Cat/Dog", true));
    // Copied raw (-r), so the file on the volume is the MacBinary bytes themselves. The reader
    // must recognise them by content and walk into them as "Game.bin".
    ASSERT_TRUE(hfs.Put(test::MacBinary(GameFile()), ":Art:Game.bin", false));
    ASSERT_TRUE(hfs.Put(flower, ":Flower", false, "PICT"));
    hfs.Run({"humount"});
    // The floppy image is wrapped in a DiskCopy 4.2 image. The loop below checks that it lists
    // exactly what the bare image lists.
    test::WriteFile(folder / "Floppy.dc42",
                    test::DiskCopy42(test::ReadFile(folder / "Floppy.img"), "Floppy"));

    // The text file is absent: only PICT-typed files and PICT resources are listed.
    const std::vector<std::string> floppyKeys = {"Flower", "Game//#PICT/-4000/Slash%2FName",
                                                 "Game//#PICT/128/Title"};
    for (const char* name : {"Floppy.img", "Floppy.dc42"}) {
        SCOPED_TRACE(name);
        const Expansion found = ExpandFile(folder / name, Scope::Mac);
        EXPECT_EQ(found.kind, Kind::HfsVolume);
        std::vector<std::string> keys = KeysInOrder(found);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, floppyKeys);
        EXPECT_TRUE(found.problems.empty()) << found.problems.front();
        const auto pictures = ReadAll(found);
        EXPECT_EQ(pictures.at("Flower"), flower);
        EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
        EXPECT_EQ(pictures.at("#PICT/-4000/Slash%2FName"), Pict(2));
        EXPECT_TRUE(ExpandFile(folder / name, Scope::None).items.empty());
    }

    const Expansion archive = ExpandFile(folder / "Archive.hfs", Scope::Mac);
    std::vector<std::string> keys = KeysInOrder(archive);
    std::sort(keys.begin(), keys.end());
    // Keys use "/" between HFS folders. The MacBinary file is walked into through "//".
    EXPECT_EQ(keys, (std::vector<std::string>{"Art/Animals/Cat:Dog",
                                              "Art/Game.bin//#PICT/-4000/Slash%2FName",
                                              "Art/Game.bin//#PICT/128/Title", "Flower"}));
    const auto pictures = ReadAll(archive);
    EXPECT_EQ(pictures.at("Art/Animals/Cat:Dog"), cat.data);
    EXPECT_EQ(pictures.at("#PICT/128/Title"), Pict(1));
    for (const FoundItem& item : archive.items) {
        const auto ref = SplitItemRef(item.ref);
        ASSERT_TRUE(ref);
        // Only the item inside nested folders is checked for its derived names.
        if (ref->keys.front() == "Art/Animals/Cat:Dog") {
            // The volume's file name without its extension becomes the top folder, and the HFS
            // folders follow it.
            EXPECT_EQ(NamesOf(*ref).subfolder, "Archive/Art/Animals/");
            EXPECT_EQ(NamesOf(*ref).baseName, "Cat:Dog");
            EXPECT_EQ(ItemLabel(*ref), "Archive.hfs \u203A Art \u203A Animals \u203A Cat:Dog");
        }
    }

    // A DiskCopy image whose checksum does not match is named and still read.
    std::string damaged = test::ReadFile(folder / "Floppy.dc42");
    // Flips one bit at byte 72 of the DiskCopy header, inside its stored data checksum. The disk
    // data itself stays intact, so the files must still read correctly.
    damaged[72] = static_cast<char>(damaged[72] ^ 1);
    test::WriteFile(folder / "Damaged.dc42", damaged);
    const Expansion checked = ExpandFile(folder / "Damaged.dc42", Scope::Mac);
    EXPECT_EQ(checked.items.size(), 3u);
    ASSERT_FALSE(checked.problems.empty());
    EXPECT_NE(checked.problems.front().find("checksum mismatch"), std::string::npos);
    std::string reason;
    // The reference is built from "<image>//Flower" and read directly. The note is carried on the
    // read result as well as in the listing.
    const auto read = ReadItemData(*SplitItemRef(folder / "Damaged.dc42//Flower"), &reason);
    ASSERT_TRUE(read) << reason;
    EXPECT_EQ(AsText(read->bytes), flower);
    ASSERT_FALSE(read->notes.empty());
    EXPECT_NE(read->notes.front().find("checksum mismatch"), std::string::npos);
}

// A file too fragmented for the three extents kept in its catalog record must be joined from
// extents overflow records. A zeroed overflow record must end the fork with a problem instead of
// looping.
TEST(ContainerKinds, AFragmentedHfsFileIsJoinedFromTheExtentsOverflowFile) {
    if (!HfsVolumes::Available() || !test::HaveTool("hdel")) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    TempFolder folder;
    const HfsVolumes hfs(folder);
    // Fill a floppy with 8 KiB files and free every other one: a larger file then takes
    // many holes, and its extents past the third go to the extents overflow file.
    ASSERT_TRUE(hfs.Format(folder / "frag.img", 800, "Fragments"));
    // 90 files of 8 KiB fill 720 KiB of the 800 KiB floppy.
    const std::string filler(8192, 'f');
    for (int i = 0; i < 90; ++i) {
        ASSERT_TRUE(hfs.Put(filler, ":f" + std::to_string(i), false));
    }
    // Deleting the even-numbered files leaves 45 free holes of 8 KiB each, between files that
    // stay.
    for (int i = 0; i < 90; i += 2) {
        ASSERT_EQ(hfs.Run({"hdel", ":f" + std::to_string(i)}), 0);
    }
    std::string picture = std::string(512, '\0') + Pict(6);
    // Grows the picture to 100000 bytes. At 8192 bytes per hole that needs about 13 holes, far
    // more than three extents.
    for (int i = 0; picture.size() < 100000; ++i) {
        picture += static_cast<char>(i * 7);
    }
    ASSERT_TRUE(hfs.Put(picture, ":Big", false, "PICT"));
    hfs.Run({"humount"});
    const std::string disk = test::ReadFile(folder / "frag.img");
    // Reads a big-endian 16-bit value from the unpacked image at byte `at`.
    auto be16 = [&disk](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(disk[at]) << 8 |
                                   static_cast<uint8_t>(disk[at + 1]));
    };
    // Starts from the master directory block at 1024. The first allocation block's sector count
    // times 512, plus the overflow file's first block times the block size, gives the overflow
    // file's header node. For example, sector 6 and block 3 with 512-byte blocks gives 3072 + 1536
    // = 4608.
    const size_t overflow = be16(1024 + 28) * size_t{512} + be16(1024 + 134) * be16(1024 + 22);
    // Byte 14 of the header node starts the B-tree header record, so a zero here means the
    // fragmentation never reached the overflow file and the test would prove nothing.
    ASSERT_NE(be16(overflow + 14), 0u) << "the extents overflow file is empty";

    const Expansion found = ExpandFile(folder / "frag.img", Scope::Mac);
    ASSERT_EQ(KeysInOrder(found), (std::vector<std::string>{"Big"}));
    EXPECT_EQ(ReadAll(found).at("Big"), picture);

    // An overflow record that adds no block ends the fork instead of being found forever.
    std::string zeroed = disk;
    // The header record's first-leaf field, taken as 512-byte nodes from the file's start, locates
    // the first leaf node.
    const size_t leaf = overflow + be16(overflow + 14 + 12) * 512;
    // The last two bytes of a node give the offset of its first record.
    const size_t record = leaf + be16(leaf + 510);
    // Zeroes the 12 bytes after the record's 8-byte key: its three extents. The record then adds
    // no blocks to the fork.
    zeroed.replace(record + 8, 12, std::string(12, '\0'));
    test::WriteFile(folder / "zeroed.img", zeroed);
    // (The first record may be the catalog's own: hfsutils grows it as files are added.)
    const Expansion cut = ExpandFile(folder / "zeroed.img", Scope::Mac);
    std::string problems;
    // The problem may be reported on an item or on the whole listing, so both are collected before
    // searching.
    for (const FoundItem& item : cut.items) {
        problems += item.problem + "\n";
    }
    for (const std::string& problem : cut.problems) {
        problems += problem + "\n";
    }
    EXPECT_NE(problems.find("fork cut short"), std::string::npos) << problems;
}

// HFS images patched in one field each must be listed with a problem naming the damage. Reading
// whatever is still listed must return normally.
TEST(ContainerKinds, HostileHfsVolumesAreRefusedWithAReason) {
    if (!HfsVolumes::Available()) {
        GTEST_SKIP() << "hfsutils is not installed, skipped";
    }
    TempFolder folder;
    const HfsVolumes hfs(folder);
    ASSERT_TRUE(hfs.Format(folder / "disk.img", 800, "Hostile"));
    ASSERT_TRUE(hfs.Put(std::string(512, '\0') + Pict(4), ":Flower", false, "PICT"));
    ASSERT_TRUE(hfs.Put(test::MacBinary(GameFile()), ":Game", true));
    hfs.Run({"humount"});
    const std::string disk = test::ReadFile(folder / "disk.img");
    // Big-endian 16-bit read from the unpatched image.
    auto be16 = [&disk](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(disk[at]) << 8 |
                                   static_cast<uint8_t>(disk[at + 1]));
    };
    // Returns a copy of the image with `with` written over it at `at`. Each case patches its own
    // copy.
    auto patched = [&disk](size_t at, std::string with) {
        std::string bytes = disk;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // The catalog's header node, and its first leaf, from the master directory block.
    const size_t mdb = 1024;
    const size_t blockBytes = be16(mdb + 22);  // hformat's blocks are under 64 KiB
    // The first allocation block, counted in 512-byte sectors from the volume's start.
    const size_t firstBlock = be16(mdb + 28) * size_t{512};
    // The catalog file's first extent starts at this block, so the catalog's header node begins
    // here.
    const size_t catalog = firstBlock + be16(mdb + 150) * blockBytes;
    // The first leaf's node number. Cases below multiply it by 512, the node size hformat uses.
    const size_t firstLeaf = be16(catalog + 14 + 12);
    // The leaf's own number as four big-endian bytes. Written into its forward link, it makes the
    // leaf point back at itself.
    const std::string leafNumber{'\0', '\0', static_cast<char>(firstLeaf >> 8),
                                 static_cast<char>(firstLeaf)};

    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // Each case changes one thing. The block size is zeroed or made 513, the catalog's node size
    // is zeroed, its leaf link points to itself or far past the tree, its depth field is set too
    // high, its first extent lies far past the end, or the image or its DiskCopy wrapper is cut
    // short.
    const Case cases[] = {
        {"block size zero", patched(mdb + 20, std::string(4, '\0')), "not a multiple of 512"},
        {"block size not a multiple of 512", patched(mdb + 20, std::string("\0\0\x02\x01", 4)),
         "not a multiple of 512"},
        {"catalog node size zero", patched(catalog + 14 + 18, std::string(2, '\0')), "node size 0"},
        {"catalog leaves in a loop", patched(catalog + firstLeaf * 512, leafNumber), "loop"},
        {"catalog leaf linked past the tree", patched(catalog + firstLeaf * 512, "\x7F\0\0\0"),
         "beyond the end of the tree"},
        {"catalog deeper than the format allows", patched(catalog + 14, "\x01\x00"), "deeper"},
        {"catalog extents past the end", patched(mdb + 150, "\x7F\x00\x7F\x00"),
         "extents past the end"},
        {"image cut after the master directory block", disk.substr(0, 3 * 1024),
         "larger than the volume"},
        {"DiskCopy image cut short", test::DiskCopy42(disk, "x").substr(0, 40000), "cut short"},
    };
    // A fresh Context for each case, so no state carries from one hostile image to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        const Listing listing =
            ListItems(Kind::HfsVolume, Origin{bytes, nullptr}, Scope::All, context);
        std::string problems;
        for (const std::string& problem : listing.problems) {
            problems += problem + "\n";
        }
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        // Reading every listed item runs the fork reader on the damaged image. Any item listed
        // despite the damage must be read without crashing.
        for (const Item& item : listing.items) {
            std::string reason;
            ReadItem(Kind::HfsVolume, Origin{bytes, nullptr}, item.key, Scope::All, context,
                     &reason);
        }
    }
    // Files whose forks lie past the end of an image cut after its catalog are named, not
    // dropped.
    const std::string cut = disk.substr(0, catalog + be16(mdb + 148));
    // The image is cut just after the catalog's size, counted from its start. The catalog stays
    // readable while both files' forks lie past the end.
    const Bytes cutBytes(cut.begin(), cut.end());
    Context context;
    const Listing listing =
        ListItems(Kind::HfsVolume, Origin{cutBytes, nullptr}, Scope::All, context);
    std::string found;
    for (const Item& item : listing.items) {
        found += item.key + " " + item.problem + "\n";
    }
    for (const std::string& problem : listing.problems) {
        found += problem + "\n";
    }
    // The exact text is checked. Each fork is reported on its own, Flower's on its item and Game's
    // on the listing, with nothing dropped or repeated.
    EXPECT_EQ(found,
              "Flower data fork: extents past the end of the volume\n"
              "Game: resource fork: extents past the end of the volume\n"
              "Game: data fork: extents past the end of the volume\n");
}

// Damaged wrappers, Office files and archives must report a problem containing the expected words.
// Reading what is still listed must return normally.
TEST(ContainerKinds, HostileContainersAreRefusedWithAReason) {
    const test::MacFileParts game = GameFile();
    const std::string fork = game.resources;
    auto patched = [](std::string bytes, size_t at, std::string with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // Replaces one character six from the end with 'a', or with 'b' when it already is 'a'. The
    // character always changes, so the decoded bytes no longer match their CRC.
    std::string binhexBadCrc = test::BinHex(game);
    binhexBadCrc[binhexBadCrc.size() - 6] =
        binhexBadCrc[binhexBadCrc.size() - 6] == 'a' ? 'b' : 'a';
    // An OLE2 file whose directory chain points at itself.
    std::string loop = test::CompoundFile({{"Pictures", test::PictBlip(Pict(1), 1)}});
    // Byte 48 of the compound file header is the low byte of the directory's first sector. The
    // file is small, so the low byte is enough.
    const size_t directory = static_cast<uint8_t>(loop[48]);
    // Sector n sits at 512 + n × 512. Byte 76 is the low byte of the first FAT sector's number, so
    // this is where that FAT sector starts.
    const size_t fatStart = 512 + static_cast<size_t>(static_cast<uint8_t>(loop[76])) * 512;
    std::string loopFat = loop;
    // Sets the directory sector's FAT entry to its own number, so following the directory chain
    // comes back to the same sector.
    loopFat.replace(fatStart + directory * 4, 4, std::string(4, '\0'));
    loopFat[fatStart + directory * 4] = static_cast<char>(directory);

    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;
        const char* problem;  // a part of the problem reported, or "" when items are expected
    };
    // Each case patches one offset. Resource fork bytes 4 to 7 give the map offset, and 28 + 2 + 6
    // past the map is the first type's reference list offset. 26 + 12 + 4 is the AppleDouble
    // second entry's offset field.
    const Case cases[] = {
        {"map beyond the fork", Kind::ResourceFork, patched(fork, 4, "\x7F\xFF\xFF\x00"),
         "resource map beyond"},
        {"reference list beyond the map", Kind::ResourceFork,
         patched(fork,
                 static_cast<size_t>(
                     static_cast<uint8_t>(fork[4]) << 24 | static_cast<uint8_t>(fork[5]) << 16 |
                     static_cast<uint8_t>(fork[6]) << 8 | static_cast<uint8_t>(fork[7])) +
                     28 + 2 + 6,
                 "\xFF\xF0"),
         "reference list beyond"},
        {"BinHex with a bad character", Kind::BinHex,
         "(This file must be converted with BinHex 4.0)\n:!!~!!:", "invalid character"},
        {"BinHex with a CRC mismatch", Kind::BinHex, binhexBadCrc, "CRC mismatch"},
        {"BinHex cut short", Kind::BinHex,
         test::BinHex(game).substr(0, test::BinHex(game).size() / 2), "cut short"},
        {"AppleDouble entry beyond the end", Kind::AppleDouble,
         patched(test::AppleSingle(game, true), 26 + 12 + 4, "\x7F\x00\x00\x00"), "beyond"},
        {"compound file chain in a circle", Kind::Office, loopFat, "broken"},
        {"compound file cut short", Kind::Office, loop.substr(0, 600), "broken"},
        {"not an archive", Kind::Archive, "PK\x03\x04 but nothing else", "item 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        const Listing listing = ListItems(c.kind, Origin{bytes, nullptr}, Scope::All, context);
        std::string problems;
        for (const std::string& problem : listing.problems) {
            problems += problem + "\n";
        }
        // Cases with an empty `problem` are only checked for not crashing, not for a message.
        if (*c.problem != '\0') {
            EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        }
        // Whatever is listed can be asked for without harm.
        for (const Item& item : listing.items) {
            // The reason is not checked. The call only has to return on every listed key.
            std::string reason;
            ReadItem(c.kind, Origin{bytes, nullptr}, item.key, Scope::All, context, &reason);
        }
    }
}

// Zips nested past kMaxNestingDepth are refused with a problem. A zip with one damaged member
// still lists both members and reads the good one.
TEST(ContainerKinds, NestingAndSizeLimitsHold) {
    if (!test::HaveTool("zip")) {
        GTEST_SKIP() << "zip is not installed, skipped";
    }
    TempFolder folder;
    test::WriteFile(folder / "level0.pict", std::string(512, '\0') + Pict(12));
    std::string inner = "level0.pict";
    // Each level zips the previous file, so the outermost zip holds the picture kMaxNestingDepth +
    // 1 levels down.
    for (int level = 1; level <= kMaxNestingDepth + 1; ++level) {
        const std::string outer = "level" + std::to_string(level) + ".zip";
        ASSERT_EQ(test::RunIn(folder.Path(), {"zip", "-q", outer, inner}).exitCode, 0);
        inner = outer;
    }
    // The outermost zip exceeds the limit, so nothing is listed, and the problem mentions "nested
    // deeper".
    const Expansion deep = ExpandFile(folder / inner, Scope::All);
    EXPECT_TRUE(deep.items.empty());
    ASSERT_FALSE(deep.problems.empty());
    EXPECT_NE(deep.problems.front().find("nested deeper"), std::string::npos);
    // Three levels are within the limit, and the picture inside is found.
    const Expansion shallow = ExpandFile(folder / "level3.zip", Scope::All);
    EXPECT_EQ(shallow.items.size(), 1u);

    // A damaged member is listed with its reason and the others still read.
    test::WriteFile(folder / "good.pict", std::string(512, '\0') + Pict(13));
    // The 4000 extra bytes give the bad member deflate data long enough to corrupt from byte 5 to
    // byte 39.
    test::WriteFile(folder / "bad.pict",
                    std::string(512, '\0') + Pict(14) + std::string(4000, 'x'));
    ASSERT_EQ(
        test::RunIn(folder.Path(), {"zip", "-q", "mixed.zip", "bad.pict", "good.pict"}).exitCode,
        0);
    std::string zip = test::ReadFile(folder / "mixed.zip");
    // Break the deflate data of the first member, after its local header.
    auto le16 = [&zip](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1])
                                                                       << 8);
    };
    // A zip local header is 30 bytes, followed by the name and extra field. Their lengths at bytes
    // 26 and 28 locate the first member's data, which is bad.pict because it was named first.
    const size_t data = 30 + le16(26) + le16(28);
    for (size_t i = data + 5; i < data + 40; ++i) {
        zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    }
    test::WriteFile(folder / "mixed.zip", zip);
    const Expansion mixed = ExpandFile(folder / "mixed.zip", Scope::All);
    // The damaged member stays listed, with its problem, instead of being dropped.
    ASSERT_EQ(mixed.items.size(), 2u) << (mixed.problems.empty() ? "" : mixed.problems[0]);
    EXPECT_FALSE(mixed.items[0].problem.empty());
    EXPECT_TRUE(mixed.items[1].problem.empty());
    ASSERT_FALSE(mixed.problems.empty());
    // The listing problem names the member by position and name, as "item 1 (bad.pict)".
    EXPECT_NE(mixed.problems.front().find("item 1 (bad.pict)"), std::string::npos)
        << mixed.problems.front();
    EXPECT_EQ(ReadAll(mixed).at("good.pict"), std::string(512, '\0') + Pict(13));
}

// References are built from a container path and keys, then split back unchanged. Subfolders, base
// names, resource IDs and labels come from them, and real paths holding "//" are never taken for
// items.
TEST(ItemRefs, NamesLabelsAndExistingPathsNeverMisread) {
    TempFolder folder;
    test::WriteFile(folder / "Game.bin", "x");
    std::filesystem::create_directories(folder / "dir");
    test::WriteFile(folder / "dir/file.pict", "x");
    // An existing path written with "//" is that path, never an item.
    EXPECT_FALSE(SplitItemRef(folder / "dir//file.pict"));
    // "Game.bin" exists, but "#bogus" is no key form the readers make, so the text is not taken as
    // an item reference.
    EXPECT_FALSE(SplitItemRef(folder / "Game.bin//#bogus"));

    struct Case {
        std::vector<std::string> keys;
        const char* subfolder;
        const char* baseName;
        const char* resourceId;
        const char* label;
    };
    // The file name for "A/B%" becomes "A_B%". The label undoes the %2F and %25 escapes. A member
    // name starting with "#" is escaped as %23 in its key and shown plainly.
    const Case cases[] = {
        {{"#PICT/128/Title"},
         "",
         "Game-128-Title",
         "128",
         "Game.bin \u203A PICT 128 \u2018Title\u2019"},
        {{"#PICT/-5/A%2FB%25"},
         "",
         "Game--5-A_B%",
         "-5",
         "Game.bin \u203A PICT -5 \u2018A/B%\u2019"},
        {{"#data"}, "", "Game", "", "Game.bin \u203A data fork"},
        {{"#picture/3"}, "", "Game-3", "", "Game.bin \u203A picture 3"},
        {{"Animals/cat.bin", "#PICT/129"},
         "Game/Animals/",
         "cat-129",
         "129",
         "Game.bin \u203A Animals \u203A cat.bin \u203A PICT 129"},
        {{"%23hash.pict"}, "Game/", "#hash", "", "Game.bin \u203A #hash.pict"},
    };
    for (const Case& c : cases) {
        // The reference is composed, then split back. The container path and keys must survive
        // unchanged.
        const std::string text = ComposeItemRef(folder / "Game.bin", c.keys);
        SCOPED_TRACE(text);
        const auto ref = SplitItemRef(text);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->container, folder / "Game.bin");
        EXPECT_EQ(ref->keys, c.keys);
        const ItemNames names = NamesOf(*ref);
        EXPECT_EQ(names.subfolder, c.subfolder);
        EXPECT_EQ(names.baseName, c.baseName);
        EXPECT_EQ(names.resourceId, c.resourceId);
        EXPECT_EQ(names.container, "Game");
        EXPECT_EQ(ItemLabel(*ref), c.label);
    }
    // Empty, "." and ".." segments and leading "/" are dropped. In this example ".." does not take
    // off "b".
    EXPECT_EQ(MemberKey("/./a//b/../c.pict"), "a/b/c.pict");
    // A member name starting with "#" is escaped, so it cannot be mistaken for a reader's own key.
    EXPECT_EQ(MemberKey("#x"), "%23x");
    // The resource name is escaped the same way as in the game keys above.
    EXPECT_EQ(ResourceKey(1, "a/b"), "#PICT/1/a%2Fb");
    // Converts Mac Roman bytes to UTF-8: 0x8E becomes é and 0xA5 becomes •.
    EXPECT_EQ(MacRomanToUtf8("Caf\x8E \xA5"), "Caf\u00E9 \u2022");
}

}  // namespace
}  // namespace tessaro::containers
