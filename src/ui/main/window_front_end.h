// The window front end: from the loaded configuration to the saved one.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessaro {

struct MainWindow;

// The start-up of every window mode, in a running application: builds the configuration
// path, loads the configuration and the language table, fills the image slots, loads the
// theme and builds the main window (hidden, not finished) on the process-wide records.
std::unique_ptr<MainWindow> BuildLoadedMainWindow();

// Creates the application object, builds and finishes the main window, runs the event loop
// and the exit steps. The window lists `openPaths` as if they had been dropped on it and,
// unless `socketPath` is empty, takes the paths later starts hand to it there. Returns the
// process exit code: 0, or 1 when no window can be shown (a message is printed then).
int RunWindowFrontEnd(int argc, char** argv, const std::vector<std::string>& openPaths = {},
                      const std::string& socketPath = {});

// The HTML user manual: "manual/index.html" beside the program when it is there (the build
// tree), else in the installed data folder "../share/tessaro/manual/".
std::string ManualPath(const std::string& programFolder);

}  // namespace tessaro
