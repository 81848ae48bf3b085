// The record of a command-line run that "--report" asks for: one JSON object per line for
// every item the run took, in queue order, written as each item is committed so that a run
// that is killed leaves a valid record of what it finished.
//
// A line holds, in this order:
//   "input"          the input file's path
//   "item"           the picture's place inside a container input; null for a plain file
//   "output"         the path written (converted) or left alone (skipped); null otherwise
//   "status"         "converted", "failed" or "skipped"
//   "reason"         why it failed or was skipped; null after a converted item
//   "width", "height"  the output picture's size in pixels; null unless converted
//   "resolution"     [x, y] in dots per inch; null unless converted or when it has none
//   "notes"          what the decoder drew otherwise than the picture asks (strings)
//   "input_sha256", "input_bytes"    of the input file; null when it cannot be read
//   "output_sha256", "output_bytes"  of the output; null unless converted
//   "milliseconds"   time spent converting the item
// Paths are the bytes of the name; bytes that are not UTF-8 appear as U+FFFD.
#pragma once

#include <optional>
#include <string>

#include "app/run_state.h"
#include "platform/fd.h"

namespace tessaro {

struct RunReport {
    std::string path;        // as given; "-" for standard output
    Fd file;                 // the report file; not valid for standard output
    int64_t length = 0;      // bytes of the whole records written so far
    std::string writeError;  // why the last record could not be written; "" while all is well
};

// Starts a report: `path` is created anew (an earlier file of that name is replaced), "-"
// writes to standard output. Empty, with `why` set, when the file cannot be made.
std::optional<RunReport> OpenRunReport(const std::string& path, std::string* why);

// The record of one item as one line of JSON (without the line break). Reads the input and
// the output for their digests.
std::string ReportRecord(const FileOutcome& outcome);

// Appends the record of `outcome` as one write of a whole line. A record that cannot be
// written whole is cut off again, so the file never ends in part of a line; the error is kept
// in writeError and later records are not written. Returns false once writing has failed.
bool WriteReportRecord(RunReport& report, const FileOutcome& outcome);

// A JSON string literal of `text`: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace tessaro
