// The window front end: from the loaded configuration to the saved one.
#pragma once

#include <string>

namespace tessaro {

// What the window front end starts with.
enum class WindowStart { Normal, ScreenshotMode, UninstallPrompt };

// Loads the configuration and the language table, fills the image slots and loads the theme,
// builds and finishes the main window, runs the event loop and the exit steps. Returns the
// process exit code: 0, or 1 when no window can be shown (a message is printed then).
int RunWindowFrontEnd(int argc, char** argv, WindowStart start);

// The HTML user manual: "manual/index.html" beside the program when it is there (the build
// tree), else in the installed data folder "../share/tessaro/manual/".
std::string ManualPath(const std::string& programFolder);

}  // namespace tessaro
