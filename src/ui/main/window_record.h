// The record of the main window that its procedures share (the frame, the controls, the
// process-wide records it works on) and the small helpers on it that dialogs started from the
// window also use: icons, the output boxes and the status text.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
class QToolBar;
class QTreeView;

namespace tessaro {

class FileListModel;
class PreviewPane;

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
    PreviewPane* preview = nullptr;
    QToolBar* toolbar = nullptr;
    QMenu* popup = nullptr;
    QLabel* status = nullptr;
    LayoutMetrics metrics;
    bool listShortcutsInstalled = false;
    // While a conversion runs: asks the stop question; true when the user chose to stop.
    std::function<bool()> askStopRun;
    // While a conversion or an import runs: stops it after the file in hand, without asking
    // (a question already open is answered "No").
    std::function<void()> stopWorkNow;
    // Set when the window was asked to close during a run or an import; it closes when that
    // has ended.
    bool closeAfterRun = false;
    // Set by the screenshot mode: no update check at the end of the start-up.
    bool screenshotMode = false;
    // Milliseconds on a steady clock, read by the progress dialog for its time estimate;
    // unset it is the system's steady clock (the tests give one of their own).
    std::function<int64_t()> clock;
};

// The size of the small icons of menus, boxes and toolbars 2 and 3.
inline constexpr int kSmallIconSize = 16;

// The picture of slot `key` of `set` as an icon of `size` pixels (scaled when the picture has
// another size); an empty icon when the slot is empty.
QIcon IconOf(const MainWindow& window, ImageSet set, std::string_view key, int size);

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

}  // namespace tessaro
