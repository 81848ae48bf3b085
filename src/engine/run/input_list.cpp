#include "engine/run/input_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "app/formats.h"
#include "app/text.h"
#include "containers/item_ref.h"
#include "containers/walk.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

constexpr size_t kReadBlock = 64 * 1024;
// The folder in which netatalk servers keep the AppleDouble files of the folder above it.
constexpr std::string_view kNetatalkFolder = "/.AppleDouble/";
// No path the system can open is longer; a longer list line is not a path.
constexpr size_t kLongestPath = 4096;

// The names in a folder, "." and ".." excluded, in byte order so that a scan (and with it
// the numbering of the outputs) does not depend on the file system's storage order.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    struct CloseDir {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One scan, possibly made of several recursive descents (the folder worker), that enters
// each real folder once however many links lead to it.
struct Scan {
    RunState& state;
    const AddedFileObserver& onAdded;
    ProgressState* progress;  // when set, a stop request ends the scan early
    std::set<std::pair<dev_t, ino_t>> visited;

    // False once the run has been asked to stop; waits while the worker is paused.
    bool MayContinue() {
        if (progress == nullptr) {
            return true;
        }
        WaitAtPauseGate(*progress);
        return progress->Running;
    }

    // Marks a folder as entered; false when it was entered before or cannot be examined.
    bool Enter(const std::string& folder) {
        struct stat info {};
        return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
               visited.emplace(info.st_dev, info.st_ino).second;
    }

    // Handles one entry named `path`: a folder is scanned, a regular file offered to the
    // queue; anything else (dangling link, FIFO, device, socket) is skipped.
    int32_t Offer(const std::string& path) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            return 0;
        }
        if (S_ISDIR(info.st_mode)) {
            return Descend(path + "/");
        }
        if (S_ISREG(info.st_mode) && ScanOffersName(state, path)) {
            return AddInputFile(state, path, onAdded);
        }
        return 0;
    }

    int32_t Descend(const std::string& folder) {
        if (!Enter(folder)) {
            return 0;
        }
        int32_t added = 0;
        for (const std::string& name : FolderEntries(folder)) {
            if (!MayContinue()) {
                break;
            }
            added += Offer(folder + name);
        }
        return added;
    }
};

// Reads a list file line by line in blocks, without holding more than one line.
class ListReader {
  public:
    explicit ListReader(const std::string& path)
        : fd_(OpenForReading(path, O_NOCTTY | O_NONBLOCK)) {}
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // The next entry (trimmed, not empty, no NUL, not overlong); false at the end. Its bytes
    // are kept as they are: a file name need not be UTF-8.
    bool Next(std::string& entry) {
        std::string line;
        bool overlong = false;
        while (ReadLine(line, overlong)) {
            if (overlong || line.find('\0') != std::string::npos) {
                continue;
            }
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) {
                continue;
            }
            entry = line.substr(first, line.find_last_not_of(' ') - first + 1);
            return true;
        }
        return false;
    }

  private:
    bool Fill() {
        if (!fd_ || ended_) {
            return false;
        }
        ssize_t n;
        do {
            n = read(fd_.Get(), buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        size_ = static_cast<size_t>(n);
        pos_ = 0;
        if (!started_) {
            started_ = true;
            SkipByteOrderMark();
        }
        return true;
    }

    void SkipByteOrderMark() {
        const std::string_view head(buffer_.data(), size_);
        for (const std::string_view mark :
             {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE\x00\x00", 4),
              std::string_view("\x00\x00\xFE\xFF", 4), std::string_view("\xFF\xFE"),
              std::string_view("\xFE\xFF")}) {
            if (head.starts_with(mark)) {
                pos_ = mark.size();
                return;
            }
        }
    }

    // One raw line without its end; `overlong` when it had to be cut. False at the end of
    // the file with nothing read.
    bool ReadLine(std::string& line, bool& overlong) {
        line.clear();
        overlong = false;
        bool any = false;
        for (;;) {
            if (pos_ == size_ && !Fill()) {
                return any;
            }
            if (skipLineFeed_) {
                skipLineFeed_ = false;
                if (buffer_[pos_] == '\n') {
                    ++pos_;
                    continue;
                }
            }
            any = true;
            const char* begin = buffer_.data() + pos_;
            const char* end = buffer_.data() + size_;
            const char* stop =
                std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
            const size_t take = static_cast<size_t>(stop - begin);
            if (line.size() + take > kLongestPath) {
                overlong = true;
            } else {
                line.append(begin, take);
            }
            pos_ += take;
            if (stop != end) {
                skipLineFeed_ = *stop == '\r';
                ++pos_;
                return true;
            }
        }
    }

    Fd fd_;
    std::array<char, kReadBlock> buffer_{};
    size_t size_ = 0;
    size_t pos_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool skipLineFeed_ = false;  // the last line ended with CR; a following LF belongs to it
};

containers::Scope ScopeOf(ContainerChoice choice) {
    switch (choice) {
        case ContainerChoice::None:
            return containers::Scope::None;
        case ContainerChoice::Mac:
            return containers::Scope::Mac;
        case ContainerChoice::All:
            break;
    }
    return containers::Scope::All;
}

// What the containers of one process may inflate in all.
containers::RunBudget& ContainerBudget() {
    static containers::RunBudget budget;
    return budget;
}

// A name a Mac file kept without an extension: no dot, or what follows the last dot is no
// extension (a version number "2.0", words with spaces, something longer than five
// characters).
bool LooksExtensionless(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return true;
    }
    const std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 5) {
        return true;
    }
    bool digitsOnly = true;
    for (char c : ext) {
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!alpha && !digit) {
            return true;
        }
        digitsOnly = digitsOnly && digit;
    }
    return digitsOnly;
}

