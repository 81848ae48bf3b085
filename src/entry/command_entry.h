// The entry of the `tessaro` program: a command-line run is done here, in a process that maps
// neither Qt Widgets nor Qt Network nor the theme packs; every other start becomes the window
// program (`tessaro-window`, beside this one) in the same process.
#pragma once

#include <string>

namespace tessaro {

// Runs the command line of the process's arguments and returns its exit code; a start that
// asks for the window replaces the process by the window program with the same arguments (the
// same process id, so the window's single-instance lock and signals behave as before). Returns
// 1 with a message on standard error when that program cannot be started.
int RunCommandEntry(int argc, char** argv);

// The window program's path: "tessaro-window" in this program's folder.
std::string WindowProgramPath();

}  // namespace tessaro
