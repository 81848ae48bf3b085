/*
 * Tests the value checks found by option name. The first test covers the edges of each range on
 * freshly built settings and requires a non-empty message on every check. The second requires the
 * depth check to allow 0 and exactly the depths the catalogue lists for each output format, and
 * pins the wording of the depth message.
 */
#include "app/value_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/formats.h"

namespace tessaro {
namespace {

TEST(ValueChecksTest, RangesAndZeroAtTheirEdges) {
    struct Case {
        const char* option;
        std::function<void(ConverterSettings&)> set;
        bool passes;
    };
    // Each case changes one field of fresh settings. Qualities run 1..100, brightness and contrast
    // -100..100, and gamma 0.01..9.99 with NaN and infinity refused; a width of 0 fails while -5
    // passes.
    const Case cases[] = {
        {"--JPG-QUALITY", [](ConverterSettings& s) { s.JpgQuality = 1; }, true},
        {"--JPG-QUALITY", [](ConverterSettings& s) { s.JpgQuality = 100; }, true},
        {"--JPG-QUALITY", [](ConverterSettings& s) { s.JpgQuality = 0; }, false},
        {"--WEBP-QUALITY", [](ConverterSettings& s) { s.WebpQuality = 101; }, false},
        {"--WIDTH", [](ConverterSettings& s) { s.ImageWidth = 0; }, false},
        {"--WIDTH", [](ConverterSettings& s) { s.ImageWidth = -5; }, true},
        {"--HEIGHT", [](ConverterSettings& s) { s.ImageHeight = 1; }, true},
        {"--BRIGHTNESS", [](ConverterSettings& s) { s.ImageBrightness = -100; }, true},
        {"--BRIGHTNESS", [](ConverterSettings& s) { s.ImageBrightness = -101; }, false},
        {"--CONTRAST", [](ConverterSettings& s) { s.ImageContrast = 101; }, false},
        {"--GAMMA", [](ConverterSettings& s) { s.ImageGamma = 0.01f; }, true},
        {"--GAMMA", [](ConverterSettings& s) { s.ImageGamma = 9.99f; }, true},
        {"--GAMMA", [](ConverterSettings& s) { s.ImageGamma = 0.0099f; }, false},
        {"--GAMMA", [](ConverterSettings& s) { s.ImageGamma = NAN; }, false},
        {"--GAMMA", [](ConverterSettings& s) { s.ImageGamma = INFINITY; }, false},
        {"--WM-FONT", [](ConverterSettings&) {}, true},  // checked by the caller
    };
    for (const Case& c : cases) {
        // FindValueCheck must know every option listed here, and PassesCheck then judges the
        // settings against that check.
        const ValueCheck* check = FindValueCheck(c.option);
        ASSERT_NE(check, nullptr) << c.option;
        ConverterSettings settings;
        c.set(settings);
        EXPECT_EQ(PassesCheck(*check, settings), c.passes) << c.option;
        EXPECT_STRNE(check->message, "") << c.option;
    }
    // Lookup needs the option in upper case; the lower-case form finds nothing.
    EXPECT_EQ(FindValueCheck("--jpg-quality"), nullptr) << "options are looked up upper case";
}

TEST(ValueChecksTest, DepthsFollowTheCatalogue) {
    for (const OutputFormatInfo& format : OutputFormats()) {
        // Depth 0 stands for automatic and passes for every format.
        EXPECT_TRUE(DepthAllowed(format.ext, 0)) << "automatic, for " << format.ext;
        for (int depth : {1, 4, 8, 16, 24, 32, 48, 96}) {
            const bool listed =
                std::find(format.depths.begin(), format.depths.end(), depth) != format.depths.end();
            // For the eight known depths, the check must agree exactly with the row's depth list.
            EXPECT_EQ(DepthAllowed(format.ext, depth), listed) << format.ext << " " << depth;
        }
    }
    // The alias "jpeg" has no catalogue row of its own, and DepthAllowed refuses 24 for it.
    EXPECT_FALSE(DepthAllowed("jpeg", 24));
    // The message is built as "Invalid " + extension + "-bpp value".
    EXPECT_EQ(DepthCheckMessage("tiff"), "Invalid tiff-bpp value");
}

}  // namespace
}  // namespace tessaro