// Queues one entry and reports it; 1 when it was queued, 0 when it already was.
int32_t QueueEntry(RunState& state, const std::string& path, const std::string& subfolder,
                   const AddedFileObserver& onAdded) {
    if (!state.Queue.Add(path, subfolder)) {
        return 0;
    }
    if (onAdded) {
        onAdded(path);
    }
    return 1;
}

}  // namespace

int32_t AddInputFile(RunState& state, const std::string& path, const AddedFileObserver& onAdded) {
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
        return 0;
    }
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && (!S_ISREG(info.st_mode) || info.st_size == 0)) {
        return 0;
    }
    const containers::Scope scope = ScopeOf(state.Containers);
    if (!exists && scope != containers::Scope::None) {
        if (const auto ref = containers::SplitItemRef(path)) {
            return QueueEntry(state, path,
                              RelativeSubfolder(ref->container, state.InputFolder) +
                                  containers::NamesOf(*ref).subfolder,
                              onAdded);
        }
    }
    if (exists && scope != containers::Scope::None) {
        containers::Expansion found = containers::ExpandFile(path, scope, &ContainerBudget());
        for (std::string& problem : found.problems) {
            state.ContainerProblems.push_back(std::move(problem));
        }
        if (found.kind == containers::Kind::Pict) {
            return QueueEntry(state, path, RelativeSubfolder(path, state.InputFolder), onAdded);
        }
        if (containers::KindInScope(found.kind, scope)) {
            // netatalk keeps the forks of "dir/name" in "dir/.AppleDouble/name".
            std::string subfolder = RelativeSubfolder(path, state.InputFolder);
            if (subfolder.ends_with(kNetatalkFolder)) {
                subfolder.resize(subfolder.size() - kNetatalkFolder.size() + 1);
            } else if (subfolder == kNetatalkFolder.substr(1)) {
                subfolder.clear();
            }
            int32_t added = 0;
            for (const containers::FoundItem& item : found.items) {
                const auto ref = containers::SplitItemRef(item.ref);
                added += QueueEntry(state, item.ref,
                                    subfolder + (ref ? containers::NamesOf(*ref).subfolder : ""),
                                    onAdded);
            }
            return added;
        }
    }
    if (!IsAcceptedExtension(state.AcceptedExtensions, ExtensionOf(path))) {
        return 0;
    }
    return QueueEntry(state, path, RelativeSubfolder(path, state.InputFolder), onAdded);
}

bool ScanOffersName(const RunState& state, const std::string& path) {
    const std::string ext = ExtensionOf(path);
    if (IsAcceptedExtension(state.AcceptedExtensions, ext)) {
        return true;
    }
    const containers::Scope scope = ScopeOf(state.Containers);
    if (scope == containers::Scope::None) {
        return false;
    }
    const std::string name = FileNameOf(path);
    if (name.starts_with("._") || path.find(kNetatalkFolder) != std::string::npos ||
        LooksExtensionless(name)) {
        return true;
    }
    const std::string lower = LowerAscii(ext);
    auto listed = [&lower](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), lower) != names.end();
    };
    // A raw CD image beside a cue sheet of its stem is read through the sheet, not twice.
    if (lower == "bin") {
        const std::string stem = path.substr(0, path.size() - ext.size());
        struct stat sheet {};
        return stat((stem + "cue").c_str(), &sheet) != 0 &&
               stat((stem + "CUE").c_str(), &sheet) != 0;
    }
    if (listed({"hqx", "as",  "rsrc", "rsr",  "macbin",   "img", "image",
                "dsk", "hfs", "hfv",  "dc42", "diskcopy", "iso", "toast",
                "cdr", "cue", "dmg",  "sit",  "sea",      "cpt"})) {
        return true;
    }
    return scope == containers::Scope::All &&
           listed({"zip", "tar", "tgz", "gz", "tbz", "tbz2", "bz2", "txz", "xz", "7z", "ppt", "pps",
                   "pot", "doc", "dot", "xls", "xlt", "xlw"});
}

