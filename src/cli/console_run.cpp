#include "cli/console_run.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "app/codes.h"
#include "app/formats.h"
#include "app/globals.h"
#include "app/text.h"
#include "app/value_checks.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/run_report.h"
#include "draw/canvas.h"
#include "engine/run/batch.h"
#include "engine/run/input_list.h"
#include "engine/run/pipeline.h"
#include "engine/run/run_setup.h"
#include "engine/steps/steps.h"
#include "persist/language.h"
#include "platform/paths.h"
#include "platform/scratch.h"

namespace tessaro {
namespace {

// A report line of an output format's own settings, after its depth line.
struct ReportLine {
    const char* label;
    const char* field;
    KeywordSet keywords;  // None: printed as a number
    const char* check;    // the option whose value check runs once all lines are printed
};

struct FormatReport {
    const char* ext;
    std::span<const ReportLine> lines;
};

constexpr KeywordSet kNumber = KeywordSet::None;

// clang-format off
const ReportLine kBmpReport[] = {
    {"BMP Compression: ", "BmpCompression", KeywordSet::Compression, nullptr},
    {"BMP Color Table: ", "BmpColorTable", KeywordSet::ColorTable, nullptr}};
const ReportLine kExrReport[] = {
    {"EXR Compression: ", "ExrCompression", KeywordSet::Compression, nullptr}};
const ReportLine kJpgReport[] = {
    {"JPG Quality: ", "JpgQuality", kNumber, "--JPG-QUALITY"},
    {"JPG Chroma Subsampling: ", "JpgChroma", KeywordSet::Chroma, nullptr},
    {"JPG Save As: ", "JpgSaveAs", KeywordSet::JpegType, nullptr}};
const ReportLine kPngReport[] = {
    {"PNG Compression: ", "PngCompression", KeywordSet::Compression, nullptr},
    {"PNG Interlaced: ", "PngInterlaced", kNumber, nullptr}};
const ReportLine kTgaReport[] = {
    {"TGA Compression: ", "TgaCompression", KeywordSet::Compression, nullptr}};
const ReportLine kTiffReport[] = {
    {"TIFF Compression: ", "TiffCompression", KeywordSet::Compression, nullptr},
    {"TIFF Color Mode: ", "TiffColorMode", KeywordSet::ColorMode, nullptr}};
const ReportLine kWebpReport[] = {
    {"WEBP Quality: ", "WebpQuality", kNumber, "--WEBP-QUALITY"}};

// The formats with settings of their own besides the depth.
const FormatReport kFormatReports[] = {
    {"bmp", kBmpReport}, {"exr", kExrReport}, {"jpg", kJpgReport}, {"png", kPngReport},
    {"tga", kTgaReport}, {"tiff", kTiffReport}, {"webp", kWebpReport}};
// clang-format on

// The report lines of output format `ext` after its depth line; none for most formats.
std::span<const ReportLine> ReportLinesOf(std::string_view ext) {
    for (const FormatReport& report : kFormatReports) {
        if (ext == report.ext) {
            return report.lines;
        }
    }
    return {};
}

// The run's console: debug lines only in debug mode, status lines only without quiet.
struct Console {
    bool debug = false;
    bool quiet = false;

    void Debug(const std::string& line) const {
        if (debug) {
            PrintLine(line);
        }
    }
    void Status(const std::string& line) const {
        if (!quiet) {
            PrintLine(line);
        }
    }
};

int64_t IntegerOf(const ConverterSettings& settings, const char* fieldName) {
    const SettingField* field = FindFieldByName(fieldName);
    return field != nullptr ? ReadIntegerField(settings, *field) : 0;
}

std::string ValueText(const ConverterSettings& settings, const ReportLine& line,
                      const std::string& ext) {
    const int64_t value = IntegerOf(settings, line.field);
    if (line.keywords == KeywordSet::None) {
        return std::to_string(value);
    }
    return KeywordText(line.keywords, static_cast<int32_t>(value), ext);
}

// The message of a failed check with the value found and what is allowed.
std::string CheckMessage(const char* option, const ConverterSettings& settings) {
    const ValueCheck* check = FindValueCheck(option);
    return check != nullptr ? FailedCheckMessage(*check, settings) : option;
}

// True when the settings pass the value check of `option`.
bool Passes(const char* option, const ConverterSettings& settings) {
    const ValueCheck* check = FindValueCheck(option);
    return check == nullptr || PassesCheck(*check, settings);
}

// Size of a path: its size in bytes for a file, -1 when missing, -2 for a folder.
int64_t PathSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        return -2;
    }
    return static_cast<int64_t>(info.st_size);
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "./";
        }
        buffer.resize(buffer.size() * 2);
    }
    return WithTrailingSlash(buffer.data());
}

