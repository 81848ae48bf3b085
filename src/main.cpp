// The program: a command-line run in a small process; a window start becomes the window
// program.
#include "entry/command_entry.h"

int main(int argc, char** argv) { return tessaro::RunCommandEntry(argc, argv); }
