#include "entry/process_entry.h"

#include <QWidget>

#include "cli/command_line.h"
#include "cli/console.h"
#include "entry/instance_lock.h"
#include "ui/dialogs/standalone.h"
#include "ui/main/other_windows.h"
#include "ui/main/window_front_end.h"

namespace tessaro {

int RunProcessEntry(int argc, char** argv) {
    // The format tables are static data and the image libraries are set up by the parts that
    // use them, so the command line can run at once. A command-line run takes no
    // single-instance lock: it shares no files with a running window.
    const std::string programPath = argc > 0 ? argv[0] : "tessaro";
    const Parameters params(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineResult result = RunCommandLine(programPath, params);
    if (result.next == NextStep::Exit) {
        return result.exitCode;
    }

    // Every window mode runs behind the single-instance lock: a second window of this
    // version ends at once with exit code 0 and leaves the first alone.
    const InstanceLock lock(ProductTitle());
    if (!lock.Held()) {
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
    return RunWindowFrontEnd(argc, argv);
}

}  // namespace tessaro
