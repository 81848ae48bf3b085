/*
 * Collects per-stage conversion time in process-wide atomic totals: StageTimer::Lap charges the
 * time since the last lap to a stage, CountTimedFile counts files, and StageTimingReport prints
 * the totals as a table.
 */
#include "engine/run/stage_timing.h"

#include <atomic>
#include <cstdio>
#include <sstream>

namespace tessaro {
namespace {

constexpr int kStageCount = static_cast<int>(Stage::Count);
// Indexed by Stage, so the names must stay in the order of the enum.
constexpr const char* kStageNames[kStageCount] = {
    "native decode",
    "external decode (converter or fallback) and Targa load",
    "image steps",
    "depth conversion",
    "save",
    "save: PNG rows and filters",
    "save: PNG deflate"};
// Stages from this one on are parts of an earlier stage.
constexpr int kFirstPart = static_cast<int>(Stage::PngRows);

// Atomics, so conversions on several threads can add to the totals without a lock.
std::array<std::atomic<long long>, kStageCount> gNanoseconds{};
std::atomic<long long> gFiles{0};

#ifdef TESSARO_STAGE_TIMING
struct ReportAtExit {
    // Runs during static destruction at process exit; prints only when a file was counted.
    ~ReportAtExit() {
        if (gFiles.load() > 0) {
            std::fputs(StageTimingReport().c_str(), stderr);
        }
    }
} gReportAtExit;
#endif

}  // namespace

void StageTimer::Lap(Stage stage) {
    const auto now = std::chrono::steady_clock::now();
    gNanoseconds[static_cast<int>(stage)] +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    last_ = now;
}

void CountTimedFile() { ++gFiles; }

std::string StageTimingReport() {
    long long total = 0;
    // Parts are left out of the total so they are not counted twice; with Save at 40 of a 100 ms
    // total, PNG deflate at 25 ms shows 25 %.
    for (int i = 0; i < kFirstPart; ++i) {
        total += gNanoseconds[i].load();
    }
    const long long files = gFiles.load();
    std::ostringstream out;
    out << "| stage | total ms | ms per file | share |\n|---|---:|---:|---:|\n";
    out.setf(std::ios::fixed);
    out.precision(1);
    for (int i = 0; i < kStageCount; ++i) {
        const double ms = static_cast<double>(gNanoseconds[i].load()) / 1e6;
        out << "| " << kStageNames[i] << " | " << ms << " | "
            << (files > 0 ? ms / static_cast<double>(files) : 0.0) << " | "
            << (total > 0 ? 100.0 * static_cast<double>(gNanoseconds[i].load()) /
                                static_cast<double>(total)
                          : 0.0)
            << " % |\n";
    }
    out << "| files | " << files << " | | |\n";
    return out.str();
}

}  // namespace tessaro
