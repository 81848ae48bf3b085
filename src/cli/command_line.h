// The command line: parameter scanning, the first-parameter actions (version, help), the
// banner, and the hand-over to the console run.
#pragma once

#include <string>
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

// What the scan of the parameters found besides the settings and run fields.
struct ScanResult {
    std::string error;  // message (without "Error: ") of the first fault; "" when all is well
    bool quiet = false;
    bool pause = false;
    std::vector<std::string> ignored;  // parameters that named no option and were no value
};

// Reads every parameter into `state` (input, output, conversion, debug mode) and `settings`
// (setting options and profiles), in order, stopping at the first fault. Parameters that
// name no option are ignored and listed in `ignored`. "--existing=overwrite|skip|rename" sets
// state.Existing.
ScanResult ScanParameters(const Parameters& params, RunState& state, ConverterSettings& settings);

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
