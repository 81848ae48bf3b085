// The texts of the conversion progress dialog that are computed, not looked up.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro {

// Milliseconds as "hh:mm:ss" (two digits at least each); below one second "00:00:00"; from
// 24 hours on the days come first: "1d:01:01:01".
std::string FormatRemainingTime(int64_t milliseconds);

// `text` whole when it has at most `budget` characters (UTF-8 code points); otherwise its
// first (budget - 3) / 2 characters, "..." and its last (budget - 3) / 2 characters.
std::string ShortenPath(const std::string& text, int budget);

// The path line's character budget: 280 pixels over the average character width, which is
// the width of "abc123:\-" over 9 (7 when it cannot be measured, that is when it is 0).
int PathCharacterBudget(int sampleWidth);

// Estimated time still to come when `done` of `count` files took `elapsed` milliseconds of
// running (pauses left out): the run's own time per file so far, however short, times the
// files still to come. -1 (unknown) before the first file is done.
int64_t RemainingMilliseconds(int64_t elapsed, int count, int done);

}  // namespace tessaro
