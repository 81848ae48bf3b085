#include "cli/command_line.h"

#include <charconv>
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
#define TESSARO_SITE_URL "https://tessaro.example.org/"
#endif

namespace tessaro {
namespace {

constexpr char kIncorrectParameters[] = "Incorrect number of parameters";
constexpr char kInvalidProfile[] = "Invalid profile file";
constexpr char kInvalidJobs[] = "Invalid jobs value";
constexpr char kInvalidExisting[] = "Invalid existing value";
constexpr char kInvalidContainers[] = "Invalid containers value";

// The values of "--containers".
struct ContainersWord {
    const char* word;
    ContainerChoice choice;
};
constexpr ContainersWord kContainersWords[] = {
    {"none", ContainerChoice::None}, {"mac", ContainerChoice::Mac}, {"all", ContainerChoice::All}};

// The values of "--existing".
struct ExistingChoice {
    const char* word;
    ExistingOutputs policy;
};
constexpr ExistingChoice kExistingChoices[] = {{"overwrite", ExistingOutputs::Overwrite},
                                               {"skip", ExistingOutputs::Skip},
                                               {"rename", ExistingOutputs::Rename}};
constexpr char kCopyright[] = "Copyright (c) 2024 Brunhalt";

std::string TrimBlanks(std::string_view text) { return std::string(TrimChars(text, " ")); }

std::string StripQuotes(std::string_view value) { return std::string(TrimChars(value, "\"")); }

enum class RunOption { Input, Output, Conversion };

}  // namespace

std::string ProgramDisplayName(const std::string& programPath) {
    // A name that only starts with a dot has no extension to drop.
    const std::string file = FileNameOf(programPath);
    const std::string name = file.rfind('.') == 0 ? file : StemOf(file);
    return name.empty() ? "tessaro" : name;
}

std::string ParameterName(const Parameters& params, size_t i) {
    if (i >= params.size()) {
        return {};
    }
    const std::string parameter = TrimBlanks(params[i]);
    if (parameter.empty() || parameter[0] != '-') {
        return {};
    }
    if (parameter.rfind("--", 0) == 0) {
        return UpperAscii(parameter.substr(0, parameter.find('=')));
    }
    return UpperAscii(parameter);
}

std::string ParameterValue(const Parameters& params, size_t i) {
    if (i >= params.size()) {
        return {};
    }
    std::string parameter = TrimBlanks(params[i]);
    if (parameter.rfind("--", 0) == 0) {
        const size_t equals = parameter.find('=', 2);
        if (equals != std::string::npos) {
            return parameter.substr(equals + 1);
        }
    }
    return parameter;
}

std::string JoinQuotedValue(const Parameters& params, size_t& i, std::string value) {
    if (!value.empty() && value.front() == '"' && (value.size() == 1 || value.back() != '"')) {
        while (i + 1 < params.size()) {
            ++i;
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
    };
    std::vector<std::string> filled;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& value = n == 8 ? output : input;
        filled.push_back(FillPlaceholders(lines[n], programName, value));
    }
    return filled;
}

std::vector<std::string> BannerLines() {
    return {ProductTitle(), kCopyright, TESSARO_SITE_URL, " "};
}

ScanResult ScanParameters(const Parameters& params, RunState& state, ConverterSettings& settings) {
    ScanResult result;
    for (size_t i = 0; i < params.size() && result.error.empty(); ++i) {
        const std::string name = ParameterName(params, i);
        if (name.empty()) {
            if (!TrimBlanks(params[i]).empty()) {
                result.ignored.push_back(params[i]);
            }
            continue;
        }
        std::optional<RunOption> runOption;
        if (name == "-I" || name == "--INPUT") {
            state.CommandLineMode = 1;
            runOption = RunOption::Input;
        } else if (name == "-O" || name == "--OUTPUT") {
            runOption = RunOption::Output;
        } else if (name == "-C" || name == "--CONVERSION") {
            runOption = RunOption::Conversion;
        }
        if (runOption) {
            // The short form takes the next parameter; the long form its own text after "=".
            if (name.rfind("--", 0) != 0) {
                ++i;
            }
            std::string value = ParameterValue(params, i);
            if (value.empty() || value[0] == '-') {
                result.error = kIncorrectParameters;
                break;
            }
            switch (*runOption) {
                case RunOption::Input:
                    state.InputFolder = JoinQuotedValue(params, i, value);
                    break;
                case RunOption::Output:
                    state.OutputFolder = JoinQuotedValue(params, i, value);
                    break;
                case RunOption::Conversion:
                    state.OutputExt = StripQuotes(value);
                    break;
            }
            continue;
        }
        if (const SettingOption* option = FindSettingOption(name)) {
            if (option->kind == OptionKind::Switch) {
                ApplySettingOption(settings, *option, {});
                continue;
            }
            std::string value = ParameterValue(params, i);
            if (value.empty() || value.rfind("--", 0) == 0) {
                result.error = kIncorrectParameters;
                break;
            }
            if (option->kind == OptionKind::Text) {
                value = JoinQuotedValue(params, i, value);
            }
            ApplySettingOption(settings, *option, value);
            continue;
        }
        if (name == "--PROFILE") {
            std::string value = ParameterValue(params, i);
            if (value.empty() || value.rfind("--", 0) == 0) {
                result.error = kIncorrectParameters;
                break;
            }
            if (!LoadProfile(JoinQuotedValue(params, i, value), settings)) {
                result.error = kInvalidProfile;
            }
        } else if (name == "-D" || name == "--DEBUG") {
            state.SpecialMode = "DEBUG";
        } else if (name == "-Q" || name == "--QUIET") {
            result.quiet = true;
        } else if (name == "-P" || name == "--PAUSE") {
            result.pause = true;
        } else if (name == "--JOBS") {
            // How many files are converted at once: a whole number from 1 (one after the
            // other) to kMaxBatchWorkers.
            const std::string value = StripQuotes(ParameterValue(params, i));
            int jobs = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
                jobs > kMaxBatchWorkers) {
                result.error = kInvalidJobs;
                break;
            }
            state.BatchWorkers = jobs;
        } else if (name == "--CONTAINERS") {
            // Which containers the input list opens: none (PICT files by name only), the Mac
            // wrappers and resource forks, or all kinds.
            const std::string value = LowerAscii(StripQuotes(ParameterValue(params, i)));
            result.error = kInvalidContainers;
            for (const ContainersWord& word : kContainersWords) {
                if (value == word.word) {
                    state.Containers = word.choice;
                    result.error.clear();
                }
            }
        } else if (name == "--EXISTING") {
            const std::string value = LowerAscii(StripQuotes(ParameterValue(params, i)));
            result.error = kInvalidExisting;
            for (const ExistingChoice& choice : kExistingChoices) {
                if (value == choice.word) {
                    state.Existing = choice.policy;
                    result.error.clear();
                }
            }
        } else {
            result.ignored.push_back(params[i]);
        }
    }
    return result;
}

CommandLineResult RunCommandLine(const std::string& programPath, const Parameters& params) {
    if (params.empty()) {
        return {NextStep::StartWindow, kExitDone};
    }
    RunState& state = TheRunState();
    ConverterSettings& settings = TheSettings();
    ResetRunState(state);
    state.BatchWorkers = 0;
    state.Existing = ExistingOutputs::Overwrite;
    ApplyDefaults(settings, true);
    TheLanguageTable();  // the built-in English texts; no language file is read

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
    for (const std::string& parameter : scan.ignored) {
        PrintWarning("ignored parameter: " + DisplayText(parameter));
    }
    if (!scan.error.empty()) {
        PrintError(scan.error);
        if (scan.pause) {
            WaitForKey();
        }
        return {NextStep::Exit, kExitStopped};
    }
    if (state.CommandLineMode == 0) {
        return {NextStep::StartWindow, kExitDone};
    }
    if (!scan.quiet) {
        for (const std::string& line : BannerLines()) {
            PrintLine(line);
        }
    }
    const int exitCode = RunConsoleConversion(scan.quiet);
    if (scan.pause) {
        PrintLine("Press any key to exit.");
        WaitForKey();
    }
    return {NextStep::Exit, exitCode};
}

}  // namespace tessaro
