/*
 * Tests the format catalogue and the run state around it. Each output extension must resolve to
 * one catalogue row with its own id and ascending depths from a fixed set, the image formats keep
 * fixed positions, and the formats IsDevilFormat names allow one depth each. Input families must
 * point at rows that name themselves, only the PICT extensions are accepted, in any letter case,
 * and watermark style and effect codes map to font attributes. ResetRunState and the conversion
 * queue's order and refusal of repeats are covered at the end.
 */
#include "app/formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/run_state.h"

namespace tessaro {
namespace {

// Each extension from OutputExtensions must come back through FindOutputFormat with the same ext,
// and the id set fails the test as soon as two rows share one id.
TEST(FormatCatalogue, EveryOutputExtensionHasOneCatalogueRow) {
    std::set<int> ids;
    for (const char* ext : OutputExtensions()) {
        const OutputFormatInfo* info = FindOutputFormat(ext);
        ASSERT_NE(info, nullptr) << ext;
        EXPECT_STREQ(info->ext, ext);
        EXPECT_TRUE(ids.insert(info->id).second) << "duplicate id for " << ext;
        const std::vector<int> depths = AllowedDepths(ext);
        ASSERT_FALSE(depths.empty()) << ext;
        // The comparison is strict, so a depth listed twice fails just as a misordered one does.
        for (size_t i = 1; i < depths.size(); ++i) {
            EXPECT_LT(depths[i - 1], depths[i]) << ext << " depths must ascend";
        }
        for (int depth : depths) {
            // Every allowed depth must be one of these eight bit counts; a row listing anything
            // else fails.
            EXPECT_TRUE(std::set<int>({1, 4, 8, 16, 24, 32, 48, 96}).count(depth)) << ext;
        }
    }
    // The 23 image formats keep their numbers; the vector documents follow them.
    EXPECT_EQ(OutputExtensions().size(), 25u);
    // Positions are fixed: bmp at 0, xpm as the last image format at 22, then svg at 23 and pdf at
    // 24, giving 25 in all.
    EXPECT_EQ(OutputFormatIndex("bmp"), 0);
    EXPECT_EQ(OutputFormatIndex("xpm"), 22);
    EXPECT_EQ(OutputFormatIndex("svg"), 23);
    EXPECT_EQ(OutputFormatIndex("pdf"), 24);
    EXPECT_TRUE(IsVectorFormat("svg") && IsVectorFormat("pdf") && !IsVectorFormat("png"));
    // The index lookup is case-sensitive, so "BMP" is not found and gives -1.
    EXPECT_EQ(OutputFormatIndex("BMP"), -1);
}

TEST(FormatCatalogue, DevilFormatsAllowOneDepthEach) {
    const std::pair<const char*, int> cases[] = {{"psd", 32}, {"dds", 32}, {"pcx", 24}};
    for (const auto& [ext, depth] : cases) {
        EXPECT_TRUE(IsDevilFormat(ext));
        // The vector must hold exactly one element: 32 for psd and dds, 24 for pcx.
        EXPECT_EQ(AllowedDepths(ext), std::vector<int>{depth}) << ext;
    }
    EXPECT_EQ(FindOutputFormat("psd")->id, 0x0439);
    EXPECT_FALSE(IsDevilFormat("png"));
}

TEST(FormatCatalogue, InputExtensionsAreUniqueAndNameExistingFamilies) {
    std::set<std::string> seen;
    for (const InputFormatInfo& info : InputFormats()) {
        // Extensions must be unique, and each row's family must itself be a row whose own family
        // is the same name, so every family row names itself.
        EXPECT_TRUE(seen.insert(info.ext).second) << "duplicate " << info.ext;
        const InputFormatInfo* family = FindInputFormat(info.family);
        ASSERT_NE(family, nullptr) << info.ext;
        EXPECT_STREQ(family->family, info.family) << info.ext;
    }
    // apm and wmz belong to families of their own and carry these descriptions.
    EXPECT_STREQ(FindInputFormat("apm")->description, "Aldus Placeable Metafile");
    EXPECT_STREQ(FindInputFormat("wmz")->description, "Windows Metafile Format");
}

TEST(FormatCatalogue, OnlyPictExtensionsAreAcceptedInAnyCase) {
    const std::vector<std::string> accepted = DeriveAcceptedExtensions();
    // Only pic, pict and pct are derived, in this order.
    EXPECT_EQ(accepted, (std::vector<std::string>{"pic", "pict", "pct"}));
    const std::pair<const char*, bool> cases[] = {
        {"pic", true},  {"PICT", true}, {"Pct", true}, {"jpg", false},
        {"raw", false}, {"", false},    {"pi", false},
    };
    for (const auto& [ext, expected] : cases) {
        // Matching ignores letter case ("PICT", "Pct") but needs the whole extension, so "pi" and
        // the empty string fail.
        EXPECT_EQ(IsAcceptedExtension(accepted, ext), expected) << ext;
    }
}

TEST(FormatCatalogue, FontStyleAndEffectCombine) {
    struct Case {
        int style, effect;
        bool bold, italic, underline, strikeout;
    };
    // Style 1 sets bold, 2 italic, 3 both; effect 1 sets underline, 2 strikeout. Style 7 and
    // effect 9 set nothing at all.
    const Case cases[] = {
        {0, 0, false, false, false, false}, {1, 0, true, false, false, false},
        {2, 1, false, true, true, false},   {3, 2, true, true, false, true},
        {7, 9, false, false, false, false},
    };
    for (const Case& c : cases) {
        const FontAttributes a = WatermarkFontAttributes(c.style, c.effect);
        EXPECT_EQ(a.bold, c.bold) << c.style;
        EXPECT_EQ(a.italic, c.italic) << c.style;
        EXPECT_EQ(a.underline, c.underline) << c.effect;
        EXPECT_EQ(a.strikeout, c.strikeout) << c.effect;
    }
}

TEST(RunStateReset, StartsCountersAndEmptiesTheQueue) {
    RunState state;
    state.ConfigPath = "/cfg/config.ini";
    state.SpecialMode = "DEBUG";
    state.FileCounter = 40;
    state.OutputFolder = "/out/";
    state.Queue.Add("/a.pic", "");
    // The reset puts FileCounter back to 1, draws RandomNumber in 1..99999, empties the queue and
    // OutputFolder and fills the three accepted extensions, while ConfigPath and SpecialMode
    // survive.
    ResetRunState(state);
    EXPECT_EQ(state.FileCounter, 1);
    EXPECT_GE(state.RandomNumber, 1);
    EXPECT_LE(state.RandomNumber, 99999);
    EXPECT_EQ(state.Queue.Count(), 0u);
    EXPECT_TRUE(state.OutputFolder.empty());
    EXPECT_EQ(state.ConfigPath, "/cfg/config.ini");
    EXPECT_EQ(state.SpecialMode, "DEBUG");
    EXPECT_EQ(state.AcceptedExtensions.size(), 3u);
    EXPECT_EQ(state.ProgramFolder.back(), '/');
}

TEST(ConversionQueueOrder, KeepsAdditionOrderAndRefusesRepeats) {
    ConversionQueue queue;
    EXPECT_TRUE(queue.Add("/z.pic", ""));
    EXPECT_TRUE(queue.Add("/a.pic", "sub/"));
    // A queued path is refused even with another subfolder, and the first entry stays as it was.
    EXPECT_FALSE(queue.Add("/z.pic", "other/"));
    EXPECT_TRUE(queue.Add("/m.pic", ""));
    EXPECT_TRUE(queue.Remove("/a.pic"));
    EXPECT_FALSE(queue.Remove("/a.pic"));
    // Removing an entry keeps the rest in the order they were added, z before m, and a removed
    // path can be added again.
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.Entries()[0].path, "/z.pic");
    EXPECT_EQ(queue.Entries()[1].path, "/m.pic");
    EXPECT_TRUE(queue.Contains("/m.pic"));
    EXPECT_TRUE(queue.Add("/a.pic", ""));
}

}  // namespace
}  // namespace tessaro
