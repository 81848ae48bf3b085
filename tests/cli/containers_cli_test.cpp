// The tessaro program on pictures inside containers: found by content, named after their
// containers, each reported like a file, and nothing written into a container.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "container_writer.h"
#include "dcmp_writer.h"
#include "dmg_writer.h"
#include "stuffit_writer.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;
using Lines = std::vector<std::string>;

// Puts the built program's path first and the given arguments after it, then hands `folder` to
// test::RunIn, which gets an empty string when the caller names no folder.
test::CommandResult Tessaro(const Lines& args, const std::string& folder = {}) {
    Lines argv = {TESSARO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunIn(folder, argv);
}

// The files under `folder`, relative, sorted.
Lines FilesUnder(const std::string& folder) {
    Lines files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Only regular files are listed, so the folders made for outputs never show up as entries
        // of their own.
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    // Sorting makes each comparison against a literal list independent of the order in which the
    // directory iterator yields entries.
    std::sort(files.begin(), files.end());
    return files;
}

// A folder of Mac material: a MacBinary game with two 'PICT' resources (one damaged), a zip
// holding a picture in a subfolder, a PICT without a name extension, a PICT file and an
// unrelated text file.
struct MacMaterial {
    TempFolder folder;
    // The trailing slash lets the tests build paths inside by plain string concatenation, as in
    // `in + "notes.txt"`.
    std::string in = folder / "in/";
    std::string out = folder / "out/";

    MacMaterial() {
        std::filesystem::create_directories(in + "zipped/pics");
        std::filesystem::create_directories(out);
        test::MakePict("xc:red[5x3]", folder / "red.pict");
        test::MakePict("xc:blue[4x4]", folder / "blue.pict");
        // Only the bytes after the first 512 of the red file go into the resource, while the files
        // written below keep the whole of the blue file.
        const std::string red = test::ReadFile(folder / "red.pict").substr(512);
        const std::string blue = test::ReadFile(folder / "blue.pict");
        test::MacFileParts game;
        game.name = "Glider PRO";
        game.type = "APPL";
        game.data = "code";
        // Resource 130 is compressed by an application's own decompressor.
        const std::vector<uint8_t> header = test::CompressedHeader(9, 200, 64, {});
        // Resource 128 carries a name and the red picture, and its name reappears in the expected
        // output name; resource 130 has no name and is the damaged one that makes the runs below
        // exit with 2.
        game.resources = test::ResourceFork(
            {{"PICT", 128, "Title", red},
             {"PICT", 130, "", std::string(header.begin(), header.end()) + "data", 0x01}});
        test::WriteFile(in + "Glider PRO.bin", test::MacBinary(game));
        test::WriteFile(in + "zipped/pics/flower.pict", blue);
        // zip runs inside in/zipped with the relative argument "pics", so the archive stores
        // pics/flower.pict and the picture keeps its subfolder in the output.
        EXPECT_EQ(test::RunIn(in + "zipped", {"zip", "-qr", in + "Clip Art.zip", "pics"}).exitCode,
                  0);
        // The staging folder is removed so that only the archive holds the flower picture; a loose
        // copy left here would be converted by the folder scan as well.
        std::filesystem::remove_all(in + "zipped");
        test::WriteFile(in + "Untitled Picture", blue);
        test::WriteFile(in + "plain.pict", blue);
        test::WriteFile(in + "notes.txt", "no picture");
    }
};

TEST(Containers, AFolderOfMacMaterialConvertsEveryPictureInside) {
    MacMaterial m;
    // No --containers option is given, yet the zip and the MacBinary file are both opened, and
    // notes.txt gives neither an output nor an error.
    const test::CommandResult run = Tessaro({"-i", m.in, "-o", m.out, "-c", "png"});
    EXPECT_EQ(run.exitCode, 2) << run.err;  // the damaged resource fails
    EXPECT_EQ(FilesUnder(m.out), (Lines{"Clip Art/pics/flower.png", "Glider PRO-128-Title.png",
                                        "Untitled Picture.png", "plain.png"}));
    // Width and height of the converted resource must match those of the red source, so the
    // resource's picture bytes were decoded and not merely copied under a new name.
    EXPECT_EQ(test::Identify(m.out + "Glider PRO-128-Title.png", "%w %h"),
              test::Identify(m.folder / "red.pict", "%w %h"));
    // The failed item is named like a file, with its reason.
    EXPECT_NE(run.err.find("Glider PRO.bin//#PICT/130"), std::string::npos) << run.err;
    // Nothing was written beside or into the containers.
    EXPECT_EQ(FilesUnder(m.in), (Lines{"Clip Art.zip", "Glider PRO.bin", "Untitled Picture",
                                       "notes.txt", "plain.pict"}));
}

TEST(Containers, NoneKeepsTheNameRuleAndTokensNameTheItems) {
    MacMaterial m;
    const test::CommandResult none =
        Tessaro({"-i", m.in, "-o", m.out, "-c", "png", "--containers=none"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(FilesUnder(m.out), (Lines{"plain.png"}));
    // The output folder is emptied and made again so the next run's outputs can be listed on their
    // own.
    std::filesystem::remove_all(m.out);
    std::filesystem::create_directories(m.out);

    // The mask's tokens give the container name without its .bin, the resource id and the resource
    // name. Resource 130 still fails, hence the exit code 2.
    const test::CommandResult named =
        Tessaro({"-i", m.in + "Glider PRO.bin", "-o", m.out, "-c", "png", "--containers=mac",
                 "--filename-mask=%container%_%resid%_%resname%.%ext%"});
    EXPECT_EQ(named.exitCode, 2) << named.err;
    EXPECT_EQ(FilesUnder(m.out), (Lines{"Glider PRO_128_Title.png"}));
    // An unknown --containers value is rejected with exit code 1.
    EXPECT_EQ(Tessaro({"-i", m.in, "--containers=some"}).exitCode, 1);
}

TEST(Containers, AListFileRoundTripsInnerItems) {
    MacMaterial m;
    // An inner item is written as the container's path, then "//", then the resource type, id and
    // name.
    const std::string item = m.in + "Glider PRO.bin//#PICT/128/Title";
    test::WriteFile(m.folder / "list.txt", item + "\n");
    const test::CommandResult run = Tessaro({"-i", m.folder / "list.txt", "-o", m.out, "-c", "bmp",
                                             "--report=" + m.folder / "report.json"});
    // Only resource 128 is listed, so the damaged resource 130 is never touched and the run ends
    // with 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesUnder(m.out), (Lines{"Glider PRO-128-Title.bmp"}));
    // The report names the container as the input and the picture's place inside it.
    const std::string report = test::ReadFile(m.folder / "report.json");
    EXPECT_NE(
        report.find("\"input\": \"" + m.in + "Glider PRO.bin\", \"item\": \"#PICT/128/Title\""),
        std::string::npos)
        << report;
}

// A scratch folder with the run's in/ and out/ folders, and hfsutils run inside it (they keep
// their current volume in $HOME/.hcwd).
struct DiskScratch {
    TempFolder folder;
    std::string in = folder / "in/";
    std::string out = folder / "out/";
    DiskScratch() {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
    }
    // Prepends `env HOME=...` so that each hfsutils call keeps its .hcwd in the scratch folder and
    // not in the user's home, and runs the call there. Only the exit code is returned.
    int Hfs(Lines argv) const {
        argv.insert(argv.begin(), {"env", "HOME=" + folder.Path()});
        return test::RunIn(folder.Path(), argv).exitCode;
    }
};

TEST(Containers, AnHfsDiskImageGivesItsFoldersAsSubfolders) {
    // The test is skipped if any one of the tools is missing, before anything is written.
    for (const char* tool : {"hformat", "hcopy", "hmkdir", "hattrib", "humount"}) {
        if (!test::HaveTool(tool)) {
            GTEST_SKIP() << tool << " (hfsutils) is not installed, skipped";
        }
    }
    const DiskScratch scratch;
    const TempFolder& folder = scratch.folder;
    const std::string& in = scratch.in;
    const std::string& out = scratch.out;
    auto hfs = [&](const Lines& argv) { return scratch.Hfs(argv); };
    test::MakePict("xc:red[5x3]", folder / "red.pict");
    test::MacFileParts game;
    game.name = "Game";
    game.type = "APPL";
    game.resources = test::ResourceFork(
        {{"PICT", 128, "Title", test::ReadFile(folder / "red.pict").substr(512)}});
    test::WriteFile(folder / "game.bin", test::MacBinary(game));
    const std::string image = in + "Clip Art.img";
    // 800 KiB of zero bytes is the raw file that hformat turns into an HFS volume labelled "Clip
    // Art".
    test::WriteFile(image, std::string(800 * 1024, '\0'));
    ASSERT_EQ(hfs({"hformat", "-l", "Clip Art", image}), 0);
    ASSERT_EQ(hfs({"hmkdir", ":Animals"}), 0);
    // "-r" copies the file's bytes as they are into a folder of the volume; "-m" below unpacks the
    // MacBinary file, so the game keeps its resource fork.
    ASSERT_EQ(hfs({"hcopy", "-r", folder / "red.pict", ":Animals:Cat"}), 0);
    // The copied picture has no name extension, so it can only be found by its 'PICT' file type.
    ASSERT_EQ(hfs({"hattrib", "-t", "PICT", ":Animals:Cat"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-m", folder / "game.bin", ":Game"}), 0);
    // humount's exit code is not checked; the snapshot taken next is what the run must leave
    // unchanged.
    hfs({"humount"});
    const std::string before = test::ReadFile(image);

    const test::CommandResult run = Tessaro({"-i", in, "-o", out, "-c", "png", "--containers=mac"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The volume becomes the top output folder, and its Animals folder becomes a subfolder. The
    // game's resource is named from the game file, as in the MacBinary case.
    EXPECT_EQ(FilesUnder(out), (Lines{"Clip Art/Animals/Cat.png", "Clip Art/Game-128-Title.png"}));
    EXPECT_EQ(test::Identify(out + "Clip Art/Animals/Cat.png", "%w %h"),
              test::Identify(folder / "red.pict", "%w %h"));
    // The disk image must be byte for byte the same after the run.
    EXPECT_EQ(test::ReadFile(image), before);
}

TEST(Containers, DiskImagesAndStuffItArchivesAreConvertedAndAnUnreadableOneNamed) {
    for (const char* tool : {"hformat", "hcopy", "hattrib", "humount", "lsar", "unar"}) {
        if (!test::HaveTool(tool)) {
            GTEST_SKIP() << tool << " (hfsutils, unar) is not installed, skipped";
        }
    }
    const DiskScratch scratch;
    const TempFolder& folder = scratch.folder;
    const std::string& in = scratch.in;
    const std::string& out = scratch.out;
    auto hfs = [&](const Lines& argv) { return scratch.Hfs(argv); };
    test::MakePict("xc:red[5x3]", folder / "red.pict");
    const std::string red = test::ReadFile(folder / "red.pict");
    test::WriteFile(folder / "floppy.img", std::string(800 * 1024, '\0'));
    ASSERT_EQ(hfs({"hformat", "-l", "Clip Art", folder / "floppy.img"}), 0);
    ASSERT_EQ(hfs({"hcopy", "-r", folder / "red.pict", ":Cat"}), 0);
    ASSERT_EQ(hfs({"hattrib", "-t", "PICT", ":Cat"}), 0);
    hfs({"humount"});
    // The formatted floppy is wrapped into a UDIF image whose partition is stored with zlib and
    // ADC chunks, so both decompressors are exercised on the way to the picture.
    test::WriteFile(in + "Clip Art.dmg",
                    test::Udif({{"disk image",
                                 test::ReadFile(folder / "floppy.img"),
                                 {test::DmgChunk::Zlib, test::DmgChunk::Adc}}}));
    test::MacFileParts game;
    game.name = "Game";
    game.type = "APPL";
    game.resources = test::ResourceFork({{"PICT", 128, "Title", red.substr(512)}});
    const std::string archive = test::StuffIt({{"Games", game}});
    test::WriteFile(in + "Games.sit", archive);
    // A copy cut to its first 60 bytes stands for an archive that cannot be read.
    test::WriteFile(in + "Broken.sit", archive.substr(0, 60));

    // No --containers option is given, and the disk image and the StuffIt archive are still
    // opened.
    const test::CommandResult run = Tessaro({"-i", in, "-o", out, "-c", "png"});
    // The exit code stays 0 although Broken.sit cannot be read: its name has to appear on standard
    // error, yet the run does not count it as a failed file.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesUnder(out), (Lines{"Clip Art/Cat.png", "Games/Games/Game-128-Title.png"}));
    EXPECT_NE(run.err.find("Broken.sit"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tessaro
