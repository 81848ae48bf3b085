/*
 * Checks that PrepareRunOutput fills the run record from the settings: the format id, an explicit
 * or automatic depth taken only through the format's own depth-setting member pointer, and the
 * save flags, while an extension it does not know is refused.
 */
#include "engine/run/run_setup.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "app/formats.h"

namespace tessaro {
namespace {

TEST(RunSetupTest, EveryFormatTakesItsOwnDepthSettingAndId) {
    for (const OutputFormatInfo& format : OutputFormats()) {
        ConverterSettings settings;
        // Every other format's depth setting holds a value that must not be picked up.
        for (const OutputFormatInfo& other : OutputFormats()) {
            settings.*other.depthSetting = 1;
        }
        // Set after the loop, so the expected depth wins even where formats share one setting
        // member.
        settings.*format.depthSetting = format.depths.back();
        RunState state;
        state.OutputExt = format.ext;
        ASSERT_TRUE(PrepareRunOutput(state, settings)) << format.ext;
        EXPECT_EQ(state.FormatId, format.id) << format.ext;
        EXPECT_EQ(state.OutputBpp, format.depths.back()) << format.ext;
        EXPECT_EQ(state.AutoBpp, 0) << format.ext;

        // The same state is reused, so this also shows that a zero setting clears the earlier
        // depth and switches to automatic.
        settings.*format.depthSetting = 0;
        ASSERT_TRUE(PrepareRunOutput(state, settings));
        EXPECT_EQ(state.OutputBpp, 0) << format.ext;
        EXPECT_EQ(state.AutoBpp, 1) << format.ext;
    }
}

TEST(RunSetupTest, SaveFlagsFollowTheSettingsAndUnknownFormatsAreRefused) {
    ConverterSettings settings;
    settings.JpgQuality = 85;
    settings.JpgChroma = 2;
    settings.JpgSaveAs = 3;
    RunState state;
    state.OutputExt = "jpg";
    ASSERT_TRUE(PrepareRunOutput(state, settings));
    // Quality sits in the low bits; chroma 2 and save-as 3 add 4:2:0 and progressive.
    EXPECT_EQ(state.SaveFlags, 85 | JPEG_SUBSAMPLING_420 | JPEG_PROGRESSIVE);

    state.OutputExt = "jpeg";
    // A preset id shows that a refusal leaves the record unchanged.
    state.FormatId = 77;
    EXPECT_FALSE(PrepareRunOutput(state, settings));
    EXPECT_EQ(state.FormatId, 77) << "left as it was";
}

}  // namespace
}  // namespace tessaro
