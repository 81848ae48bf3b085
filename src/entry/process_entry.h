// The process entry: the command line has the first word; a start without one that names an
// input opens the window.
#pragma once

namespace tessaro {

// Runs the program with the process's arguments and returns its exit code.
int RunProcessEntry(int argc, char** argv);

}  // namespace tessaro
