#include "cli/process_entry.h"

#include "cli/command_line.h"
#include "cli/console.h"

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
            PrintError("This build has no window; \"" + params.front() + "\" needs it");
            return kExitStopped;
    }
    return kExitDone;
}

}  // namespace tessaro
