/*
 * Tests the conversion between local wall-clock dates and Unix time under several TZ settings, and
 * setting a file's modification time. ScopedTimeZone sets TZ and calls tzset, then puts back the
 * earlier value or removes it. This way each case in the loop runs under its own zone, and later
 * code sees the zone as it was.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "test_support.h"

namespace tessaro {
namespace {

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            hadValue_ = true;
        }
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ, so the conversions see the new zone at once.
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadValue_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::string saved_;
    // Tells "no TZ at all" apart from a saved value, so the destructor unsets TZ instead of
    // setting it.
    bool hadValue_ = false;
};

TEST(FileTimes, DatesAreLocalWallClockSeconds) {
    // 2021-07-01 12:00:00 counted as wall-clock seconds since 1970-01-01 00:00:00.
    constexpr int64_t kSummerNoon = 1625140800;
    // Worked example: CET is UTC+1, so local midnight of 1970 is 23:00 UTC the day before, -3600.
    // In summer CEST is UTC+2, so local noon is kSummerNoon minus 7200.
    const struct {
        const char* zone;
        int64_t date;
        int64_t unixTime;
    } cases[] = {
        {"UTC0", 0, 0},
        {"EST5", 0, 5 * 3600},  // local midnight of 1970 is 05:00 UTC in New York winter time
        {"JST-9", 0, -9 * 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0, -3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kSummerNoon, kSummerNoon - 2 * 3600},
    };
    // Each case is checked in both directions, so the two conversions must be inverses for these
    // times.
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(LocalDateToUnixTime(c.date), c.unixTime) << c.zone;
        EXPECT_EQ(UnixTimeToLocalDate(c.unixTime), c.date) << c.zone;
    }
}

TEST(FileTimes, SetsModificationTimeAndKeepsAccessTime) {
    test::TempFolder folder;
    const std::string file = folder / "out.png";
    test::WriteFile(file, "x");
    // Access and modification times are first set to different values, so the later check shows
    // that only the modification time changed.
    timespec times[2] = {{1000000, 0}, {2000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    ASSERT_TRUE(SetFileModificationTime(file, 86400 * 365));
    EXPECT_EQ(FileModificationTime(file), 86400 * 365);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000);

    ASSERT_TRUE(SetFileModificationTime(file, -3600));  // before 1970 is a valid time too
    EXPECT_EQ(FileModificationTime(file), -3600);

    EXPECT_FALSE(SetFileModificationTime(folder / "missing", 0));
    EXPECT_FALSE(FileModificationTime(folder / "missing").has_value());
}

}  // namespace
}  // namespace tessaro
