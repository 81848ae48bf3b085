#include "cli/process_entry.h"

#include "cli/command_line.h"
#include "cli/console.h"
#include "ui/dialogs/standalone.h"

namespace tessaro {

int RunProcessEntry(int argc, char** argv) {
    // The format tables are static data, and the image libraries are set up by the parts
    // that use them, so the command line can run at once. A command-line run takes no
    // single-instance lock: it shares no files with a running window.
    const std::string programPath = argc > 0 ? argv[0] : "tessaro";
    const Parameters params(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineResult result = RunCommandLine(programPath, params);
    switch (result.next) {
        case NextStep::Exit:
            return result.exitCode;
        case NextStep::StartWindow:
            // This build has no window yet: a start that would open it shows how to use
            // the command line instead.
            for (const std::string& line : HelpLines(ProgramDisplayName(programPath))) {
                PrintLine(line);
            }
            return params.empty() ? kExitDone : kExitStopped;
        case NextStep::UninstallPrompt:
        case NextStep::ScreenshotMode:
            break;
    }
    if (const std::optional<std::string> reason = WindowUnavailableReason()) {
        PrintError(*reason);
        return kExitStopped;
    }
    if (result.next == NextStep::UninstallPrompt) {
        RunUninstallPromptProcess(argc, argv);
        return kExitDone;
    }
    // The main window that screenshot mode photographs is not part of this build yet.
    const std::optional<std::string> problem =
        RunScreenshotModeProcess(argc, argv, ParameterValue(params, 1), StageMainWindow());
    if (problem) {
        PrintError(*problem);
        return kExitStopped;
    }
    return kExitDone;
}

}  // namespace tessaro
