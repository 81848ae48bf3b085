/*
 * Checks whether a window can be shown and starts the two stand-alone window modes. Each process
 * function builds its own QApplication for the length of the call, so WindowUnavailableReason has
 * to be asked before either of them, while Qt is not yet running.
 */
#include "ui/dialogs/standalone.h"

#include <xcb/xcb.h>
#include <QApplication>

#include <cstdlib>

#include "ui/dialogs/uninstall_prompt.h"

namespace tessaro {
namespace {

// An unset variable and one set to an empty value both give "".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// True when an X server answers at DISPLAY (with the user's X authority).
bool XDisplayAnswers() {
    // With no display name, xcb_connect reads DISPLAY itself. It hands back a connection object
    // even when it fails, so the error is read from that object and the object is always
    // disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

std::optional<std::string> WindowUnavailableReason() {
    // Any non-empty value, even one naming the X platform, skips both display checks.
    if (!Environment("QT_QPA_PLATFORM").empty()) {
        return std::nullopt;
    }
    const std::string display = Environment("DISPLAY");
    if (display.empty()) {
        return std::string(
            "No display to show a window on (DISPLAY is not set; run under an X server or "
            "xvfb-run)");
    }
    // For example, DISPLAY=":9" with no server listening gives "Cannot connect to the display :9".
    if (!XDisplayAnswers()) {
        return "Cannot connect to the display " + display;
    }
    return std::nullopt;
}

void RunUninstallPromptProcess(int argc, char** argv) {
    // QApplication keeps a reference to argc; the parameter lives until this function returns,
    // which outlasts the application.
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
