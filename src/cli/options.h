// The setting options of the command line and of profile files: one table naming, for each
// option, how its value is read and which settings fields it sets.
//
// The same rows serve three readers: the parameter scan, the profile reader and the run's
// debug report (which prints keyword values back with KeywordText). The checks of the values
// are app's (app/value_checks.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/keywords.h"
#include "app/settings.h"
#include "app/text.h"

namespace tessaro {

// How an option's value text becomes a field value.
enum class OptionKind {
    Integer,  // decimal, "$" hexadecimal or "%" binary; no digits give 0
    Float,    // decimal or "+Infinity", "-Infinity", "NaN"; anything else gives 0
    Keyword,  // a word of the option's keyword set; an unknown word gives 0
    Text,     // stored as it is
    Switch,   // no value; stores its fixed value
};

struct SettingOption {
    const char* name;  // upper case, with its leading "--"
    OptionKind kind;
    KeywordSet keywords;    // the set of a Keyword option; None otherwise
    const char* field;      // settings field (SettingField::name) the value goes to
    int32_t fixedValue;     // the value a Switch stores in `field`
    const char* companion;  // field switched on before the value is read; nullptr when none
    int32_t companionValue;
};

// Every setting option, in the order the scan tests them.
std::span<const SettingOption> SettingOptions();

// The row of an upper-cased option name ("--JPG-QUALITY"), or nullptr.
const SettingOption* FindSettingOption(std::string_view upperName);

// The settings field of a field name, or nullptr.
const SettingField* FindFieldByName(std::string_view name);

// Integer value text: blanks and tabs skipped, an optional sign, then decimal digits, "$" and
// hexadecimal digits, or "%" and binary digits, up to the first other character. No digits
// give 0; values beyond the 32-bit range are held at its ends.
int32_t ParseIntegerValue(std::string_view text);
// Float value text: the words "+Infinity", "-Infinity", "NaN" in any letter case, else the
// leading decimal number ("." as the point, exponent allowed) whatever the locale; 0 when the
// text does not begin with a number.
float ParseFloatValue(std::string_view text);

// Stores an option's value: first the companion field, then the value converted by the
// option's kind (a Switch ignores `value`). Nothing is checked here.
void ApplySettingOption(ConverterSettings& settings, const SettingOption& option,
                        std::string_view value);

}  // namespace tessaro
