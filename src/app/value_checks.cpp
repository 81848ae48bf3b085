#include "app/value_checks.h"

#include "app/formats.h"

namespace tessaro {
namespace {

using S = ConverterSettings;

// clang-format off
const ValueCheck kValueChecks[] = {
    {"--JPG-QUALITY", "Invalid jpg-quality value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.JpgQuality); }, 1, 100},
    {"--WEBP-QUALITY", "Invalid webp-quality value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.WebpQuality); }, 1, 100},
    {"--WIDTH", "Invalid width value", CheckRule::NotZero,
     [](const S& s) { return static_cast<double>(s.ImageWidth); }, 0, 0},
    {"--HEIGHT", "Invalid height value", CheckRule::NotZero,
     [](const S& s) { return static_cast<double>(s.ImageHeight); }, 0, 0},
    {"--BRIGHTNESS", "Invalid brightness value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.ImageBrightness); }, -100, 100},
    {"--CONTRAST", "Invalid contrast value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.ImageContrast); }, -100, 100},
    // The limits are the float values the setting holds, so a gamma of exactly 0.01 passes.
    {"--GAMMA", "Invalid gamma value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.ImageGamma); }, 0.01f, 9.99f},
    {"--WM-FONT", "Invalid watermark font", CheckRule::Outside, nullptr, 0, 0},
    {"--WM-IMAGE", "Invalid watermark image", CheckRule::Outside, nullptr, 0, 0},
};
// clang-format on

}  // namespace

std::span<const ValueCheck> ValueChecks() { return kValueChecks; }

const ValueCheck* FindValueCheck(std::string_view option) {
    for (const ValueCheck& check : kValueChecks) {
        if (option == check.option) {
            return &check;
        }
    }
    return nullptr;
}

bool PassesCheck(const ValueCheck& check, const ConverterSettings& settings) {
    switch (check.rule) {
        case CheckRule::Range: {
            const double value = check.value(settings);
            return value >= check.min && value <= check.max;
        }
        case CheckRule::NotZero:
            return check.value(settings) != 0;
        case CheckRule::Outside:
            return true;
    }
    return true;
}

bool DepthAllowed(std::string_view ext, int64_t depth) {
    if (depth == 0) {
        return true;
    }
    const OutputFormatInfo* format = FindOutputFormat(ext);
    if (format == nullptr) {
        return false;
    }
    for (int allowed : format->depths) {
        if (allowed == depth) {
            return true;
        }
    }
    return false;
}

std::string DepthCheckMessage(std::string_view ext) {
    return "Invalid " + std::string(ext) + "-bpp value";
}

}  // namespace tessaro
