#include "entry/process_entry.h"

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "entry/instance_lock.h"
#include "ui/dialogs/standalone.h"
#include "ui/main/open_requests.h"
#include "ui/main/other_windows.h"
#include "ui/main/window_front_end.h"

namespace tessaro {
namespace {

// How long a later start waits for the running window to take its files, or without files
// to come to the front.
constexpr int kHandOverMilliseconds = 10000;
constexpr int kRaiseMilliseconds = 2000;

// The parameters as absolute paths when every one names a file or folder on disk and none
// is an option: a file manager's "Open with". Empty otherwise.
std::vector<std::string> PathsToOpen(const Parameters& params) {
    std::vector<std::string> paths;
    for (const std::string& parameter : params) {
        std::error_code error;
        if (parameter.empty() || parameter[0] == '-' ||
            !std::filesystem::exists(parameter, error)) {
            return {};
        }
        paths.push_back(std::filesystem::absolute(parameter, error).lexically_normal().string());
    }
    return paths;
}

}  // namespace

int RunProcessEntry(int argc, char** argv) {
    // The format tables are static data and the image libraries are set up by the parts that
    // use them, so the command line can run at once. A command-line run takes no
    // single-instance lock: it shares no files with a running window.
    const std::string programPath = argc > 0 ? argv[0] : "tessaro";
    const Parameters params(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Files without options open in the window's list; anything else is the command line's.
    const std::vector<std::string> openPaths = PathsToOpen(params);
    const CommandLineResult result =
        openPaths.empty() ? RunCommandLine(programPath, params) : CommandLineResult{};
    if (result.next == NextStep::Exit) {
        return result.exitCode;
    }

    // Every window mode runs behind the single-instance lock: a second window of this
    // version hands its files (if any) to the first, which comes to the front, and ends at
    // once with exit code 0.
    const InstanceLock lock(ProductTitle());
    const std::string socketPath = OpenRequestSocketPath(InstanceLockPath(ProductTitle()));
    if (!lock.Held()) {
        if (result.next == NextStep::StartWindow &&
            !HandOverToRunningWindow(
                socketPath, openPaths,
                openPaths.empty() ? kRaiseMilliseconds : kHandOverMilliseconds) &&
            !openPaths.empty()) {
            PrintError("the running window did not take the files");
            return kExitStopped;
        }
        return kExitDone;
    }
    if (const std::optional<std::string> reason = WindowUnavailableReason()) {
        PrintError(*reason);
        return kExitStopped;
    }
    switch (result.next) {
        case NextStep::UninstallPrompt:
            RunUninstallPromptProcess(argc, argv);
            return kExitDone;
        case NextStep::ScreenshotMode:
            if (const std::optional<std::string> problem = RunScreenshotModeProcess(
                    argc, argv, ParameterValue(params, 1), StageMainWindowForScreenshot)) {
                PrintError(*problem);
                return kExitStopped;
            }
            return kExitDone;
        case NextStep::StartWindow:
        case NextStep::Exit:
            break;
    }
    return RunWindowFrontEnd(argc, argv, openPaths, socketPath);
}

}  // namespace tessaro
