// The command line: parameter scanning, the first-parameter actions (version, help), the
// banner, and the hand-over to the console run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/product.h"  // kVersionNumber, VersionText, ProductTitle
#include "app/run_state.h"
#include "app/settings.h"

namespace tessaro {

// The program's parameters, without the program's own name.
using Parameters = std::vector<std::string>;

// Option name of parameter i in upper case: "" when it does not begin with "-"; for "--" the
// part before the first "="; for a single "-" the whole parameter. Surrounding blanks are
// ignored; beyond the last parameter it is "".
std::string ParameterName(const Parameters& params, size_t i);
// Parameter i without surrounding blanks; for a "--" parameter holding "=", only the text
// after the first "=". Letter case is kept; beyond the last parameter it is "".
std::string ParameterValue(const Parameters& params, size_t i);

// A value that begins with a double quote but does not end with one is continued by the
// following parameters (each after one blank) up to and including the first that ends with a
// double quote; `i` is advanced past them. Leading and trailing double quotes are removed.
std::string JoinQuotedValue(const Parameters& params, size_t& i, std::string value);

// The program's file name without folder and extension, as the help shows it.
std::string ProgramDisplayName(const std::string& programPath);
// The help lines, with `programName` in the usage lines.
std::vector<std::string> HelpLines(const std::string& programName);
// The banner printed before a run: title, copyright, web site, a line of one blank.
std::vector<std::string> BannerLines();

// Which part of the input set a run takes: the items whose stable hash (ShardOf) is `index`
// of `count`; 0 of 1 takes everything.
struct ShardChoice {
    uint32_t index = 0;
    uint32_t count = 1;
};

// What the scan of the parameters found besides the settings and run fields.
struct ScanResult {
    std::string error;  // message (without "Error: ") of the first fault; "" when all is well
    bool quiet = false;
    bool pause = false;
    // Every input of the run in the order given: the values of "-i" and the plain words
    // (file names, as a shell expands a pattern into them).
    std::vector<std::string> inputs;
    // The plain words when they made no run (no option was given with them, as when a
    // desktop opens files with the program); the window may take them.
    std::vector<std::string> ignored;
    std::string reportPath;  // "--report": a file, "-" for standard output, "" for none
    ShardChoice shard;
};

// Reads every parameter into `state` (input, output, conversion, debug mode) and `settings`
// (setting options and profiles), in order, stopping at the first fault. An option that is
// not one of ours, a value word that its option does not know and a colour that is not six
// hexadecimal digits are faults whose message names what would be right. A long option takes
// its value after "=" or, where that cannot be mistaken for an option, as the next parameter
// ("--jpg-quality 80", "--brightness -5"). Plain words are inputs; with no option besides them
// they make no run. "--existing=overwrite|skip|rename" sets state.Existing, "--jobs=N"
// state.BatchWorkers.
ScanResult ScanParameters(const Parameters& params, RunState& state, ConverterSettings& settings);

// The known option nearest to `name` (as typed, "--widht") in lower case ("--width"), or ""
// when none is near enough to be meant.
std::string NearestOption(std::string_view name);

// Reads "K/N" (0 <= K < N, N at least 1); nullopt for anything else.
std::optional<ShardChoice> ParseShard(std::string_view text);

// What the process does after the command line has had its word.
enum class NextStep {
    Exit,             // the command line did everything; end with exitCode
    StartWindow,      // no parameters, or none naming an input and no fault
    UninstallPrompt,  // "-U" as the first parameter
    ScreenshotMode,   // "-T" as the first parameter
};

struct CommandLineResult {
    NextStep next = NextStep::StartWindow;
    // 0 when everything asked was done, 1 for a parameter or check fault or when nothing was
    // found to convert, 2 when files failed to convert.
    int exitCode = 0;
};

// The command line on the process-wide records. `programPath` is the name the program was
// started under (for the help's usage lines).
CommandLineResult RunCommandLine(const std::string& programPath, const Parameters& params);

// Exit codes of the command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitFilesFailed = 2;

}  // namespace tessaro
