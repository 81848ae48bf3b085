// The update check without its messages: fetching the version text from the maker's server,
// reading it, and the schedule of the automatic check.
//
// The fetch is an ordinary HTTP(S) GET through Qt Network: it follows the URL's scheme (an
// https address is fetched over TLS) and never blocks the thread that starts it; the answer
// arrives later through a callback on that thread's event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The fetch gives up when no data has arrived for this long.
inline constexpr std::chrono::milliseconds kUpdateIdleLimit{10000};
// At most this many bytes of the reply body are read; the rest is never looked at.
inline constexpr std::size_t kUpdateReadLimit = 2048;

// The version text of a reply body: the body up to its first zero byte and its first empty
// line (CR LF CR LF), read as Latin-1, without spaces at either end, cut to its first three
// characters. " 240 " gives "240", "2410" gives "241".
std::string VersionTextFromBody(std::string_view body);

// The number formed by the leading decimal digits of `text`; 0 when it begins with none
// ("24x" gives 24). At most nine digits are read, so the result never overflows.
int VersionNumberOf(std::string_view text);

enum class UpdateOutcome {
    ConnectionProblem,  // nothing usable came back (number 0)
    NoUpdate,           // the server's version is at most this program's
    NewVersion,         // the server offers a newer version
};

// The outcome of a check that fetched `versionText`, for a program whose version number is
// `ownVersion` (240 for 2.4).
UpdateOutcome ClassifyVersionText(std::string_view versionText, int ownVersion);

// Receives the version text ("" for any failure).
using VersionTextCallback = std::function<void(const std::string& versionText)>;

// Starts a GET of `url` (http or https only) with `userAgent` as its user agent and returns at
// once. Call it on the main thread. `done` is called at most once (exactly once unless the
// program ends first), later, from the main thread's event loop: with
// VersionTextFromBody of the first kUpdateReadLimit bytes of the body, or with "" when the
// URL is empty or not an http(s) address, the server cannot be reached, the reply is an HTTP
// error, or no data has arrived for `idleLimit`. Needs a running Qt application object.
void FetchVersionText(const std::string& url, const std::string& userAgent,
                      VersionTextCallback done,
                      std::chrono::milliseconds idleLimit = kUpdateIdleLimit);

// The automatic check's interval in days for the setting "Update Range": 0 every day (1),
// 1 every week (7), 3 every 3 months (90), 4 every 6 months (180), 5 never (nothing), 2 and
// any other value every month (30).
std::optional<int> UpdateIntervalDays(int32_t updateRange);

// True when the automatic check is due: the range is not "never" and `updateDate` (the last
// automatic check) plus the interval lies before `now`. Both dates are local date values
// (seconds since local 1970-01-01 00:00:00).
bool ScheduledCheckDue(int32_t updateRange, int64_t updateDate, int64_t now);

}  // namespace tessaro
