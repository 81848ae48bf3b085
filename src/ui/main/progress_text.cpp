/*
 * Computes the progress dialog's texts and numbers: a remaining-time clock, a path cut down to a
 * character budget counted in UTF-8 code points, that budget from a measured sample width, and a
 * time estimate from the run so far. The functions share no state. PathCharacterBudget yields a
 * budget in the units ShortenPath counts, and -1 from RemainingMilliseconds, given to
 * FormatRemainingTime, shows as "00:00:00".
 */
#include "ui/main/progress_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tessaro {
namespace {

constexpr int kPathLineWidth = 280;
constexpr int kSampleCharacters = 9;
constexpr int kFallbackCharacterWidth = 7;

std::string TwoDigits(int64_t value) {
    char buffer[24];
    // %02lld pads to at least two digits but never cuts, so 100 hours prints as "100"; 24 bytes
    // hold any 64-bit value with its sign.
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(value));
    return buffer;
}

// Byte offsets where each UTF-8 code point of `text` starts.
std::vector<size_t> CodePointStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the bit pattern 10xxxxxx; every other byte begins a code point,
        // so the number of starts is the code-point count.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

}  // namespace

std::string FormatRemainingTime(int64_t milliseconds) {
    if (milliseconds < 1000) {
        return "00:00:00";
    }
    const int64_t s = milliseconds / 1000;
    const std::string clock =
        TwoDigits((s / 3600) % 24) + ":" + TwoDigits((s / 60) % 60) + ":" + TwoDigits(s % 60);
    // From one day on, the hours wrap at 24 under the day count: 90061 s gives "1d:01:01:01".
    if (s >= 86400) {
        return std::to_string(s / 86400) + "d:" + clock;
    }
    // Below one day the hours need no wrapping, so this is the same text as clock.
    return TwoDigits(s / 3600) + ":" + TwoDigits((s / 60) % 60) + ":" + TwoDigits(s % 60);
}

std::string ShortenPath(const std::string& text, int budget) {
    const std::vector<size_t> starts = CodePointStarts(text);
    const size_t length = starts.size();
    if (budget < 0 || length <= static_cast<size_t>(budget)) {
        return text;
    }
    // Budget 10 on a 20-character path: half is 3, so 3 characters, "..." and 3 more remain, 9 in
    // all. Budgets below 5 give half 0 and just "...".
    const size_t half = budget >= 3 ? static_cast<size_t>((budget - 3) / 2) : 0;
    const std::string head = text.substr(0, half < length ? starts[half] : text.size());
    const std::string tail = half == 0 ? std::string() : text.substr(starts[length - half]);
    return head + "..." + tail;
}

int PathCharacterBudget(int sampleWidth) {
    // A sample 63 pixels wide averages 7 per character, giving 280 / 7 = 40 characters.
    int average = sampleWidth / kSampleCharacters;
    if (average <= 0) {
        average = kFallbackCharacterWidth;
    }
    return kPathLineWidth / average;
}

int64_t RemainingMilliseconds(int64_t elapsed, int count, int done) {
    if (done <= 0) {
        return -1;
    }
    // 30 s for 3 of 10 files: 30000 * 7 / 3 = 70000 ms. When done reaches or passes count, the
    // estimate is 0.
    return elapsed * std::max(count - done, 0) / done;
}

}  // namespace tessaro
