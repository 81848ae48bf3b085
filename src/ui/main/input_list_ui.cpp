/*
 * Implements the window-side commands that fill, empty and export the input list, keeping the list
 * model and the conversion queue in mw.state in step. Folder import, list import and list export
 * all go through RunWithProgress. It shows a modal bar dialog, starts the worker on its own thread
 * and polls the shared progress state on a timer. Paths the worker accepts are buffered under a
 * mutex and moved into the model on the window thread by AppendAddedRows. That same function also
 * picks an output folder when the box is still empty. Deletions go through RemoveListRows, which
 * updates the queue before the model rows.
 */
#include "ui/main/input_list_ui.h"

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "app/formats.h"
#include "app/text.h"
#include "engine/run/input_list.h"
#include "engine/run/progress.h"
#include "persist/language.h"
#include "platform/paths.h"
#include "ui/common/guarded_dialog.h"
#include "ui/common/message_boxes.h"
#include "ui/common/object_names.h"
#include "ui/common/qt_text.h"
#include "ui/main/file_list_model.h"
#include "ui/main/main_ids.h"
#include "ui/main/main_window.h"
#include "ui/main/recent_folders.h"

namespace tessaro {
namespace {

// These are the poll interval, the pause before the finished dialog closes itself, and the longest
// time LetWindowBreathe spends handling pending events.
constexpr int kPollMilliseconds = 15;
constexpr int kCloseDelayMilliseconds = 700;
constexpr int kPendingEventsMilliseconds = 2;
// Beyond this many deleted rows the queue is rebuilt once instead of searched per row.
constexpr size_t kQueueRebuildThreshold = 16;

// clang-format off
constexpr RunnerTexts kFolderImport = {kFolderImportWindow, kFolderImportBar, "Import Progress",
                                       "Ask break import", "Import complete",
                                       "Import is not complete"};
// Folder import and list import use the same message keys and differ only in their window and bar
// numbers.
constexpr RunnerTexts kListImport = {kListImportWindow, kListImportBar, "Import Progress",
                                     "Ask break import", "Import complete",
                                     "Import is not complete"};
constexpr RunnerTexts kExport = {kExportWindow, kExportBar, "Export Progress",
                                 "Ask break export", "Export complete", "Export is not complete"};
// clang-format on

int64_t PathSize(const std::string& path) {
    // A failed stat gives -1, so callers that test for a size of at most 0 treat a missing file
    // and an empty file alike.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

// Paths the worker's queue accepted, waiting for the window thread to show them.
struct PendingRows {
    // The worker thread calls Push through the observer, and the poll timer calls Take on the
    // window thread. Take swaps the whole vector out under the lock, so each path is handed over
    // exactly once and the lock is held only briefly.
    std::mutex mutex;
    std::vector<std::string> paths;

    void Push(const std::string& path) {
        std::lock_guard lock(mutex);
        paths.push_back(path);
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(paths, {});
    }
};

// Lets the window repaint for a moment without taking the user's input.
void LetWindowBreathe() {
    // Waits at most 2 ms and skips user input, so clicks and keys cannot start another command in
    // the middle of a loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kPendingEventsMilliseconds);
}

void ResetResultCount(MainWindow& mw) {
    // The count is shared with worker threads, so it is cleared under the progress mutex before a
    // new command runs.
    std::lock_guard lock(mw.progress.Mutex);
    mw.progress.ResultCount = 0;
}

std::vector<int> SelectedRows(const MainWindow& mw) {
    std::vector<int> rows;
    for (const QModelIndex& index : mw.list->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Sorted ascending, because DeleteSelection relies on the last element being the highest
    // removed row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool HasFileExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    // A leading dot or a trailing dot does not count as an extension. "a.txt" passes, while
    // ".profile" and "list." do not, and ExportListFile then appends ".txt".
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

QString ListFileFilter() {
    return WindowText(GetText("Dialog", "Text Files")) + QStringLiteral(" (*.txt *.lst);;") +
           WindowText(GetText("Dialog", "All Files")) + QStringLiteral(" (*)");
}

}  // namespace

// The shared procedure of the three runners: a modal window with a bar, the worker on its own
// thread, polled every 15 ms; rows the worker adds appear as they come.
void RunWithProgress(MainWindow& mw, const RunnerTexts& texts, int barMaximum,
                     const RunnerWork& work) {
    // The dialog is modal for the whole application, so the list cannot be edited while the worker
    // changes state and queue.
    GuardedDialog dialog(mw.window);
    SetObjectNumber(&dialog, ObjectKind::Window, texts.windowNumber);
    dialog.setWindowTitle(WindowText(GetText("Dialog", texts.titleKey)));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFixedSize(300, 40);
    auto* bar = new QProgressBar(&dialog);
    SetObjectNumber(bar, ObjectKind::Control, texts.barNumber);
    bar->setGeometry(10, 10, 280, 20);
    bar->setTextVisible(false);
    bar->setRange(0, 1);
    bar->setValue(0);
    // The bar's maximum is at least 1, so a count of zero still gives the bar a valid range.
    bar->setMaximum(std::max(barMaximum, 1));

    PendingRows pending;
    // This runs on the worker thread, so it only buffers the path and leaves the model to the poll
    // timer.
    const AddedFileObserver observer = [&pending](const std::string& path) { pending.Push(path); };
    BeginProgress(mw.progress);
    bool asking = false;
    bool stopped = false;
    std::thread worker;
    try {
        // std::thread throws std::system_error when no thread can be created.
        worker = std::thread([&work, &observer] { work(observer); });
    } catch (const std::system_error&) {
        // No thread to be had: nothing runs, and the window reports the run as stopped.
        mw.progress.Active = false;
        stopped = true;
    }
    bool ended = false;
    int lastShown = 0;
    // Closing the window pauses the worker while the stop question is open, and it resumes the
    // worker if the user declines. The asking flag blocks a second question, and the poll also
    // skips ticks while it is set.
    dialog.onCloseRequest = [&] {
        if (!ended && !asking) {
            asking = true;
            PauseWorker(mw.progress);
            const bool stop = AskWarningQuestion(&dialog, GetText("Msg", texts.breakKey));
            if (stop) {
                stopped = true;
                RequestStop(mw.progress);
            } else {
                ResumeWorker(mw.progress);
            }
            asking = false;
        }
        return false;  // the window goes by itself once the worker has ended
    };

    // Lets other window code stop the run. An open stop question is closed, so exec can end once
    // the worker stops. This is cleared right after exec because it captures locals of this
    // function.
    mw.stopWorkNow = [&] {
        stopped = true;
        RequestStop(mw.progress);
        if (asking) {
            CloseOpenMessageBox();
        }
    };

    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        // Nothing is taken or shown while the stop question is open, and nothing more happens once
        // the end has been handled.
        if (asking || ended) {
            return;
        }
        AppendAddedRows(mw, pending.Take());
        if (mw.progress.Active) {
            const int index = ReadProgress(mw.progress).CurrentIndex;
            // The bar only moves forward and is clamped to its maximum, because the count made up
            // front can be lower than the worker's real index.
            if (index > lastShown) {
                lastShown = index;
                bar->setValue(std::min(index, bar->maximum()));
            }
            return;
        }
        // The worker has cleared Active, so it is joined before the rest of the buffer is taken.
        // That catches paths pushed after the last tick.
        ended = true;
        poll.stop();
        if (worker.joinable()) {
            worker.join();
        }
        AppendAddedRows(mw, pending.Take());
        if (stopped) {
            SetStatusText(mw, GetText("Msg", texts.stoppedKey));
        } else {
            SetStatusText(mw,
                          FillPlaceholders(GetText("Msg", texts.doneKey),
                                           std::to_string(ReadProgress(mw.progress).ResultCount)));
            // The bar is filled only for a run that was not stopped.
            bar->setValue(bar->maximum());
        }
        // The dialog closes itself 700 ms later so the final bar state stays visible. The close
        // request handler never closes it.
        QTimer::singleShot(kCloseDelayMilliseconds, &dialog, [&dialog] { dialog.accept(); });
    });
    poll.start();
    dialog.exec();
    mw.stopWorkNow = nullptr;
    if (worker.joinable()) {
        // Only when the dialog was torn down from outside: the worker must not outlive it.
        RequestStop(mw.progress);
        worker.join();
        AppendAddedRows(mw, pending.Take());
    }
    mw.window->activateWindow();
    mw.list->setFocus();
    // A request to close the window during the run is carried out only here, after the worker has
    // been joined.
    if (mw.closeAfterRun) {
        mw.closeAfterRun = false;
        mw.window->close();
    }
}

RunnerTexts FolderImportTexts() { return kFolderImport; }

void AppendAddedRows(MainWindow& mw, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    mw.model->AppendRows(paths);
    // Runs only while the output folder box is empty. It uses the input folder if one is set, and
    // otherwise the folder of the first path's container, or of the first path when it is not
    // inside a container. The folder also goes into the recent list.
    if (OutputFolderText(mw).empty()) {
        // Beside the first file; for a picture inside a container, beside the container.
        const std::string container = ContainerOfItem(paths.front());
        const std::string folder = !mw.state.InputFolder.empty()
                                       ? mw.state.InputFolder
                                       : FolderOf(container.empty() ? paths.front() : container);
        AddRecentOutFolder(mw.settings, folder);
        mw.state.OutputFolder = folder;
        FillOutputFolderBox(mw);
    }
}

namespace {

// The containers the preferences open, for the next additions to the list.
void ApplyContainerChoice(MainWindow& mw) {
    const int8_t choice = mw.settings.Containers;
    // A settings value outside 0 to 2 falls back to All.
    mw.state.Containers =
        choice >= 0 && choice <= 2 ? static_cast<ContainerChoice>(choice) : ContainerChoice::All;
}

}  // namespace

bool AddInputFileToWindow(MainWindow& mw, const std::string& path) {
    ApplyContainerChoice(mw);
    std::vector<std::string> added;
    // The callback collects every path the queue accepted, since one file can yield several
    // entries. The result counts as success when at least one was accepted.
    const bool ok = AddInputFile(mw.state, path, [&added](const std::string& accepted) {
                        added.push_back(accepted);
                    }) > 0;
    AppendAddedRows(mw, added);
    return ok;
}

std::string AddFilesFilter() {
    // Name filters of the file dialog are case-sensitive here, so both cases are listed.
    auto patterns = [](const std::vector<std::string>& extensions) {
        std::string text;
        for (const std::string& ext : extensions) {
            for (const std::string& form : {ext, UpperAscii(ext)}) {
                text += (text.empty() ? "*." : " *.") + form;
            }
        }
        return text;
    };
    const std::vector<std::string> accepted = DeriveAcceptedExtensions();
    std::string filter = GetText("Dialog", "All Supported Files") + " (" + patterns(accepted) + ")";
    // Descriptions are kept in first-seen order without repeats, and each becomes one filter
    // group. Its group lists only the accepted extensions that share that description.
    std::vector<std::string> descriptions;
    for (const InputFormatInfo& format : InputFormats()) {
        if (std::find(accepted.begin(), accepted.end(), format.ext) != accepted.end() &&
            std::find(descriptions.begin(), descriptions.end(), format.description) ==
                descriptions.end()) {
            descriptions.emplace_back(format.description);
        }
    }
    for (const std::string& description : descriptions) {
        std::vector<std::string> extensions;
        for (const InputFormatInfo& format : InputFormats()) {
            if (description == format.description &&
                std::find(accepted.begin(), accepted.end(), format.ext) != accepted.end()) {
                extensions.emplace_back(format.ext);
            }
        }
        filter += ";;" + description + " (" + patterns(extensions) + ")";
    }
    return filter + ";;" + GetText("Dialog", "All Files") + " (*)";
}

void OpenAddInputChooser(MainWindow& mw) {
    QDialog chooser(mw.window);
    SetObjectNumber(&chooser, ObjectKind::Window, kChooserWindow);
    chooser.setWindowTitle(WindowText(GetText("Menu", "Select Input Files")));
    chooser.setWindowModality(Qt::ApplicationModal);
    chooser.setFixedSize(270, 160);

    struct Choice {
        int button;
        int caption;
        const char* image;
        const char* captionKey;
        int x;
        int captionX;
    };
    const Choice choices[] = {
        {kChooserFilesButton, kChooserFilesCaption, "InFiles", "Select Input File", 30, 10},
        {kChooserFolderButton, kChooserFolderCaption, "InFolder", "Select Input Folder", 160, 140},
    };
    // chosen stays 0 when the chooser is closed without a button, so neither follow-up dialog
    // opens.
    int chosen = 0;
    QPushButton* first = nullptr;
    for (const Choice& choice : choices) {
        auto* button = new QPushButton(&chooser);
        SetObjectNumber(button, ObjectKind::Control, choice.button);
        button->setGeometry(choice.x, 30, 80, 80);
        const QImage& image = SlotImage(mw.pictures, ImageSet::Buttons, choice.image);
        button->setIcon(QIcon(QPixmap::fromImage(image)));
        // A missing image falls back to a 48 by 48 icon size.
        button->setIconSize(image.isNull() ? QSize(48, 48) : image.size());
        button->setToolTip(WindowText(GetText("Menu", choice.captionKey)));
        auto* caption = new QLabel(WindowText(GetText("Menu", choice.captionKey)), &chooser);
        SetObjectNumber(caption, ObjectKind::Control, choice.caption);
        caption->setGeometry(choice.captionX, 120, 120, 30);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setWordWrap(true);
        const int number = choice.button;
        // The lambda captures chosen and chooser by reference, which holds because exec blocks
        // until the chooser is gone. The button number is copied.
        QObject::connect(button, &QPushButton::clicked, &chooser, [&chooser, &chosen, number] {
            chosen = number;
            chooser.accept();
        });
        if (first == nullptr) {
            first = button;
        }
    }
    // Escape (shortcut 368) closes the chooser, as QDialog does by itself.
    first->setFocus();
    chooser.exec();
    mw.window->activateWindow();
    mw.list->setFocus();
    // The follow-up file dialog opens only after the chooser has closed and focus is back on the
    // list.
    if (chosen == kChooserFilesButton) {
        AddFilesDialog(mw);
    } else if (chosen == kChooserFolderButton) {
        AddFolderDialog(mw);
    }
}

bool AddFilesDialog(MainWindow& mw) {
    const QStringList files = QFileDialog::getOpenFileNames(
        mw.window, WindowText(GetText("Dialog", "Select Input Files")), ToQt(mw.state.CurrentFile),
        ToQt(AddFilesFilter()));
    bool any = false;
    for (const QString& file : files) {
        // The call comes before ||, so every file is added even after one has already succeeded.
        any = AddInputFileToWindow(mw, FromQt(file)) || any;
        LetWindowBreathe();
    }
    // The next dialogs start in the folder these files came from.
    if (!files.isEmpty()) {
        // Remembers the last chosen file, which later dialogs use to find their starting folder.
        mw.state.CurrentFile = FromQt(files.back());
    }
    RunLayoutPass(mw);
    return any;
}

void AddFolderDialog(MainWindow& mw) {
    std::string start = mw.state.InputFolder;
    // The dialog starts in the input folder, or failing that in the folder of the last file used.
    if (start.empty() && !mw.state.CurrentFile.empty()) {
        start = FolderOf(mw.state.CurrentFile);
    }
    const std::string folder = FromQt(QFileDialog::getExistingDirectory(
        mw.window, WindowText(GetText("Dialog", "Select Input Folder")), ToQt(start)));
    // An empty result means the dialog was cancelled.
    if (folder.empty() || !IsFolder(folder)) {
        return;
    }
    ResetResultCount(mw);
    // The input folder is stored with a trailing slash.
    mw.state.InputFolder = WithTrailingSlash(folder);
    ImportFolderWithProgress(mw);
}

void ImportListDialog(MainWindow& mw) {
    // The suggested file is list.txt in the folder of the last file used.
    const std::string suggested = FolderOf(mw.state.CurrentFile) + "list.txt";
    const std::string file = FromQt(
        QFileDialog::getOpenFileName(mw.window, WindowText(GetText("Dialog", "Import Input Files")),
                                     ToQt(suggested), ListFileFilter()));
    // Cancelled, missing and empty list files are all ignored.
    if (file.empty() || PathSize(file) <= 0) {
        return;
    }
    ImportListFile(mw, file);
}

void ImportListFile(MainWindow& mw, const std::string& path) {
    ResetResultCount(mw);
    // ImportListWithProgress counts the lines of CurrentFile, so it must hold the list path before
    // that call.
    mw.state.CurrentFile = path;
    ImportListWithProgress(mw);
}

void ExportListDialog(MainWindow& mw) {
    if (mw.model->Count() == 0) {
        ShowWarning(mw.window, GetText("Msg", "Empty input files"));
        return;
    }
    const std::string suggested = FolderOf(mw.state.CurrentFile) + "list.txt";
    const std::string file = FromQt(QFileDialog::getSaveFileName(
        mw.window, WindowText(GetText("Dialog", "Export Input Files")), ToQt(suggested),
        ListFileFilter(), nullptr, QFileDialog::DontConfirmOverwrite));
    if (!file.empty()) {
        ExportListFile(mw, file);
    }
}

bool ExportListFile(MainWindow& mw, std::string path) {
    if (!HasFileExtension(path)) {
        path += ".txt";
    }
    // It asks only about an existing non-empty file. An existing empty file is overwritten without
    // a question.
    if (PathSize(path) > 0 &&
        !AskWarningQuestion(mw.window, GetText("Msg", "Ask overwrite file"))) {
        return false;
    }
    ResetResultCount(mw);
    mw.state.CurrentFile = path;
    ExportWithProgress(mw, path);
    return true;
}

void SelectOutputFolder(MainWindow& mw) {
    std::string start = mw.state.OutputFolder;
    // Text typed in the output folder box takes precedence over the stored folder as the starting
    // point.
    if (!OutputFolderText(mw).empty()) {
        start = FolderOf(OutputFolderText(mw));
    }
    const std::string folder = FromQt(QFileDialog::getExistingDirectory(
        mw.window, WindowText(GetText("Dialog", "Select Output Folder")), ToQt(start)));
    if (!folder.empty() && IsFolder(folder)) {
        const std::string chosen = WithTrailingSlash(folder);
        AddRecentOutFolder(mw.settings, chosen);
        mw.state.OutputFolder = chosen;
        FillOutputFolderBox(mw);
    }
    // The layout pass runs even when the dialog was cancelled.
    RunLayoutPass(mw);
}

void ImportFolderWithProgress(MainWindow& mw) {
    ApplyContainerChoice(mw);
    // The bar's maximum is the number of folder entries, counted before the worker starts.
    RunWithProgress(mw, kFolderImport, CountFolderEntries(mw.state.InputFolder),
                    [&mw](const AddedFileObserver& observer) {
                        FolderImportWorker(mw.state, mw.progress, observer);
                    });
}

void ImportListWithProgress(MainWindow& mw) {
    // CountLines gives a 64-bit count, which is capped to int for the bar range.
    const int64_t lines = CountLines(mw.state.CurrentFile) + 1;
    ApplyContainerChoice(mw);
    RunWithProgress(mw, kListImport,
                    static_cast<int>(std::min<int64_t>(lines, std::numeric_limits<int>::max())),
                    [&mw](const AddedFileObserver& observer) {
                        ListImportWorker(mw.state, mw.progress, observer);
                    });
}

void ExportWithProgress(MainWindow& mw, const std::string& listPath) {
    // The paths are copied on the window thread before the worker starts, so the worker never
    // touches the model. rows and listPath outlive the worker because RunWithProgress returns only
    // after joining it.
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(mw.model->Count()));
    for (int i = 0; i < mw.model->Count(); ++i) {
        rows.push_back(FromQt(mw.model->Text(i)));
    }
    RunWithProgress(mw, kExport, static_cast<int>(rows.size()),
                    [&mw, &rows, &listPath](const AddedFileObserver&) {
                        ListExportWorker(listPath, rows, mw.progress);
                    });
}

void CopySelection(MainWindow& mw) {
    QString text;
    for (int row : SelectedRows(mw)) {
        // Rows are joined with CRLF, and the trailing line break is removed afterwards.
        text += mw.model->Text(row) + QStringLiteral("\r\n");
    }
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

void RemoveListRows(MainWindow& mw, const std::vector<int>& rows) {
    // Above 16 rows, the removed paths go into a set and the queue is rebuilt once, keeping each
    // remaining entry's path and subfolder in order. Smaller deletions remove paths one at a time.
    // Either way, the queue changes before the model, because the paths are read from model rows
    // by index.
    if (rows.size() > kQueueRebuildThreshold) {
        std::unordered_set<std::string> gone;
        for (int row : rows) {
            gone.insert(FromQt(mw.model->Text(row)));
        }
        std::vector<ConversionQueue::Entry> kept;
        for (const ConversionQueue::Entry& entry : mw.state.Queue.Entries()) {
            if (gone.count(entry.path) == 0) {
                kept.push_back(entry);
            }
        }
        mw.state.Queue.Clear();
        for (const ConversionQueue::Entry& entry : kept) {
            mw.state.Queue.Add(entry.path, entry.subfolder);
        }
    } else {
        for (int row : rows) {
            mw.state.Queue.Remove(FromQt(mw.model->Text(row)));
        }
    }
    mw.model->RemoveRows(rows);
}

void DeleteSelection(MainWindow& mw) {
    const std::vector<int> rows = SelectedRows(mw);
    if (rows.empty()) {
        return;
    }
    RemoveListRows(mw, rows);
    // The row that took the place of the last removed one is selected (the new last row when
    // that place is past the end).
    const int count = mw.model->Count();
    if (count == 0) {
        return;
    }
    // With 10 rows and {2, 3, 7} removed, 7 rows remain and place = 7 - 3 + 1 = 5, where the old
    // row 8 now sits. If {8, 9} are removed from 10 rows, place 8 is clamped to the new last row,
    // 7.
    const int place = std::min(rows.back() - static_cast<int>(rows.size()) + 1, count - 1);
    const QModelIndex index = mw.model->index(place, 0);
    mw.list->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current index to the selected row without changing the selection again.
    mw.list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void SelectAllRows(MainWindow& mw) {
    if (mw.model->Count() > 0) {
        mw.list->clearSelection();
        mw.list->selectAll();
    }
}

void DropPaths(MainWindow& mw, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    // The result count is reset once for the whole drop.
    ResetResultCount(mw);
    for (const std::string& path : paths) {
        // Each dropped folder becomes the input folder and is imported behind its own progress
        // dialog before the next path is handled.
        if (IsFolder(path)) {
            mw.state.InputFolder = WithTrailingSlash(path);
            ImportFolderWithProgress(mw);
        }
        AddInputFileToWindow(mw, path);
        LetWindowBreathe();
    }
}

}  // namespace tessaro
