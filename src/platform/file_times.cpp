#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace tessaro {

int64_t LocalDateToUnixTime(int64_t date) {
    // The date counts wall-clock seconds, which is what UTC broken-down time of the same
    // number reads; mktime then finds the instant the local clock shows that reading.
    const time_t wall = static_cast<time_t>(date);
    std::tm fields{};
    if (gmtime_r(&wall, &fields) == nullptr) {
        return date;
    }
    fields.tm_isdst = -1;
    fields.tm_wday = -1;  // mktime fills it on success; -1 is also a valid instant
    const time_t instant = mktime(&fields);
    return fields.tm_wday < 0 ? date : static_cast<int64_t>(instant);
}

int64_t UnixTimeToLocalDate(int64_t unixTime) {
    const time_t instant = static_cast<time_t>(unixTime);
    std::tm fields{};
    if (localtime_r(&instant, &fields) == nullptr) {
        return unixTime;
    }
    return static_cast<int64_t>(timegm(&fields));
}

int64_t CurrentLocalDate() { return UnixTimeToLocalDate(static_cast<int64_t>(std::time(nullptr))); }

std::tm LocalCalendarNow() {
    const time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    return fields;
}

std::optional<int64_t> FileModificationTime(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(info.st_mtim.tv_sec);
}

bool SetFileModificationTime(const std::string& path, int64_t unixTime) {
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;  // access time stays as it is
    times[1].tv_sec = static_cast<time_t>(unixTime);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace tessaro
