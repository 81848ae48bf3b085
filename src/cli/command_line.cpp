/*
 * Turns the program's parameters into a run. RunCommandLine resets the shared run state and
 * settings and answers the first-parameter actions (help, version and two other modes). It then
 * hands everything else to ScanParameters. ScanParameters walks the parameters once and matches
 * each name first against the setting options, then against its own table of run options. It takes
 * values through TakeValue, rejoins quoted ones through JoinQuotedValue, and stops at the first
 * error. The scan result either names an error, sends the program to its window, or feeds a
 * console conversion with its inputs, report path and shard.
 */
#include "cli/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>

#include "app/formats.h"
#include "app/globals.h"
#include "app/text.h"
#include "cli/console.h"
#include "cli/console_run.h"
#include "cli/options.h"
#include "cli/profile.h"
#include "engine/run/batch.h"
#include "persist/language.h"
#include "platform/paths.h"

#ifndef TESSARO_SITE_URL
// Builds can define their own address; this default becomes the third banner line.
#define TESSARO_SITE_URL "https://tessaro.example.org/"
#endif

namespace tessaro {
namespace {

// Reported when an option that needs a value finds none.
constexpr char kIncorrectParameters[] = "Incorrect number of parameters";
constexpr char kCopyright[] = "Copyright (c) 2024 Brunhalt";

// The values of "--existing".
struct ExistingChoice {
    const char* word;
    ExistingOutputs policy;
};
// Matched against the lower-cased, unquoted value; a word not found here leaves the option's error
// in place.
constexpr ExistingChoice kExistingChoices[] = {{"overwrite", ExistingOutputs::Overwrite},
                                               {"skip", ExistingOutputs::Skip},
                                               {"rename", ExistingOutputs::Rename}};

// The values of "--containers": which containers the input list opens.
struct ContainersWord {
    const char* word;
    ContainerChoice choice;
};
// Matched in lower case, like kExistingChoices.
constexpr ContainersWord kContainersWords[] = {
    {"none", ContainerChoice::None}, {"mac", ContainerChoice::Mac}, {"all", ContainerChoice::All}};

// The options that steer the run rather than set a setting.
enum class RunOption {
    Input,
    Output,
    Conversion,
    Profile,
    Debug,
    Quiet,
    Pause,
    Jobs,
    Existing,
    Containers,
    Report,
    Shard
};

// One row per run option; a parameter matches it by either name, compared in upper case.
struct RunOptionRow {
    const char* shortName;  // upper case, or nullptr
    const char* longName;   // upper case
    RunOption option;
    // Whether TakeValue is asked for a value; without one the option is a plain flag such as -q.
    bool takesValue;
};

// clang-format off
constexpr RunOptionRow kRunOptions[] = {
    {"-I", "--INPUT", RunOption::Input, true},
    {"-O", "--OUTPUT", RunOption::Output, true},
    {"-C", "--CONVERSION", RunOption::Conversion, true},
    {nullptr, "--PROFILE", RunOption::Profile, true},
    {"-D", "--DEBUG", RunOption::Debug, false},
    {"-Q", "--QUIET", RunOption::Quiet, false},
    {"-P", "--PAUSE", RunOption::Pause, false},
    {nullptr, "--JOBS", RunOption::Jobs, true},
    {nullptr, "--EXISTING", RunOption::Existing, true},
    {nullptr, "--CONTAINERS", RunOption::Containers, true},
    {nullptr, "--REPORT", RunOption::Report, true},
    {nullptr, "--SHARD", RunOption::Shard, true},
};
// clang-format on

// The actions taken only as the first parameter.
constexpr const char* kFirstOnly[] = {"-H", "-?", "--HELP", "-V", "--VERSION", "-U", "-T"};

// Takes the name already upper-cased and cut at "=" by ParameterName, as "--INPUT" or "-I".
const RunOptionRow* FindRunOption(std::string_view upperName) {
    for (const RunOptionRow& row : kRunOptions) {
        // The null test guards rows that have no short form before the comparison.
        if (upperName == row.longName || (row.shortName != nullptr && upperName == row.shortName)) {
            return &row;
        }
    }
    return nullptr;
}

// Only spaces are trimmed; tabs stay.
std::string TrimBlanks(std::string_view text) { return std::string(TrimChars(text, " ")); }

// Strips every leading and trailing double quote, so a value made only of quotes becomes empty.
std::string StripQuotes(std::string_view value) { return std::string(TrimChars(value, "\"")); }

// True for a text that reads as a number, a negative one included ("-5", "-0.5", "$1F"), and
// so cannot be an option ("-d" is one).
bool LooksNumeric(std::string_view text) {
    // One sign is skipped. Traces: "-5" and "-.5" reach a digit; "$1F" takes the hex branch; "-d"
    // finds a letter and fails; a lone "-" has nothing after the sign and fails.
    size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    auto digitAt = [&](size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    if (at < text.size() && text[at] == '$') {
        // A "$" needs a hex digit right after it, so "-$" is not a number.
        return at + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) != 0;
    }
    if (at < text.size() && (text[at] == '%' || text[at] == '.')) {
        ++at;
    }
    return digitAt(at);
}

// The value of the option at parameter `i`, or nullopt when it has none. The short form
// ("-i") takes the next parameter; the long form its own text after "=" or, without "=", the
// next parameter when that cannot be an option (it does not begin with "-", or it is a
// number and `numeric`). `i` is advanced past a value taken from the next parameter. A long
// form's "=" value is refused when it is empty or begins with "--" (`runValue`: with "-").
std::optional<std::string> TakeValue(const Parameters& params, size_t& i, bool shortForm,
                                     bool numeric, bool runValue) {
    auto fromNext = [&](bool allowDash) -> std::optional<std::string> {
        // No parameter follows, so there is no value.
        if (i + 1 >= params.size()) {
            return std::nullopt;
        }
        // The short form reads the next parameter as a value (a "--" one past its "="); the
        // long form takes a next parameter only whole.
        const std::string next =
            shortForm ? ParameterValue(params, i + 1) : TrimBlanks(params[i + 1]);
        // A value must be non-empty and must not start with "-", unless dashes are allowed and it
        // looks numeric: "--brightness -20" takes -20, while "--input -o" takes nothing.
        if (next.empty() || (next[0] == '-' && !(allowDash && LooksNumeric(next)))) {
            return std::nullopt;
        }
        // The value parameter is consumed here, so the scan does not read it again as an input.
        ++i;
        return next;
    };
    if (shortForm) {
        // The short form never accepts a leading dash, even for a number.
        return fromNext(false);
    }
    // The search starts past the leading "--"; without "=" the value must come from the next
    // parameter.
    if (TrimBlanks(params[i]).find('=', 2) == std::string::npos) {
        return fromNext(numeric);
    }
    std::string value = ParameterValue(params, i);
    // rfind at 0 is a prefix test. Run values (input, output, conversion) refuse any leading "-",
    // so "--output=-o" fails. Other options refuse only "--", so "--brightness=-20" passes.
    if (value.empty() || value.rfind(runValue ? "-" : "--", 0) == 0) {
        return std::nullopt;
    }
    return value;
}

// Edit distance of two texts, a swap of neighbours counting as one edit.
size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j characters of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Turning a prefix into an empty text costs one deletion per character.
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            // Takes the cheapest of deleting, inserting, or changing a character (free when the
            // characters match).
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours cost one edit: "--inptu" against "--input" gives 1 instead of
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The message of an option name that is not one of ours.
std::string UnknownOptionMessage(const std::string& typed) {
    const std::string upper = UpperAscii(typed);
    // A first-only action found later, as "-v" in "-i x -v", gets its own message rather than a
    // suggestion.
    for (const char* first : kFirstOnly) {
        if (upper == first) {
            return typed + " is taken only as the first parameter";
        }
    }
    // An empty result means nothing was close enough to suggest.
    const std::string nearest = NearestOption(typed);
    if (!nearest.empty()) {
        return "Unknown option " + typed + "; did you mean " + nearest + "?";
    }
    return "Unknown option " + typed + "; " + "\"tessaro -h\" and \"man tessaro\" list the options";
}

// True for the text options that hold a colour: their fields are named after their
// configuration keys, which end in "Color".
bool IsColorOption(const SettingOption& option) {
    return option.kind == OptionKind::Text && std::string_view(option.field).ends_with("Color");
}

bool IsColorText(std::string_view text) {
    // Exactly six hex digits with no "#": "ff0000" passes, "#ff0000" (seven characters) fails.
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// A profile that could not be read, with why ("Invalid profile file: /x.ini (no such file)").
std::string ProfileMessage(const std::string& path) {
    struct stat info {};
    // Left in place when stat succeeds on something that is not a folder, yet the profile did not
    // load.
    std::string why = "not readable";
    // Every failure of stat is worded as a missing file.
    if (stat(path.c_str(), &info) != 0) {
        why = "no such file";
    } else if (S_ISDIR(info.st_mode)) {
        why = "a folder, not a file";
    }
    // DisplayText shows a path that is not UTF-8 with replacement characters for its bad bytes.
    return "Invalid profile file: " + DisplayText(path) + " (" + why + ")";
}

}  // namespace

std::string ProgramDisplayName(const std::string& programPath) {
    // A name that only starts with a dot has no extension to drop.
    const std::string file = FileNameOf(programPath);
    // rfind('.') == 0 means the only dot is the first character, as in ".tool", and such a name is
    // kept whole.
    const std::string name = file.rfind('.') == 0 ? file : StemOf(file);
    // An empty name falls back to the built-in program name.
    return name.empty() ? "tessaro" : name;
}

std::string ParameterName(const Parameters& params, size_t i) {
    if (i >= params.size()) {
        return {};
    }
    const std::string parameter = TrimBlanks(params[i]);
    // An empty result marks a plain word, which the scan treats as an input.
    if (parameter.empty() || parameter[0] != '-') {
        return {};
    }
    if (parameter.rfind("--", 0) == 0) {
        // Long names are cut at "=" and upper-cased: "--jpg-quality=95" gives "--JPG-QUALITY".
        return UpperAscii(parameter.substr(0, parameter.find('=')));
    }
    // Short names are taken whole, so "-ifile" gives "-IFILE", which matches no option.
    return UpperAscii(parameter);
}

std::string ParameterValue(const Parameters& params, size_t i) {
    if (i >= params.size()) {
        return {};
    }
    std::string parameter = TrimBlanks(params[i]);
    // Only a long form with "=" yields its tail ("--gamma=1.5" gives "1.5"); anything else is
    // returned whole, trimmed.
    if (parameter.rfind("--", 0) == 0) {
        const size_t equals = parameter.find('=', 2);
        if (equals != std::string::npos) {
            return parameter.substr(equals + 1);
        }
    }
    return parameter;
}

std::string JoinQuotedValue(const Parameters& params, size_t& i, std::string value) {
    // Joining starts only on an opening quote that has no closing one; a lone quote counts as
    // opening. Example: parameters "My and Pictures" (each with one quote) join into My Pictures
    // once the quotes are stripped.
    if (!value.empty() && value.front() == '"' && (value.size() == 1 || value.back() != '"')) {
        // i advances over each joined parameter, so the scan skips them. With no closing quote,
        // all the remaining parameters are taken.
        while (i + 1 < params.size()) {
            ++i;
            // Because ParameterValue is used, a joined part of the form --x=y adds only y.
            const std::string part = ParameterValue(params, i);
            value += ' ';
            value += part;
            if (!part.empty() && part.back() == '"') {
                break;
            }
        }
    }
    return StripQuotes(value);
}

std::vector<std::string> HelpLines(const std::string& programName) {
    // Input examples name the first input extension, which is what a random pick from a
    // list of one always gives.
    const std::string input = InputFormatList().front();
    // The first output extension is used only in the -c example.
    const std::string output = OutputExtensions().front();
    const std::vector<std::string> lines = {
        " ",
        "Usage: %s1% -i <filename> [options]",
        " ",
        "  %s1% -i example.%s2%",
        "  %s1% -i /tmp/example.%s2%",
        "  %s1% -i /tmp/example.%s2% -o /tmp/converted",
        "  %s1% -i /tmp/filelist.txt",
        "  %s1% -i /tmp/ -o /tmp/converted --jpg-quality=95",
        "  %s1% -i /tmp/ -o /tmp/converted -c %s2% --jpg-quality=95",
        " ",
        "Options:",
        " ",
        "  -h, -?, --help            Display this help and exit",
        "  -i FILE, --input=FILE     Set input file/list/folder",
        "  -o PATH, --output=PATH    Set output folder",
        "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
        " ",
        "Advanced options:",
        " ",
        "  --width=NUM               Set output image width",
        "  --height=NUM              Set output image height",
        "  --filename-mask=STR       Define output filename format",
        "  --flip-horizontal         Flip output image horizontally",
        "  --flip-vertical           Flip output image vertically",
        "  --brightness=NUM          Set output image brightness, NUM = -100..100",
        "  --contrast=NUM            Set output image contrast, NUM = -100..100",
        "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
        "  --invert                  Invert output image",
        "  --greyscale               Greyscale output image",
        "  --profile=FILE            Set configuration file with required settings",
        "    ...                     Refer documentation for all available options",
        " ",
        "Other options:",
        " ",
        "  -q, --quiet               Don't print status messages to stdout",
        "  -d, --debug               Print debug information to stdout",
        "  -p, --pause               Pause at exit",
        "  -v, --version             Display version information and exit",
        "  --jobs=NUM                Convert NUM files at once, NUM = 1..64",
        "  --existing=STR            Existing outputs, STR = (overwrite | skip | rename)",
        "  --containers=STR          Look inside containers, STR = (all | mac | none)",
        "  --report=FILE             Write a JSON line per file to FILE (- for stdout)",
        "  --shard=K/N               Convert part K of N parts of the input, K = 0..N-1",
        " ",
        "Output formats (-c, in any letter case; jpeg, jpe and tif also):",
        " ",
    };
    std::vector<std::string> filled;
    for (size_t n = 0; n < lines.size(); ++n) {
        // Index 8 is the -c example line, the only one that names an output extension; every other
        // line gets the input extension.
        const std::string& value = n == 8 ? output : input;
        filled.push_back(FillPlaceholders(lines[n], programName, value));
    }
    // The formats in lines of at most 80 columns.
    std::string line = " ";
    for (const char* ext : OutputExtensions()) {
        // Wrapping when size + length + 2 exceeds 80 keeps lines to at most 79 columns. At 76
        // columns, "webp" (76 + 4 + 2 = 82) starts a new line.
        if (line.size() + std::strlen(ext) + 2 > 80) {
            filled.push_back(line);
            line = " ";
        }
        line += std::string(" ") + ext;
    }
    filled.push_back(line);
    filled.push_back(" ");
    filled.push_back("Every option and its values: man tessaro");
    return filled;
}

std::vector<std::string> BannerLines() {
    return {ProductTitle(), kCopyright, TESSARO_SITE_URL, " "};
}

std::string NearestOption(std::string_view name) {
    const std::string typed = LowerAscii(name);
    std::vector<std::string> known;
    // Candidates are every run option's long and short names and every setting option's name, all
    // in lower case.
    for (const RunOptionRow& row : kRunOptions) {
        known.push_back(LowerAscii(row.longName));
        if (row.shortName != nullptr) {
            known.push_back(LowerAscii(row.shortName));
        }
    }
    for (const SettingOption& option : SettingOptions()) {
        known.push_back(LowerAscii(option.name));
    }
    // Near enough to be meant: a third of the name's letters wrong at most, and never all of
    // a short one.
    const size_t letters = typed.size() - std::min<size_t>(typed.find_first_not_of('-'), 2);
    size_t best = std::max<size_t>(1, letters / 3) + 1;
    std::string nearest;
    for (const std::string& candidate : known) {
        const size_t distance = EditDistance(typed, candidate);
        // distance < letters refuses a suggestion that would change every letter: for "-x" (one
        // letter) only an exact match would do. The strict < keeps the first of equally near
        // candidates, so run options win over settings.
        if (distance < best && distance < letters) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::optional<ShardChoice> ParseShard(std::string_view text) {
    // The text must hold a slash, as "2/4" for part 2 of 4.
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    auto number = [](std::string_view digits) -> std::optional<uint32_t> {
        uint32_t value = 0;
        // from_chars accepts no sign and fails on values beyond uint32_t.
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Empty digits or trailing characters ("3x") fail.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        return value;
    };
    const std::optional<uint32_t> index = number(text.substr(0, slash));
    const std::optional<uint32_t> count = number(text.substr(slash + 1));
    // Parts are numbered from 0, so "4/4" and "0/0" are refused.
    if (!index || !count || *count == 0 || *index >= *count) {
        return std::nullopt;
    }
    return ShardChoice{*index, *count};
}

ScanResult ScanParameters(const Parameters& params, RunState& state, ConverterSettings& settings) {
    ScanResult result;
    bool anyOption = false;
    // The loop ends at the first error; later parameters, -p included, are never read.
    for (size_t i = 0; i < params.size() && result.error.empty(); ++i) {
        const std::string name = ParameterName(params, i);
        if (name.empty()) {
            // Blank parameters are skipped; any other plain word is an input and makes this a
            // command-line run.
            if (!TrimBlanks(params[i]).empty()) {
                result.inputs.push_back(TrimBlanks(params[i]));
                state.CommandLineMode = 1;
            }
            continue;
        }
        anyOption = true;
        // Any name not starting with "--" is a short form.
        const bool shortForm = name.rfind("--", 0) != 0;
        const std::string typed =
            shortForm ? TrimBlanks(params[i]) : TrimBlanks(params[i]).substr(0, name.size());
        // Setting options are looked up first, so a name found in both tables is taken as a
        // setting.
        if (const SettingOption* option = FindSettingOption(name)) {
            if (option->kind == OptionKind::Switch) {
                // A switch takes no value, as --invert.
                ApplySettingOption(settings, *option, {});
                continue;
            }
            const bool numeric =
                option->kind == OptionKind::Integer || option->kind == OptionKind::Float;
            std::optional<std::string> value = TakeValue(params, i, false, numeric, false);
            if (!value) {
                result.error = kIncorrectParameters;
                break;
            }
            const std::string optionName = LowerAscii(option->name);
            if (option->kind == OptionKind::Text) {
                *value = JoinQuotedValue(params, i, *value);
                if (IsColorOption(*option) && !IsColorText(*value)) {
                    result.error = "Invalid colour " + DisplayText(*value) + " for " + optionName +
                                   " (six hexadecimal digits RRGGBB, as ff0000 for red)";
                    break;
                }
            } else if (option->kind == OptionKind::Keyword) {
                *value = StripQuotes(*value);
                if (!IsKeyword(option->keywords, *value)) {
                    result.error = "Invalid value " + DisplayText(*value) + " for " + optionName +
                                   " (accepted: " + KeywordWords(option->keywords) + ")";
                    break;
                }
            }
            // Integer and Float values reach ApplySettingOption as typed; no range check is made
            // here.
            ApplySettingOption(settings, *option, *value);
            continue;
        }
        const RunOptionRow* row = FindRunOption(name);
        if (row == nullptr) {
            result.error = UnknownOptionMessage(typed);
            break;
        }
        std::string value;
        if (row->takesValue) {
            if (row->option == RunOption::Input) {
                // Marked even when the value then proves missing.
                state.CommandLineMode = 1;  // before the value is tested
            }
            const bool runValue = row->option == RunOption::Input ||
                                  row->option == RunOption::Output ||
                                  row->option == RunOption::Conversion;
            // Only --jobs lets a next parameter such as "-3" through; its own check then rejects
            // it.
            std::optional<std::string> taken =
                TakeValue(params, i, shortForm, row->option == RunOption::Jobs, runValue);
            // "--jobs=" and the like name their option: its own message says what it takes.
            const bool checkedByItsOwn =
                row->option == RunOption::Jobs || row->option == RunOption::Existing ||
                row->option == RunOption::Containers || row->option == RunOption::Shard;
            // "--jobs=" and the like go on with an empty value, so the option's own message is
            // shown instead of the generic one.
            if (!taken && !(checkedByItsOwn && TrimBlanks(params[i]).ends_with('='))) {
                result.error = kIncorrectParameters;
                break;
            }
            value = taken.value_or("");
        }
        switch (row->option) {
            case RunOption::Input:
                // Each -i adds an input; InputFolder keeps only the last one.
                state.InputFolder = JoinQuotedValue(params, i, value);
                result.inputs.push_back(state.InputFolder);
                break;
            case RunOption::Output:
                state.OutputFolder = JoinQuotedValue(params, i, value);
                break;
            case RunOption::Conversion:
                // Unlike the paths, the extension is never joined across parameters.
                state.OutputExt = StripQuotes(value);
                break;
            case RunOption::Profile: {
                const std::string path = JoinQuotedValue(params, i, value);
                if (!LoadProfile(path, settings)) {
                    // ProfileMessage looks at the path again to say why loading failed.
                    result.error = ProfileMessage(path);
                }
                break;
            }
            case RunOption::Debug:
                state.SpecialMode = "DEBUG";
                break;
            case RunOption::Quiet:
                result.quiet = true;
                break;
            case RunOption::Pause:
                result.pause = true;
                break;
            case RunOption::Jobs: {
                // How many files are converted at once: 1 (one after the other) up to
                // kMaxBatchWorkers.
                value = StripQuotes(value);
                int jobs = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), jobs);
                // The end test refuses trailing text such as "4x"; 0 and values above
                // kMaxBatchWorkers are out of range.
                if (error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
                    jobs > kMaxBatchWorkers) {
                    result.error = "Invalid jobs value: " + DisplayText(value) + " (allowed 1.." +
                                   std::to_string(kMaxBatchWorkers) + ")";
                    break;
                }
                state.BatchWorkers = jobs;
                break;
            }
            case RunOption::Existing: {
                const std::string word = LowerAscii(StripQuotes(value));
                // The error is set first and cleared on a match, so an unknown word keeps it;
                // "SKIP" matches after lower-casing.
                result.error = "Invalid existing value: " + DisplayText(value) +
                               " (accepted: overwrite, skip, rename)";
                for (const ExistingChoice& choice : kExistingChoices) {
                    if (word == choice.word) {
                        state.Existing = choice.policy;
                        result.error.clear();
                    }
                }
                break;
            }
            case RunOption::Containers: {
                const std::string word = LowerAscii(StripQuotes(value));
                result.error = "Invalid containers value: " + DisplayText(value) +
                               " (accepted: none, mac, all)";
                for (const ContainersWord& choice : kContainersWords) {
                    if (word == choice.word) {
                        state.Containers = choice.choice;
                        result.error.clear();
                    }
                }
                break;
            }
            case RunOption::Report:
                // A path of "-" is handled by RunCommandLine, which keeps standard output for the
                // records.
                result.reportPath = JoinQuotedValue(params, i, value);
                break;
            case RunOption::Shard:
                // Quotes are stripped before parsing, so a quoted 1/4 still gives part 1 of 4.
                if (const std::optional<ShardChoice> shard = ParseShard(StripQuotes(value))) {
                    result.shard = *shard;
                } else {
                    result.error = "Invalid shard value: " + DisplayText(value) +
                                   " (K/N, N parts numbered from 0: 0/4, 1/4, 2/4, 3/4)";
                }
                break;
        }
    }
    // Plain words are inputs of a run; alone, as a desktop passes files it opens with the
    // program, they make none.
    if (!anyOption) {
        // Example: two file names with no option are moved to ignored, and CommandLineMode goes
        // back to 0, so RunCommandLine opens the window.
        result.ignored = std::move(result.inputs);
        result.inputs.clear();
        state.CommandLineMode = 0;
    }
    return result;
}

CommandLineResult RunCommandLine(const std::string& programPath, const Parameters& params) {
    // No parameters at all open the window.
    if (params.empty()) {
        return {NextStep::StartWindow, kExitDone};
    }
    RunState& state = TheRunState();
    ConverterSettings& settings = TheSettings();
    // Run state and settings are reset before parsing, so only this command line and any profile
    // it loads shape the run.
    ResetRunState(state);
    state.BatchWorkers = 0;
    state.Existing = ExistingOutputs::Overwrite;
    state.Containers = ContainerChoice::All;
    ApplyDefaults(settings, true);
    TheLanguageTable();  // the built-in English texts; no language file is read

    // The actions of kFirstOnly are recognised only here, at the first parameter.
    const std::string first = ParameterName(params, 0);
    if (first == "-U") {
        return {NextStep::UninstallPrompt, kExitDone};
    }
    if (first == "-T") {
        return {NextStep::ScreenshotMode, kExitDone};
    }
    if (first == "-V" || first == "--VERSION") {
        PrintLine(VersionText(kVersionNumber));
        return {NextStep::Exit, kExitDone};
    }
    if (first == "-H" || first == "-?" || first == "--HELP") {
        for (const std::string& line : HelpLines(ProgramDisplayName(programPath))) {
            PrintLine(line);
        }
        return {NextStep::Exit, kExitDone};
    }

    const ScanResult scan = ScanParameters(params, state, settings);
    if (!scan.error.empty()) {
        // A -p seen before the error still pauses, since the scan stops at the error.
        PrintError(scan.error);
        if (scan.pause) {
            WaitForKey();
        }
        return {NextStep::Exit, kExitStopped};
    }
    // When no input marked a command-line run, the window starts instead.
    if (state.CommandLineMode == 0) {
        return {NextStep::StartWindow, kExitDone};
    }
    if (scan.reportPath == "-") {
        // Called before the banner is printed.
        KeepStandardOutputForRecords();
    }
    if (!scan.quiet) {
        for (const std::string& line : BannerLines()) {
            PrintLine(line);
        }
    }
    ConsoleRunOptions options;
    options.quiet = scan.quiet;
    options.inputs = scan.inputs;
    options.reportPath = scan.reportPath;
    options.shardIndex = scan.shard.index;
    options.shardCount = scan.shard.count;
    // The conversion's own exit code is passed back to the caller.
    const int exitCode = RunConsoleConversion(state, settings, options);
    if (scan.pause) {
        PrintLine("Press any key to exit.");
        WaitForKey();
    }
    return {NextStep::Exit, exitCode};
}

}  // namespace tessaro