// An absolute form of a path given on the command line: relative paths (the empty one
// included) are taken from the current folder, less a leading "./".
std::string FromCurrentFolder(std::string path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    while (path.rfind("./", 0) == 0) {
        path.erase(0, 2);
    }
    if (path == ".") {
        path.clear();
    }
    return CurrentFolder() + path;
}

std::string FlagText(int64_t flag) { return std::to_string(flag); }

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A report path as given, relative ones taken from the current folder; "-" stays.
std::string FromReportPath(const std::string& path) {
    return path == "-" ? path : FromCurrentFolder(path);
}

bool IsListFile(const std::string& path) {
    const std::string ext = LowerAscii(ExtensionOf(path));
    return ext == "txt" || ext == "lst";
}

// The end-of-run report on standard error: a line for each output written under a " (n)" name
// or left alone, then the files that failed with their reasons.
void ReportOutcomes(const std::vector<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.renamed && outcome.result == FileOutcome::Result::Converted) {
            PrintWarning(DisplayText(outcome.input) + ": written as " +
                         DisplayText(outcome.output) + ", the name was taken");
        } else if (outcome.result == FileOutcome::Result::Skipped) {
            PrintWarning(DisplayText(outcome.input) + ": skipped, " + DisplayText(outcome.output) +
                         " exists");
        }
    }
    const auto failed = std::count_if(outcomes.begin(), outcomes.end(), [](const FileOutcome& o) {
        return o.result == FileOutcome::Result::Failed;
    });
    if (failed == 0) {
        return;
    }
    PrintErrorLine("Files not converted: " + std::to_string(failed));
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.result == FileOutcome::Result::Failed) {
            PrintErrorLine("  " + DisplayText(outcome.input) + ": " + DisplayText(outcome.reason));
        }
    }
}

// The live progress line: only for a person watching a terminal, never in quiet or debug mode
// (whose lines it would break up), so that scripts see no change.
bool ShowsProgressLine(const Console& console) {
    return !console.quiet && !console.debug && isatty(STDERR_FILENO) != 0;
}

std::string ClockText(int64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

int TerminalWidth() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// `text` cut to at most `columns` characters (UTF-8 sequences counted as one, kept whole).
std::string FitColumns(const std::string& text, int columns) {
    int count = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++count > columns) {
            return text.substr(0, at);
        }
    }
    return text;
}

