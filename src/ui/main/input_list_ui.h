// The window side of the input list: rows of file list 3 next to the conversion queue, the
// add, import and export dialogs, the progress windows of the scans, Copy, Delete, Select All
// and dropped files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run/input_list.h"

namespace tessaro {

struct MainWindow;

// Offers one file to the queue; an accepted file gets its row, and when box 5 shows no text
// the output folder becomes InputFolder (or the file's folder) and is recorded as recent.
bool AddInputFileToWindow(MainWindow& window, const std::string& path);

// Rows for files the queue has accepted, with the output-folder choice above.
void AppendAddedRows(MainWindow& window, const std::vector<std::string>& paths);

// The add-input chooser (window 7): add files or add a folder.
void OpenAddInputChooser(MainWindow& window);
// Open-file dialog for input files; true when a file was added.
bool AddFilesDialog(MainWindow& window);
// Folder dialog; the chosen folder is scanned with its progress window.
void AddFolderDialog(MainWindow& window);
// The filter of the add-files dialog, in Qt's form.
std::string AddFilesFilter();
// Command 9 and 10.
void ImportListDialog(MainWindow& window);
void ExportListDialog(MainWindow& window);
// Command 7.
void SelectOutputFolder(MainWindow& window);

// Command 9 after its dialog: imports the list file `path` (ResultCount starts at 0).
void ImportListFile(MainWindow& window, const std::string& path);
// Command 10 after its dialog: ".txt" is appended to a name without extension, and an
// existing non-empty file is replaced only when the user agrees. False when nothing was
// written because the user said No.
bool ExportListFile(MainWindow& window, std::string path);

// The three runners of the input list share this procedure: a modal progress window (window
// `windowNumber`, bar `barNumber`) over `work`, which runs on a worker thread and reports the
// files the queue accepted through its observer; the window polls every 15 ms, shows those
// rows, asks `breakKey` (Msg group) on its close box with the worker paused, puts `doneKey`
// with ResultCount or `stoppedKey` into the status bar and goes 700 ms after the end.
struct RunnerTexts {
    int windowNumber;
    int barNumber;
    const char* titleKey;    // Dialog group
    const char* breakKey;    // Msg group
    const char* doneKey;     // Msg group, %s1% = ResultCount
    const char* stoppedKey;  // Msg group
};
using RunnerWork = std::function<void(const AddedFileObserver&)>;
void RunWithProgress(MainWindow& window, const RunnerTexts& texts, int barMaximum,
                     const RunnerWork& work);
RunnerTexts FolderImportTexts();

// The runners, each behind its modal progress window (15 ms polling, stop question, status
// text, 700 ms pause before the window goes): the scan of state.InputFolder, the import of
// the list file state.CurrentFile, and the export of the rows to `listPath`.
void ImportFolderWithProgress(MainWindow& window);
void ImportListWithProgress(MainWindow& window);
void ExportWithProgress(MainWindow& window, const std::string& listPath);

// Removes the rows at the given indexes (ascending, each once) and their files from the queue.
void RemoveListRows(MainWindow& window, const std::vector<int>& rows);

// Commands 11, 12 and 13 (the callers check that the list has the focus).
void CopySelection(MainWindow& window);
void DeleteSelection(MainWindow& window);
void SelectAllRows(MainWindow& window);

// Paths dropped on the window: folders are scanned with progress, every path is offered as a
// file (a folder is refused there).
void DropPaths(MainWindow& window, const std::vector<std::string>& paths);

}  // namespace tessaro
