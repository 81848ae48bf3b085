// The window program: the command line reads the parameters again (printing what it has to say
// about them), then the window, the uninstall prompt or the screenshot mode runs.
#include "entry/process_entry.h"

int main(int argc, char** argv) { return tessaro::RunProcessEntry(argc, argv); }