// Redraws one line on standard error ten times a second until the worker has taken
// every file or been stopped, then erases it, so that the final lines read as without it.
void ShowProgressLine(ProgressState& progress, int32_t total) {
    using namespace std::chrono;
    const auto started = steady_clock::now();
    while (progress.Active) {
        const ProgressSnapshot now = ReadProgress(progress);
        const int64_t elapsed = duration_cast<seconds>(steady_clock::now() - started).count();
        const int32_t done = std::max(0, now.CurrentIndex - 1);
        std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " +
                           std::to_string(total > 0 ? done * 100 / total : 0) + "%  " +
                           ClockText(elapsed) + " elapsed";
        if (done > 0) {
            line += ", " + ClockText(elapsed * (total - done) / done) + " left";
        }
        if (!now.CurrentItem.empty()) {
            line += "  " + DisplayText(FileNameOf(now.CurrentItem));
        }
        line = "\r" + FitColumns(line, TerminalWidth() - 1) + "\x1b[K";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        std::this_thread::sleep_for(milliseconds(100));
    }
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

// Runs `work` on a worker thread with `progress` freshly reset, waits for it and returns the
// count the worker published.
// A thread that cannot start (no memory for its stack under an address-space limit) leaves
// the work to this thread.
template <typename Work>
int32_t RunWorker(ProgressState& progress, Work work) {
    ResetProgress(progress);
    try {
        std::thread worker(work);
        worker.join();
    } catch (const std::system_error&) {
        work();
    }
    return ReadProgress(progress).ResultCount;
}

// One input of the run after its classification: a file (a picture or a list file) or a
// folder with its trailing "/".
struct RunInput {
    std::string file;
    std::string folder;
};

// Classifies an input as written on the command line: an existing folder is a folder whatever
// its name; otherwise the form decides. Empty, with the message, when it is not usable.
std::optional<RunInput> ClassifyInput(const std::string& written, std::string* message) {
    const std::string path = FromCurrentFolder(written);
    // A picture inside a container file, or a file whatever its name: old Mac files often
    // have no extension.
    if (!ContainerOfItem(path).empty()) {
        return RunInput{path, {}};
    }
    if (!IsFolder(path) && (HasExtension(written) || IsRegularFile(path))) {
        const int64_t size = PathSize(path);
        if (size <= 0) {
            *message = "Invalid input file: " + DisplayText(path) +
                       (size == 0    ? " (empty file)"
                        : size == -1 ? " (no such file)"
                                     : " (a folder needs no extension or a trailing /)");
            return std::nullopt;
        }
        return RunInput{path, {}};
    }
    const std::string folder = WithTrailingSlash(path);
    if (!IsFolder(folder)) {
        *message = "Invalid input folder: " + DisplayText(folder) +
                   (PathSize(path) == -1 ? " (no such folder)"
                                         : " (not a folder; a picture's name needs an extension)");
        return std::nullopt;
    }
    return RunInput{{}, folder};
}

// Queues the files of one input; returns how many it added.
int32_t ImportInput(RunState& state, const RunInput& input, ProgressState& progress) {
    state.CurrentFile = input.file;
    state.InputFolder = input.folder;
    int32_t added = 0;
    if (state.CurrentFile.empty()) {
        added = RunWorker(progress, [&] { FolderImportWorker(state, progress); });
    } else if (IsListFile(state.CurrentFile)) {
        added = RunWorker(progress, [&] { ListImportWorker(state, progress); });
    } else {
        added = AddInputFile(state, state.CurrentFile);
    }
    for (const std::string& missing : state.MissingListEntries) {
        PrintWarning("list entry not found: " + DisplayText(missing));
    }
    state.MissingListEntries.clear();
    for (const std::string& problem : state.ContainerProblems) {
        PrintWarning(DisplayText(problem));
    }
    state.ContainerProblems.clear();
    return added;
}

// Keeps the queued items of one shard, in their order.
void KeepShard(RunState& state, const ConverterSettings& settings,
               const ConsoleRunOptions& options) {
    if (options.shardCount <= 1) {
        return;
    }
    const std::vector<ConversionQueue::Entry> entries = state.Queue.Entries();
    for (const ConversionQueue::Entry& entry : entries) {
        const std::string key = ShardKey(entry.path, entry.subfolder, settings.KeepSubfolders != 0);
        if (ShardOf(key, options.shardCount) != options.shardIndex) {
            state.Queue.Remove(entry.path);
        }
    }
}

// Fills the queue from the inputs and converts it; prints the outcome.
int ImportAndConvert(RunState& state, ConverterSettings& settings, const Console& console,
                     const std::vector<RunInput>& inputs, const ConsoleRunOptions& options,
                     RunReport* report) {
    ProgressState& progress = TheProgressState();
    console.Status(GetText("General", "Importing"));
    int32_t found = 0;
    for (const RunInput& input : inputs) {
        found += ImportInput(state, input, progress);
    }
    // Subfolders of the outputs follow the queue entries; the first input's root stays the
    // run's for the name tokens that show it.
    state.InputFolder = inputs.front().folder;
    state.CurrentFile.clear();
    KeepShard(state, settings, options);
    const auto added = static_cast<int32_t>(state.Queue.Count());
    if (options.shardCount > 1) {
        console.Status("Shard " + std::to_string(options.shardIndex) + "/" +
                       std::to_string(options.shardCount) + ": " + std::to_string(added) + " of " +
                       std::to_string(found) + " files found");
    }
    console.Status(FillPlaceholders(GetText("Msg", "Import complete"), std::to_string(added)));
    if (added == 0 && found > 0) {
        return kExitDone;  // the other parts of the input set hold every file
    }
    if (added == 0) {
        PrintErrorLine(GetText("Msg", "Conversion is not complete"));
        PrintErrorLine(GetText("Msg", "Empty input files"));
        return kExitStopped;
    }

    console.Status(GetText("General", "Converting"));
    // Intermediate files go into a folder of this run only, removed when the run ends, also
    // when it is interrupted.
    const ScratchFolder scratch;
    const InterruptCleanup cleanup(scratch.Path());
    state.ScratchFolder = scratch.Path();
    // Only the watermark draws with Qt (its text and pictures): the settings check above made
    // the GUI application for it on this thread, before any worker starts, and a run without
    // one never makes it.
    // Said once for the run; each file's notes say it again where it applied.
    if (IsVectorFormat(state.OutputExt)) {
        if (const std::string steps = StepsNotDrawnAsVectors(settings); !steps.empty()) {
            PrintWarning("pictures drawn as vectors in " + state.OutputExt +
                         " documents leave out " + steps + "; pictures of pixels take them");
        }
    }
    if (report != nullptr) {
        state.OutcomeRecorded = [report](const FileOutcome& outcome) {
            WriteReportRecord(*report, outcome);
        };
    }
    // The trace stays off standard output when that carries the run's record.
    std::ostream& trace = options.reportPath == "-" ? std::cerr : std::cout;
    const int workers = state.BatchWorkers > 0 ? state.BatchWorkers : DefaultBatchWorkers();
    ResetProgress(progress);
    const auto convert = [&] {
        BatchWorker(state, settings, progress, ConvertFile, trace, workers);
    };
    std::thread worker;
    try {
        worker = std::thread(convert);
    } catch (const std::system_error& error) {
        PrintWarning(std::string("converting without a progress line: no thread (") + error.what() +
                     ")");
        convert();
    }
    if (worker.joinable()) {
        if (ShowsProgressLine(console)) {
            ShowProgressLine(progress, added);
        }
        worker.join();
    }
    state.OutcomeRecorded = nullptr;
    const int32_t converted = ReadProgress(progress).ResultCount;
    state.ScratchFolder.clear();

    ReportOutcomes(state.Outcomes);
    const auto skipped = static_cast<int32_t>(std::count_if(
        state.Outcomes.begin(), state.Outcomes.end(),
        [](const FileOutcome& o) { return o.result == FileOutcome::Result::Skipped; }));
    if (converted != 0) {
        console.Status(GetText("Msg", "Conversion complete"));
        console.Status(FillPlaceholders(GetText("Msg", "Files converted"),
                                        std::to_string(converted), std::to_string(added)));
    } else if (skipped != added) {
        PrintErrorLine(GetText("Msg", "Conversion is not complete"));
    }
    if (report != nullptr && !report->writeError.empty()) {
        PrintError("the report " + DisplayText(report->path) + " misses the items after its " +
                   "last line: " + report->writeError);
        return kExitFilesFailed;
    }
    return converted + skipped == added ? kExitDone : kExitFilesFailed;
}

// The placement lines that text and picture watermarks share in the debug report.
void DebugWatermarkPlacement(const Console& console, int boundary, int position, int xOffset,
                             int yOffset, int rotation, int sizeMode) {
    console.Debug("Watermark boundary: " + KeywordText(KeywordSet::Boundary, boundary));
    console.Debug("Watermark position: " + KeywordText(KeywordSet::Position, position));
    console.Debug("Watermark offset (x/y): " + std::to_string(xOffset) + "/" +
                  std::to_string(yOffset));
    console.Debug("Watermark rotation: " + std::to_string(rotation));
    console.Debug("Watermark size/mode: " + KeywordText(KeywordSet::SizeMode, sizeMode));
}

}  // namespace

