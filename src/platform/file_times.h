// File modification times and the program's date values.
//
// A date value D (as stored in the settings) means the local wall-clock time D seconds after
// local 1970-01-01 00:00:00, so 0 is midnight at the start of 1970 wherever the user is. The
// file system works in Unix time (seconds since 1970-01-01 00:00:00 UTC); these functions
// convert between the two with the current time zone (TZ, else /etc/localtime).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tessaro {

// The Unix time at which local wall-clock time reads `date`. For a wall-clock time that a
// daylight-saving change skips or repeats, the C library's choice stands.
int64_t LocalDateToUnixTime(int64_t date);
// The date value of the local wall-clock time at Unix time `unixTime`.
int64_t UnixTimeToLocalDate(int64_t unixTime);
// The date value of the present moment.
int64_t CurrentLocalDate();
// The present local wall-clock time broken into its calendar fields.
std::tm LocalCalendarNow();

// Last-modification time of a file (links followed), whole seconds of Unix time; nothing when
// the path cannot be examined.
std::optional<int64_t> FileModificationTime(const std::string& path);
// Sets the last-modification time of a file (links followed) to whole seconds of Unix time and
// leaves its access time alone; false when the time could not be set.
bool SetFileModificationTime(const std::string& path, int64_t unixTime);

}  // namespace tessaro
