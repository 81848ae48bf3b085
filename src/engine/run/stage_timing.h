// Where the time of a conversion goes, for the benchmark.
//
// Every conversion adds the wall time of its stages to process-wide totals. A build configured
// with -DTESSARO_STAGE_TIMING=ON prints the totals to standard error when the process ends;
// other builds keep them to themselves.
#pragma once

#include <array>
#include <chrono>
#include <string>

namespace tessaro {

// The stages of a conversion in order, then parts of a stage (timed within it, not added to the
// total again): the PNG writer's row filtering and its compression, both within Save.
enum class Stage { NativeDecode, Decode, Steps, Depth, Save, PngRows, PngDeflate, Count };

// Measures consecutive stages of one conversion: each Lap charges the time since the previous
// lap (or construction) to a stage.
class StageTimer {
  public:
    StageTimer() : last_(std::chrono::steady_clock::now()) {}
    void Lap(Stage stage);

  private:
    std::chrono::steady_clock::time_point last_;
};

// Counts one converted file (successful or not) in the totals.
void CountTimedFile();

// The totals as a table: stage, total milliseconds, milliseconds per file, share.
std::string StageTimingReport();

}  // namespace tessaro
