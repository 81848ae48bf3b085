// The main window: menu bar, toolbar, file list, output folder and format rows, the Convert
// button and the status bar; its commands and the exit steps.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/run/progress.h"
#include "themes/image_slots.h"
#include "ui/main/layout.h"

class QComboBox;
class QMimeData;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QToolBar;
class QTreeView;

namespace tessaro {

class FileListModel;

// The top-level window; it hands its close, resize and drop events to the procedures below.
class MainFrame : public QMainWindow {
  public:
    using QMainWindow::QMainWindow;
    std::function<bool()> onClose;  // false keeps the window open
    std::function<void()> onResize;
    std::function<void(const std::vector<std::string>&)> onDrop;

    // Takes the local paths of dropped data (text/uri-list) and hands them to onDrop once the
    // drop has been answered. False when the data names no local path.
    bool TakeDroppedData(const QMimeData& data);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Everything the main window's procedures work on. The records are the process-wide ones in
// the program and private ones in the tests.
struct MainWindow {
    MainWindow(ConverterSettings& s, RunState& r, ProgressState& p, ImageSlots& i)
        : settings(s), state(r), progress(p), pictures(i) {}

    ConverterSettings& settings;
    RunState& state;
    ProgressState& progress;
    ImageSlots& pictures;
    ThemeCatalogue catalogue;
    std::string gfxFolder;   // theme packs, with a trailing "/"
    std::string manualPath;  // the HTML user manual

    MainFrame* window = nullptr;
    QWidget* client = nullptr;
    QTreeView* list = nullptr;
    FileListModel* model = nullptr;
    QLabel* folderCaption = nullptr;
    QComboBox* folderBox = nullptr;
    QToolBar* folderToolbar = nullptr;
    QLabel* formatCaption = nullptr;
    QComboBox* formatBox = nullptr;
    QToolBar* formatToolbar = nullptr;
    QPushButton* convertButton = nullptr;
    QToolBar* toolbar = nullptr;
    QMenu* popup = nullptr;
    QLabel* status = nullptr;
    LayoutMetrics metrics;
    bool listShortcutsInstalled = false;
    // While a conversion runs: asks the stop question; true when the user chose to stop.
    std::function<bool()> askStopRun;
    // Set when the window was asked to close during a run; it closes when the run has ended.
    bool closeAfterRun = false;
    // Set by the screenshot mode: no update check at the end of the start-up.
    bool screenshotMode = false;
};

// Builds the window, hidden, at X, Y with the inner size Width x Height of the settings:
// menus, toolbars, status bar, client area with its controls, window-wide shortcuts.
std::unique_ptr<MainWindow> BuildMainWindow(ConverterSettings& settings, RunState& state,
                                            ProgressState& progress, ImageSlots& pictures,
                                            ThemeCatalogue catalogue, std::string gfxFolder,
                                            std::string manualPath);

// Finishes the start-up: maximised state, the output boxes, the New command, shows the window,
// one layout pass and (outside the screenshot mode) the scheduled update check.
void FinishMainWindow(MainWindow& window);

// Installs the shortcuts Ctrl+C, Ctrl+Del and Ctrl+A; the file list's first event does it
// (again changes nothing).
void InstallListShortcuts(MainWindow& window);

// Runs a command by its number (menu item, toolbar button or shortcut).
void RunCommand(MainWindow& window, int command);

// Places the controls for the window's current size.
void RunLayoutPass(MainWindow& window);

// Refills box 5 from RecentOutFolders (unless that is empty) and selects OutputFolder, or the
// first item when it is not in the list.
void FillOutputFolderBox(MainWindow& window);
// Fills box 7 with the output formats and selects OutputFormatExt (the first when unknown).
void FillOutputFormatBox(MainWindow& window);
// Text of status bar field 0.
void SetStatusText(MainWindow& window, const std::string& text);
std::string StatusText(const MainWindow& window);
// The text box 5 shows.
std::string OutputFolderText(const MainWindow& window);

// After the preferences dialog: rebuilds by RunState.PendingRebuild (2: the toolbar icons,
// 1: the whole theme), selects `formatIndex` in box 7 and refills box 5 when its item count
// differs from OutFoldersNumber.
void RebuildAfterPreferences(MainWindow& window, int formatIndex);

// The exit steps: window placement into the settings (unless minimised), the recent folders
// cleared when OutFoldersHistory is 0, and the configuration saved to state.ConfigPath.
void RunExitSteps(MainWindow& window);

// Opens a file, web address or mail link with the desktop's default program.
void OpenExternal(const std::string& target);

}  // namespace tessaro
