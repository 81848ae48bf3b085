// The process entry: start-up, the command line's first word, and the end of the process.
#pragma once

namespace tessaro {

// Runs the program with the process's arguments and returns its exit code.
int RunProcessEntry(int argc, char** argv);

}  // namespace tessaro