std::string ContainerOfItem(const std::string& text) {
    const auto ref = containers::SplitItemRef(text);
    return ref ? ref->container : std::string();
}

std::string QueuedItemLabel(const std::string& queued) {
    const auto ref = containers::SplitItemRef(queued);
    return ref ? containers::ItemLabel(*ref) : queued;
}

std::string RelativeSubfolder(const std::string& path, const std::string& root) {
    if (path.empty() || root.empty()) {
        return {};
    }
    const std::string folder = FolderOf(path);
    const std::string base = WithTrailingSlash(root);
    return folder.starts_with(base) ? folder.substr(base.size()) : std::string();
}

int32_t ScanFolder(RunState& state, const std::string& folder, const AddedFileObserver& onAdded) {
    Scan scan{state, onAdded, nullptr, {}};
    return scan.Descend(WithTrailingSlash(folder));
}

int32_t CountFolderEntries(const std::string& folder) {
    return static_cast<int32_t>(FolderEntries(WithTrailingSlash(folder)).size());
}

int64_t CountLines(const std::string& path) {
    const Fd fd = OpenForReading(path, O_NOCTTY | O_NONBLOCK);
    if (!fd) {
        return 0;
    }
    std::vector<char> block(kReadBlock);
    int64_t lines = 0;
    long n = 0;
    while ((n = ReadFull(fd.Get(), block.data(), block.size())) > 0) {
        lines += std::count(block.data(), block.data() + n, '\n');
    }
    return lines;
}

std::vector<std::string> ReadListFile(const std::string& path) {
    std::vector<std::string> entries;
    ListReader reader(path);
    std::string entry;
    while (reader.Next(entry)) {
        entries.push_back(entry);
    }
    return entries;
}

void FolderImportWorker(RunState& state, ProgressState& progress,
                        const AddedFileObserver& onAdded) {
    Scan scan{state, onAdded, &progress, {}};
    const std::string root = WithTrailingSlash(state.InputFolder);
    int32_t added = 0;
    int32_t handled = 0;
    if (scan.Enter(root)) {
        for (const std::string& name : FolderEntries(root)) {
            if (!scan.MayContinue()) {
                break;
            }
            {
                std::lock_guard lock(progress.Mutex);
                progress.CurrentIndex = ++handled;
            }
            added += scan.Offer(root + name);
        }
    }
    FinishProgress(progress, added, true);
}

void ListImportWorker(RunState& state, ProgressState& progress, const AddedFileObserver& onAdded) {
    Scan scan{state, onAdded, &progress, {}};
    ListReader reader(state.CurrentFile);
    int32_t added = 0;
    int32_t handled = 0;
    std::string entry;
    state.MissingListEntries.clear();
    while (scan.MayContinue() && reader.Next(entry)) {
        struct stat info {};
        if (stat(entry.c_str(), &info) != 0 &&
            (state.Containers == ContainerChoice::None || !containers::IsItemRef(entry))) {
            state.MissingListEntries.push_back(entry);
            continue;
        }
        {
            std::lock_guard lock(progress.Mutex);
            progress.CurrentIndex = ++handled;
        }
        if (S_ISDIR(info.st_mode)) {
            added += scan.Descend(WithTrailingSlash(entry));
        } else {
            added += AddInputFile(state, entry, onAdded);
        }
    }
    FinishProgress(progress, added, true);
}

void ListExportWorker(const std::string& listPath, const std::vector<std::string>& rows,
                      ProgressState& progress) {
    int32_t written = 0;
    // Opened without blocking, so that a FIFO under the chosen name cannot stall the export.
    const int fd =
        open(listPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && file == nullptr) {
        close(fd);
    }
    if (file != nullptr) {
        bool ok = std::fputs("\xEF\xBB\xBF", file) >= 0;
        for (const std::string& row : rows) {
            WaitAtPauseGate(progress);
            if (!ok || !progress.Running) {
                break;
            }
            {
                std::lock_guard lock(progress.Mutex);
                progress.CurrentIndex = written + 1;
            }
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size() &&
                 std::fputs("\r\n", file) >= 0;
            written += ok ? 1 : 0;
        }
        // A write that fails only when the buffer is flushed leaves an unknown number of
        // rows behind; then nothing counts as written.
        if (std::fclose(file) != 0 || !ok) {
            written = 0;
        }
    }
    FinishProgress(progress, written, true);
}

}  // namespace tessaro
