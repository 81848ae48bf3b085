// The window modes the command line starts on its own: the uninstall prompt ("-U") and the
// screenshot mode ("-T"). Each makes the Qt application object it needs.
#pragma once

#include <optional>
#include <string>

#include "ui/dialogs/screenshot.h"

namespace tessaro {

// Why no window can be shown, or nothing when one can: a window needs an X server that answers
// at DISPLAY, unless QT_QPA_PLATFORM names a platform (for example "offscreen"). Checked before
// Qt is started, which would otherwise abort the process when it finds no display.
std::optional<std::string> WindowUnavailableReason();

// Shows the uninstall prompt and returns when it is closed.
void RunUninstallPromptProcess(int argc, char** argv);

// Runs the screenshot mode (see RunScreenshotMode); the message for the user when nothing (or
// not everything) was written.
std::optional<std::string> RunScreenshotModeProcess(int argc, char** argv,
                                                    const std::string& folderParameter,
                                                    const StageMainWindow& stage);

}  // namespace tessaro
