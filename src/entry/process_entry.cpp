#include "entry/process_entry.h"

#include "cli/command_line.h"
#include "entry/instance_lock.h"
#include "ui/main/window_front_end.h"

namespace tessaro {
namespace {

// The window front end behind the single-instance lock: a second window of this version ends
// at once with exit code 0 and leaves the first alone.
int StartWindow(int argc, char** argv, WindowStart start) {
    const InstanceLock lock(ProductTitle());
    if (!lock.Held()) {
        return 0;
    }
    return RunWindowFrontEnd(argc, argv, start);
}

}  // namespace

int RunProcessEntry(int argc, char** argv) {
    // The format tables are static data and the image libraries are set up by the parts that
    // use them, so the command line can run at once. A command-line run takes no
    // single-instance lock: it shares no files with a running window.
    const std::string programPath = argc > 0 ? argv[0] : "tessaro";
    const Parameters params(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineResult result = RunCommandLine(programPath, params);
    switch (result.next) {
        case NextStep::Exit:
            return result.exitCode;
        case NextStep::StartWindow:
            return StartWindow(argc, argv, WindowStart::Normal);
        case NextStep::UninstallPrompt:
            return StartWindow(argc, argv, WindowStart::UninstallPrompt);
        case NextStep::ScreenshotMode:
            return StartWindow(argc, argv, WindowStart::ScreenshotMode);
    }
    return 0;
}

}  // namespace tessaro