bool HasExtension(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if (c == '/' || c == ' ') {
            return false;
        }
        if (c == '.') {
            return i > 0 && path[i - 1] != '/' && i + 1 < path.size();
        }
    }
    return false;
}

std::string FormatGamma(float gamma) {
    if (std::isnan(gamma)) {
        return "NaN";
    }
    if (std::isinf(gamma)) {
        return gamma > 0 ? "+Infinity" : "-Infinity";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(gamma),
                                      std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

uint32_t ShardOf(std::string_view key, uint32_t count) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    // FNV's low bits follow the last bytes closely; a final mix spreads every byte over them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return count == 0 ? 0 : static_cast<uint32_t>(hash % count);
}

std::string ShardKey(const std::string& path, const std::string& subfolder, bool keepSubfolders) {
    const std::string name = FileNameOf(path);
    const std::string stem = name.rfind('.') == 0 ? name : StemOf(name);
    return (keepSubfolders ? subfolder : std::string()) + stem;
}

int RunConsoleConversion(RunState& state, ConverterSettings& s, bool quiet) {
    ConsoleRunOptions options;
    options.quiet = quiet;
    return RunConsoleConversion(state, s, options);
}

int RunConsoleConversion(RunState& state, ConverterSettings& s, const ConsoleRunOptions& options) {
    const Console console{state.SpecialMode == "DEBUG", options.quiet};
    auto fail = [](const std::string& message) {
        PrintError(message);
        return kExitStopped;
    };

    console.Status(GetText("General", "Preparing"));
    const std::vector<std::string> written =
        options.inputs.empty() ? std::vector<std::string>{state.InputFolder} : options.inputs;
    std::vector<RunInput> inputs;
    for (const std::string& input : written) {
        console.Debug("Input: " + input);
        std::string message;
        const std::optional<RunInput> classified = ClassifyInput(input, &message);
        if (!classified) {
            return fail(message);
        }
        inputs.push_back(*classified);
    }
    state.CurrentFile = inputs.front().file;
    state.InputFolder = inputs.front().folder;

    if (state.OutputFolder.empty()) {
        // Beside the input: the folder itself, or the folder of the file.
        auto folderOf = [](const RunInput& input) {
            // Beside the input; for a picture inside a container, beside the container.
            const std::string container = ContainerOfItem(input.file);
            return input.file.empty()   ? input.folder
                   : !container.empty() ? FolderOf(container)
                                        : FolderOf(input.file);
        };
        state.OutputFolder = folderOf(inputs.front());
        for (const RunInput& input : inputs) {
            if (folderOf(input) != state.OutputFolder) {
                return fail("Inputs in different folders need an output folder (-o PATH)");
            }
        }
    }
    console.Debug("Output: " + state.OutputFolder);
    state.OutputFolder = WithTrailingSlash(FromCurrentFolder(state.OutputFolder));
    if (!IsFolder(state.OutputFolder)) {
        return fail("Invalid output folder: " + DisplayText(state.OutputFolder) +
                    (PathSize(WithoutTrailingSlash(state.OutputFolder)) == -1
                         ? " (no such folder; it is not created)"
                         : " (not a folder)"));
    }

    if (state.OutputExt.empty()) {
        state.OutputExt = OutputExtensions().front();
    }
    console.Debug("Conversion: " + state.OutputExt);
    const OutputFormatInfo* format = FindOutputFormat(CanonicalOutputExt(state.OutputExt));
    if (format == nullptr) {
        return fail("Invalid conversion type: " + DisplayText(state.OutputExt) + " (valid: " +
                    OutputExtensionsText() + "; any letter case; jpeg, jpe, tif also)");
    }
    state.OutputExt = format->ext;
    const std::string& ext = state.OutputExt;

    const int32_t depth = s.*format->depthSetting;
    console.Debug(UpperAscii(ext) + " BPP: " + std::to_string(depth));
    const std::span<const ReportLine> lines = ReportLinesOf(ext);
    for (const ReportLine& line : lines) {
        console.Debug(line.label + ValueText(s, line, ext));
    }
    if (!DepthAllowed(ext, depth)) {
        return fail(FailedDepthMessage(ext, depth));
    }
    for (const ReportLine& line : lines) {
        if (line.check != nullptr && !Passes(line.check, s)) {
            return fail(CheckMessage(line.check, s));
        }
    }

    if (s.DoImageRotation) {
        console.Debug("Image Rotation Type: " +
                      KeywordText(KeywordSet::RotationType, s.ImageRotationType));
        console.Debug("Image Rotation: " + std::to_string(s.ImageRotation));
        console.Debug("Image Rotation Back Color: " + s.ImageRotationBackColor);
    }
    if (s.DoImageResize) {
        console.Debug("Width: " + std::to_string(s.ImageWidth) + " " +
                      KeywordText(KeywordSet::Unit, s.ImageWidthUnit));
        if (!Passes("--WIDTH", s)) {
            return fail(CheckMessage("--WIDTH", s));
        }
        console.Debug("Height: " + std::to_string(s.ImageHeight) + " " +
                      KeywordText(KeywordSet::Unit, s.ImageHeightUnit));
        if (!Passes("--HEIGHT", s)) {
            return fail(CheckMessage("--HEIGHT", s));
        }
        console.Debug("Keep Aspect Ratio: " + FlagText(s.KeepAspectRatio));
        console.Debug("Image Resize Type: " +
                      KeywordText(KeywordSet::ResizeType, s.ImageResizeType));
        console.Debug("Image Resize Algorithm: " +
                      KeywordText(KeywordSet::ResizeFilter, s.ImageResizeAlgorithm));
    }
    console.Debug("Flip Horizontal: " + FlagText(s.DoImageFlipHorizontal));
    console.Debug("Flip Vertical: " + FlagText(s.DoImageFlipVertical));
    if (s.DoImageColorCorrection) {
        console.Debug("Brightness: " + std::to_string(s.ImageBrightness));
        if (!Passes("--BRIGHTNESS", s)) {
            return fail(CheckMessage("--BRIGHTNESS", s));
        }
        console.Debug("Contrast: " + std::to_string(s.ImageContrast));
        if (!Passes("--CONTRAST", s)) {
            return fail(CheckMessage("--CONTRAST", s));
        }
        console.Debug("Gamma: " + FormatGamma(s.ImageGamma));
        if (!Passes("--GAMMA", s)) {
            return fail(CheckMessage("--GAMMA", s));
        }
        console.Debug("Invert: " + FlagText(s.ImageInvert));
    }
    console.Debug("Greyscale: " + FlagText(s.DoImageGreyscale));
    // Named only when it changes something, so that the trace of a plain run stays as it was.
    if (s.VectorScale != 1.0f) {
        console.Debug("Vector Scale: " + FormatGamma(s.VectorScale));
        if (!Passes("--VECTOR-SCALE", s)) {
            return fail(CheckMessage("--VECTOR-SCALE", s));
        }
    }
    if (s.DoImageThreshold) {
        console.Debug("Image Threshold: " + std::to_string(s.ImageThreshold));
    }
    if (s.DoImageDither) {
        console.Debug("Image Dithering Algorithm: " +
                      KeywordText(KeywordSet::Dither, s.ImageDitherAlgorithm));
    }

    console.Debug("Frame: " + KeywordText(KeywordSet::FrameKind, s.FrameDoFrame));
    if (s.FrameDoFrame == kSolidFrame) {
        console.Debug("Frame left: " + std::to_string(s.FrameSolidLeft));
        console.Debug("Frame right: " + std::to_string(s.FrameSolidRight));
        console.Debug("Frame top: " + std::to_string(s.FrameSolidTop));
        console.Debug("Frame bottom: " + std::to_string(s.FrameSolidBottom));
        console.Debug("Frame left color: " + s.FrameSolidLeftColor);
        console.Debug("Frame right color: " + s.FrameSolidRightColor);
        console.Debug("Frame top color: " + s.FrameSolidTopColor);
        console.Debug("Frame bottom color: " + s.FrameSolidBottomColor);
        console.Debug("Frame opacity: " + std::to_string(s.FrameSolidOpacity));
    }

    console.Debug("Watermark: " + KeywordText(KeywordSet::WatermarkKind, s.WatermarkDoWatermark));
    if (s.WatermarkDoWatermark == kTextWatermark) {
        console.Debug("Watermark text: " + s.WatermarkText);
        console.Debug("Watermark font: " + s.WatermarkFont);
        console.Debug("Watermark font size: " + std::to_string(s.WatermarkFontSize));
        console.Debug("Watermark font leading: " + std::to_string(s.WatermarkFontLeading));
        console.Debug("Watermark font color: " + s.WatermarkFontColor);
        console.Debug("Watermark font style: " +
                      KeywordText(KeywordSet::FontStyle, s.WatermarkFontStyle));
        console.Debug("Watermark font effect: " +
                      KeywordText(KeywordSet::FontEffect, s.WatermarkFontEffect));
        console.Debug("Watermark text antialiasing: " + FlagText(s.WatermarkTextAntialiasing));
        console.Debug("Watermark text alignment: " +
                      KeywordText(KeywordSet::Alignment, s.WatermarkTextAlignment));
        console.Debug("Watermark text padding: " + std::to_string(s.WatermarkTextPadding));
        console.Debug("Watermark text opacity: " + std::to_string(s.WatermarkTextOpacity));
        console.Debug("Watermark background color: " + s.WatermarkBackColor);
        console.Debug("Watermark background opacity: " + std::to_string(s.WatermarkBackOpacity));
        DebugWatermarkPlacement(console, s.WatermarkTextBoundary, s.WatermarkTextPosition,
                                s.WatermarkTextXOffset, s.WatermarkTextYOffset,
                                s.WatermarkTextRotation, s.WatermarkTextSize);
        // Fonts are opened through the drawing module, which needs its application object.
        if (!EnsureGuiApplication() || !CanOpenWatermarkFont(s)) {
            return fail(CheckMessage("--WM-FONT", s) + ": " + DisplayText(s.WatermarkFont) +
                        " (no such font here)");
        }
    } else if (s.WatermarkDoWatermark == kImageWatermark) {
        console.Debug("Watermark image: " + s.WatermarkImage);
        console.Debug("Watermark greyscale: " + FlagText(s.WatermarkImageGreyscale));
        console.Debug("Watermark opacity: " + std::to_string(s.WatermarkImageOpacity));
        DebugWatermarkPlacement(console, s.WatermarkImageBoundary, s.WatermarkImagePosition,
                                s.WatermarkImageXOffset, s.WatermarkImageYOffset,
                                s.WatermarkImageRotation, s.WatermarkImageSize);
        const int64_t size = PathSize(s.WatermarkImage);
        if (size <= 0 || !EnsureGuiApplication() || !CanReadWatermarkImage(s)) {
            return fail(CheckMessage("--WM-IMAGE", s) + ": " + DisplayText(s.WatermarkImage) +
                        (size == -1   ? " (no such file)"
                         : size == -2 ? " (a folder)"
                         : size == 0  ? " (empty file)"
                                      : " (not a picture it can read)"));
        }
    }

    console.Debug("Filename Mask: " + s.FilenameMask);
    console.Debug("File Timestamp: " + KeywordText(KeywordSet::Timestamp, s.FileTimestamp));
    if (s.FileTimestamp == kTimestampCustom) {
        console.Debug("Custom Timestamp: " + std::to_string(s.CustomTimestamp));
    }
    console.Debug("Keep Subfolders: " + FlagText(s.KeepSubfolders));

    PrepareRunOutput(state, s);

    std::optional<RunReport> report;
    if (!options.reportPath.empty()) {
        std::string why;
        report = OpenRunReport(FromReportPath(options.reportPath), &why);
        if (!report) {
            return fail("Invalid report file: " + DisplayText(options.reportPath) + " (" + why +
                        ")");
        }
    }
    return ImportAndConvert(state, s, console, inputs, options, report ? &*report : nullptr);
}

int RunConsoleConversion(bool quiet) {
    return RunConsoleConversion(TheRunState(), TheSettings(), quiet);
}

}  // namespace tessaro
