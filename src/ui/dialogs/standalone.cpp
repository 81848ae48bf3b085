#include "ui/dialogs/standalone.h"

#include <QApplication>
#include <cstdlib>

#include "ui/dialogs/uninstall_prompt.h"

namespace tessaro {
namespace {

bool EnvironmentNames(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> WindowUnavailableReason() {
    if (EnvironmentNames("QT_QPA_PLATFORM") || EnvironmentNames("DISPLAY") ||
        EnvironmentNames("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return std::string(
        "No display to show a window on (DISPLAY is not set; run under an X server or "
        "xvfb-run)");
}

void RunUninstallPromptProcess(int argc, char** argv) {
    QApplication application(argc, argv);
    RunUninstallPrompt();
}

std::optional<std::string> RunScreenshotModeProcess(int argc, char** argv,
                                                    const std::string& folderParameter,
                                                    const StageMainWindow& stage) {
    QApplication application(argc, argv);
    return RunScreenshotMode(folderParameter, stage);
}

}  // namespace tessaro
