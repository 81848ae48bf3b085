// The record of the current run, never stored, and the queue of files to convert.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// What happens to a file that an output would replace and that was there before the run.
enum class ExistingOutputs : int8_t {
    Overwrite,  // replace it
    Skip,       // leave it and do not convert the input
    Rename,     // keep it and write the output as "name (2).ext", "name (3).ext", ...
};

// The result of one input file of a run, kept for every file so that a front end can list
// the failed ones with their reasons.
struct FileOutcome {
    enum class Result : int8_t { Converted, Failed, Skipped };
    std::string input;   // the queued path
    std::string output;  // the path written (Converted) or left alone (Skipped); "" otherwise
    Result result = Result::Failed;
    std::string reason;    // why it failed or was skipped; "" after a converted file
    bool renamed = false;  // written under a " (n)" name because the plain one was taken
    // What the conversion found, for records of the run; 0 and "" where it did not get so far.
    int32_t width = 0;  // of the output picture, in pixels
    int32_t height = 0;
    double xDpi = 0;  // the output picture's resolution, in dots per inch
    double yDpi = 0;
    std::string notes;         // what the decoder drew otherwise than the picture asks
    int64_t milliseconds = 0;  // time spent converting the file
};

// Which containers an input list opens (pictures inside Mac wrappers, resource forks,
// archives, Office documents): none (PICT files by their names only), the Mac kinds, or all.
enum class ContainerChoice : int8_t { None = 0, Mac = 1, All = 2 };

// How the outputs of an inner item of a container are named (empty for a file of its own).
struct ItemNaming {
    std::string baseName;      // what %filename% shows: "Glider PRO-128-Title"
    std::string container;     // the outermost container file's stem: %container%
    std::string resourceId;    // %resid%: the resource's id, "" when the item is none
    std::string resourceName;  // %resname%: the resource's name, "" when it has none
};

struct RunState {
    std::string ConfigPath;     // full path of config.ini; set once at start-up
    std::string ProgramFolder;  // folder of the executable, with a trailing "/"
    std::string CurrentFile;
    std::string InputFolder;
    std::string CurrentSubfolder;
    // Names of the item CurrentFile refers to, when it is inside a container; set with it.
    ItemNaming CurrentItem;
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
    // Why the last file failed, in a few words for the user ("not a PICT picture", "disk
    // full"), with details after a colon where they help. "" after a converted file.
    std::string FailureReason;
    // What the last file's picture shows otherwise than it asks or what its decoder left out,
    // for the debug trace and the file's outcome ("" when nothing).
    std::string DecodeNotes;
    // The PICT data of the file being converted when it is written as vectors (an svg or pdf
    // output of a picture that draws lines, shapes or text); empty otherwise.
    std::vector<uint8_t> VectorPicture;
    // Set by the conversion of a file whose output was left alone (ExistingOutputs::Skip).
    bool OutputSkipped = false;
    // Set by the conversion of a file written under a " (n)" name.
    bool OutputRenamed = false;
    int32_t OutputWidth = 0;
    int32_t OutputHeight = 0;
    // Resolution of the last file's output picture in dots per inch; 0 when it has none.
    double OutputXDpi = 0;
    double OutputYDpi = 0;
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

    // The policy for outputs that replace files from before the run; kept by ResetRunState.
    ExistingOutputs Existing = ExistingOutputs::Overwrite;
    // One record per file taken from the queue in the last run, in the order taken.
    std::vector<FileOutcome> Outcomes;
    // Called with each record as it joins Outcomes, on the thread that commits it, in queue
    // order; a front end writes its record of the run as the run goes. May be empty.
    std::function<void(const FileOutcome&)> OutcomeRecorded;
    // Paths written in the current run, so that no output replaces another of the same run.
    std::unordered_set<std::string> RunOutputs;
    // Device and inode numbers of the run's inputs, so that no output replaces an input.
    std::set<std::pair<uint64_t, uint64_t>> RunInputs;
    // List entries that named nothing on disk in the last list import.
    std::vector<std::string> MissingListEntries;
    // Which containers the input list opens; kept by ResetRunState.
    ContainerChoice Containers = ContainerChoice::All;
    // What could not be read inside the containers added since the last reset ("Clip.zip: item
    // 3 (a.pict): ZIP bad CRC"), for the front end to report.
    std::vector<std::string> ContainerProblems;
};

// A random %rnd% value, 1..99999.
int32_t DrawRandomNumber();

// Starts a new run: sets ProgramFolder, empties the path fields and the queue, draws
// RandomNumber, sets FileCounter to 1, zeroes the format and mode fields and rebuilds the
// accepted input extensions. ConfigPath and SpecialMode are kept.
void ResetRunState(RunState& state);

}  // namespace tessaro
