/*
 * Holds one table of setting checks, each pairing an upper-case option name with a rule, a getter
 * for the setting and its limits. FindValueCheck finds a check by name, PassesCheck applies it to
 * the settings, and FailedCheckMessage words a failure with the value and the limits. Output
 * depths are checked apart, against the depths each output format lists in the format catalogue.
 */
#include "app/value_checks.h"

#include <cstdio>

#include "app/formats.h"

namespace tessaro {
namespace {

using S = ConverterSettings;

// A limit or a value as a user writes it: whole numbers without decimals, others with as few
// as show it (0.01, 9.99), NaN as the word.
std::string NumberText(double value) {
    // Wide enough for any %.6g text of a double, sign and exponent included.
    char text[32];
    // Six significant digits print the float limits as written: 0.01f, held as a double just under
    // 0.01, prints as 0.01.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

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
    {"--VECTOR-SCALE", "Invalid vector-scale value", CheckRule::Range,
     [](const S& s) { return static_cast<double>(s.VectorScale); }, 0.01f, kMaxVectorScale},
    {"--WM-FONT", "Invalid watermark font", CheckRule::Outside, nullptr, 0, 0},
    {"--WM-IMAGE", "Invalid watermark image", CheckRule::Outside, nullptr, 0, 0},
};
// clang-format on

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const ValueCheck> ValueChecks() { return kValueChecks; }

// The match is exact and case-sensitive, so callers upper-case the name first; the table's names
// are upper case.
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
            // Both bounds are inclusive; a NaN fails both comparisons and so fails the check.
            return value >= check.min && value <= check.max;
        }
        case CheckRule::NotZero:
            return check.value(settings) != 0;
        case CheckRule::Outside:
            return true;
    }
    // Reached only for a rule value outside the enum.
    return true;
}

std::string FailedCheckMessage(const ValueCheck& check, const ConverterSettings& settings) {
    switch (check.rule) {
        case CheckRule::Range:
            // Example: a gamma of 10 gives "Invalid gamma value: 10 (allowed 0.01..9.99)".
            return std::string(check.message) + ": " + NumberText(check.value(settings)) +
                   " (allowed " + NumberText(check.min) + ".." + NumberText(check.max) + ")";
        case CheckRule::NotZero:
            return std::string(check.message) + ": 0 (resizing needs a width and a height, " +
                   "neither of them 0)";
        case CheckRule::Outside:
            break;
    }
    return check.message;
}

bool DepthAllowed(std::string_view ext, int64_t depth) {
    // Automatic depth is accepted before the format is looked up, so it passes even for an unknown
    // extension.
    if (depth == 0) {
        return true;
    }
    const OutputFormatInfo* format = FindOutputFormat(ext);
    if (format == nullptr) {
        // Any other depth fails for an unknown format.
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

std::string FailedDepthMessage(std::string_view ext, int64_t depth) {
    std::string allowed = "0 for automatic";
    // An unknown format lists only the automatic choice.
    if (const OutputFormatInfo* format = FindOutputFormat(ext)) {
        for (int each : format->depths) {
            allowed += ", " + std::to_string(each);
        }
    }
    return DepthCheckMessage(ext) + ": " + std::to_string(depth) + " (allowed " + allowed + ")";
}

}  // namespace tessaro
