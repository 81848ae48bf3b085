// The console of a command-line run: standard output for status, report and help lines,
// standard error for error and warning lines and the list of failed files, and a key press for the
// pause.
#pragma once

#include <string>

namespace tessaro {

// Sends every later PrintLine line to standard error, so that standard output carries only
// the run's record ("--report=-").
void KeepStandardOutputForRecords();
// Prints one line on standard output (see KeepStandardOutputForRecords) and flushes it.
void PrintLine(const std::string& text);
// Prints one line on standard error and flushes it (after flushing standard output).
void PrintErrorLine(const std::string& text);
// Prints "Error: " + message as one line on standard error and flushes it.
void PrintError(const std::string& message);
// Prints "Warning: " + message as one line on standard error and flushes it.
void PrintWarning(const std::string& message);
// Waits for a key that produces a character when standard input is a terminal (the key is
// read without echo and discarded); returns at once otherwise, so scripts never hang.
void WaitForKey();

}  // namespace tessaro
