// The main window: menu bar, toolbar, file list, output folder and format rows, the Convert
// button and the status bar; its commands and the exit steps.
#pragma once

#include <QMainWindow>
#include <QRect>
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
#include "ui/main/window_record.h"

class QComboBox;
class QMimeData;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QToolBar;
class QTreeView;

namespace tessaro {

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

// After the preferences dialog: rebuilds by RunState.PendingRebuild (2: the toolbar icons,
// 1: the whole theme), selects `formatIndex` in box 7 and refills box 5 when its item count
// differs from OutFoldersNumber.
void RebuildAfterPreferences(MainWindow& window, int formatIndex);

// The exit steps: window placement into the settings (unless minimised), the recent folders
// cleared when OutFoldersHistory is 0, and the configuration saved to state.ConfigPath.
void RunExitSteps(MainWindow& window);

// Ends the window as the user would, without questions: a conversion or import in progress
// stops after the file in hand and the window closes when it has; otherwise every window
// closes now (open dialogs as if cancelled).
void EndForTermination(MainWindow& window);

// Where a window that wants `wanted` (position and inner size) opens, given the available
// areas of the screens (the primary first): on the screen that shows most of it (else the
// first), no larger than that screen (nor smaller than the smallest window) and moved so
// that all of it is on that screen. `wanted` itself when there is no screen.
QRect PlaceOnScreen(const QRect& wanted, const std::vector<QRect>& areas);

// Opens a file, web address or mail link with the desktop's default program.
void OpenExternal(const std::string& target);

}  // namespace tessaro
