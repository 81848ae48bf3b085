/*
 * Checks how LoadProfile reads an INI profile into ConverterSettings that start from the
 * command-line defaults. Only the group named cli, in any letter case and even when indented, is
 * applied, entry by entry in file order, so a later entry overrides an earlier one. The file may
 * be Latin-1 or UTF-8 with a byte-order mark. LoadProfile returns false when the path cannot be
 * read as a file, and true for an empty file or one without the group.
 */
#include "cli/profile.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tessaro {
namespace {

// The settings a profile is laid over: ApplyDefaults with true, whose JpgQuality is 95, as the
// last test relies on.
ConverterSettings CommandLineDefaults() {
    ConverterSettings settings;
    ApplyDefaults(settings, true);
    return settings;
}

TEST(Profile, AppliesTheCliGroupInFileOrder) {
    test::TempFolder folder;
    const std::string path = folder / "profile.ini";
    test::WriteFile(path,
                    "; settings for the web\r\n"
                    "[Other]\r\n"
                    "--jpg-quality = 10\r\n"
                    "  [cli]\r\n"
                    "--Jpg-Quality = 50\r\n"
                    "--JPG-QUALITY=$3C\r\n"
                    "--resize-algorithm =  lanczos  \r\n"
                    "--png-interlaced = 0\r\n"
                    "--wm-font-size =\r\n"
                    "--wm-font =\r\n"
                    "--wm-text = \"quoted\" stays  \r\n"
                    "--filename-mask =  \" %filename% copy.%ext%\"  \r\n"
                    "--fr-solid-opacity = 128\r\n"
                    "--input = /somewhere/else\r\n"
                    "--profile = other.ini\r\n"
                    "jpg-bpp = 8\r\n"
                    "--no-such-option = 1\r\n"
                    "--width\r\n");
    // Traced: [Other] is skipped, and in [cli] jpg-quality goes to 50 and then to $3C, hex for 60,
    // which wins. Spaces around values are trimmed, and quotes are stripped only when they wrap
    // the whole value.
    ConverterSettings s = CommandLineDefaults();
    ASSERT_TRUE(LoadProfile(path, s));
    EXPECT_EQ(s.JpgQuality, 60);
    EXPECT_EQ(s.ImageResizeAlgorithm, 5);
    // png-interlaced ends up 1 even though the entry gives 0.
    EXPECT_EQ(s.PngInterlaced, 1);
    EXPECT_EQ(s.WatermarkFontSize, 0);
    EXPECT_EQ(s.WatermarkFont, "");
    EXPECT_EQ(s.WatermarkText, "\"quoted\" stays");
    // Setting wm-text also switches the watermark on.
    EXPECT_EQ(s.WatermarkDoWatermark, 1);
    EXPECT_EQ(s.FilenameMask, " %filename% copy.%ext%");
    EXPECT_EQ(s.FrameSolidOpacity, 128);
    // An entry without the leading dashes is ignored, and an unknown option does not make
    // LoadProfile fail.
    EXPECT_EQ(s.JpgBpp, 0);
    EXPECT_EQ(s.DoImageResize, 1);  // a key without "=" is an empty value
    EXPECT_EQ(s.ImageWidth, 0);
}

TEST(Profile, ReadsLatin1AndUtf8Files) {
    test::TempFolder folder;
    test::WriteFile(folder / "latin1.ini", "[CLI]\n--wm-text=caf\xe9\n");
    test::WriteFile(folder / "utf8.ini", "\xef\xbb\xbf\r\n[CLI]\r\n--wm-text=caf\xc3\xa9\r\n");
    for (const char* name : {"latin1.ini", "utf8.ini"}) {
        ConverterSettings s = CommandLineDefaults();
        ASSERT_TRUE(LoadProfile(folder / name, s)) << name;
        EXPECT_EQ(s.WatermarkText, "caf\xc3\xa9") << name;
    }
}

TEST(Profile, UnreadableFilesFailAndFilesWithoutTheGroupApplyNothing) {
    test::TempFolder folder;
    ConverterSettings s = CommandLineDefaults();
    EXPECT_FALSE(LoadProfile(folder / "missing.ini", s));
    EXPECT_FALSE(LoadProfile(folder.Path(), s));
    test::WriteFile(folder / "empty.ini", "");
    EXPECT_TRUE(LoadProfile(folder / "empty.ini", s));
    test::WriteFile(folder / "other.ini", "[General]\n--jpg-quality=1\n");
    EXPECT_TRUE(LoadProfile(folder / "other.ini", s));
    EXPECT_EQ(s.JpgQuality, 95);
}

}  // namespace
}  // namespace tessaro
