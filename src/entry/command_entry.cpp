#include "entry/command_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/run_state.h"
#include "app/settings.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "entry/thumbnail.h"
#include "persist/language.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

// Whether the parameters ask for the window: none at all, the uninstall prompt, the screenshot
// mode, or parameters without a fault that name no input. Reads them into records of its own,
// so that nothing is printed or changed: the program that then runs reads them again.
bool AsksForWindow(const Parameters& params) {
    if (params.empty()) {
        return true;
    }
    const std::string first = ParameterName(params, 0);
    if (first == "-U" || first == "-T") {
        return true;
    }
    TheLanguageTable();  // the texts of the messages a scan may compose
    RunState state;
    ConverterSettings settings;
    ApplyDefaults(settings, true);
    const ScanResult scan = ScanParameters(params, state, settings);
    return scan.error.empty() && state.CommandLineMode == 0;
}

int StartWindowProgram(char** argv) {
    const std::string path = WindowProgramPath();
    execv(path.c_str(), argv);
    PrintError("the window program " + path + " cannot be started (" + std::strerror(errno) + ")");
    return kExitStopped;
}

}  // namespace

std::string WindowProgramPath() { return ProgramFolder() + "tessaro-window"; }

int RunCommandEntry(int argc, char** argv) {
    const std::string programPath = argc > 0 ? argv[0] : "tessaro";
    const Parameters params(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (argc > 1) {
        if (const std::optional<int> size = ThumbnailSizeParameter(argv[1])) {
            if (argc != 4) {
                PrintError("usage: tessaro --thumbnail=SIZE INPUT OUTPUT.png");
                return kExitStopped;
            }
            return WriteThumbnail(*size, argv[2], argv[3]);
        }
    }
    if (argc > 0 && AsksForWindow(params)) {
        return StartWindowProgram(argv);
    }
    const CommandLineResult result = RunCommandLine(programPath, params);
    if (result.next == NextStep::Exit || argc == 0) {
        return result.exitCode;
    }
    return StartWindowProgram(argv);
}

}  // namespace tessaro
