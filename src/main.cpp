// Process entry: the command line has the first word.
#include "entry/process_entry.h"

int main(int argc, char** argv) { return tessaro::RunProcessEntry(argc, argv); }
