// The checks a run makes on setting values before it starts, with their ranges and messages:
// one table for the command line now, the window's checks and the preferences' spin boxes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace tessaro {
// The largest scale vector pictures are drawn at (--vector-scale).
inline constexpr float kMaxVectorScale = 8.0f;
}  // namespace tessaro

namespace tessaro {

enum class CheckRule {
    Range,    // min <= value <= max (a NaN value fails)
    NotZero,  // any value but 0
    Outside,  // checked by the caller against the outside world (a font, a file)
};

struct ValueCheck {
    const char* option;   // the option whose value it checks, upper case ("--JPG-QUALITY")
    const char* message;  // shown after "Error: " when the check fails
    CheckRule rule;
    double (*value)(const ConverterSettings&);  // the checked value; null for Outside
    double min;
    double max;
};

// Every check but the output depths, which follow from the format catalogue.
std::span<const ValueCheck> ValueChecks();
// The check of an option (upper case), or nullptr.
const ValueCheck* FindValueCheck(std::string_view option);
// True when the settings pass `check`; always true for an Outside check.
bool PassesCheck(const ValueCheck& check, const ConverterSettings& settings);

// The message of a failed Range or NotZero check with the value found and what is allowed
// ("Invalid brightness value: 101 (allowed -100..100)"); the bare message for an Outside check.
std::string FailedCheckMessage(const ValueCheck& check, const ConverterSettings& settings);

// True when `depth` is one of the allowed depths of output format `ext`, or 0 (automatic).
bool DepthAllowed(std::string_view ext, int64_t depth);
// The message of a failed depth check of output format `ext` ("Invalid png-bpp value").
std::string DepthCheckMessage(std::string_view ext);
// The same with the depth found and the depths allowed
// ("Invalid png-bpp value: 7 (allowed 0 for automatic, 1, 4, 8, 24, 32, 48)").
std::string FailedDepthMessage(std::string_view ext, int64_t depth);

}  // namespace tessaro
