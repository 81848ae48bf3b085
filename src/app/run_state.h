// The record of the current run, never stored, and the queue of files to convert.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/process.h"

namespace tessaro {

// Input files waiting for conversion: full path to the folder it sits in relative to the
// scanned input root ("" or ending in "/"). A path is held at most once; iteration follows
// the order of addition, which is the order %n% numbers the outputs in.
class ConversionQueue {
  public:
    struct Entry {
        std::string path;
        std::string subfolder;
    };

    // Adds a path; false when it is already queued.
    bool Add(const std::string& path, const std::string& subfolder);
    bool Contains(const std::string& path) const { return index_.count(path) != 0; }
    // Removes a path; false when it was not queued.
    bool Remove(const std::string& path);
    void Clear();
    size_t Count() const { return entries_.size(); }
    const std::vector<Entry>& Entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

struct RunState {
    std::string ConfigPath;     // full path of config.ini; set once at start-up
    std::string ProgramFolder;  // folder of the executable, with a trailing "/"
    std::string CurrentFile;
    std::string InputFolder;
    std::string CurrentSubfolder;
    std::string OutputPath;
    std::string TempPath;
    std::string OutputFolder;
    int32_t RandomNumber = 0;  // %rnd%: 1..99999
    int32_t FileCounter = 0;   // %n%
    int32_t SourceBpp = 0;
    int32_t FormatId = 0;
    std::string OutputExt;
    int32_t OutputBpp = 0;
    int32_t SaveFlags = 0;
    int8_t AutoBpp = 0;
    int32_t PendingRebuild = 0;
    int8_t CommandLineMode = 0;
    std::string SpecialMode;  // "", "T" or "DEBUG"
    // Why the last file failed, for the debug trace and tests: a decoder's exit code or
    // time-out, a library's message, an exception's text. "" after a converted file.
    std::string FailureReason;
    int32_t OutputWidth = 0;
    int32_t OutputHeight = 0;
    int8_t PreferencesStartPage = 0;

    ConversionQueue Queue;
    std::vector<std::string> AcceptedExtensions;  // lower case, without the dot
    // Private folder (trailing "/") for the intermediate files of this run; "" lets each
    // conversion make its own.
    std::string ScratchFolder;
    // How long each external decoder may run on one file; kept by ResetRunState.
    std::chrono::milliseconds ExternalTimeLimit = kExternalProgramTimeLimit;
    // How many files a conversion run converts at once; 0 for one per core. Set by the
    // command line's --jobs, kept by ResetRunState.
    int32_t BatchWorkers = 0;
};

// A random %rnd% value, 1..99999.
int32_t DrawRandomNumber();

// Starts a new run: sets ProgramFolder, empties the path fields and the queue, draws
// RandomNumber, sets FileCounter to 1, zeroes the format and mode fields and rebuilds the
// accepted input extensions. ConfigPath and SpecialMode are kept.
void ResetRunState(RunState& state);

}  // namespace tessaro
