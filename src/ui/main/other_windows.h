// The windows the main window opens that are built in ui/dialogs and ui/prefs: the
// preferences dialog, the About box, the converter finder, the update checks, and the main
// window staged for the screenshot mode.
#pragma once

#include <memory>

class QWidget;

namespace tessaro {

struct MainWindow;
struct ScreenshotStage;

// Preferences (command 17; command 8 sets PreferencesStartPage 3 first). When the dialog is
// confirmed or reset it rebuilds what its changes ask for (RebuildAfterPreferences).
void ShowPreferencesDialog(MainWindow& window);
// About box (command 24), with the banner of image slot 0.
void ShowAboutDialog(MainWindow& window);
// Converter finder (command 16).
void ShowConverterFinder(MainWindow& window);
// Manual update check (command 23).
void RunManualUpdateCheck(MainWindow& window);
// Scheduled update check at the end of the start-up.
void RunScheduledUpdateCheck(MainWindow& window);

// The main window as the screenshot mode shows it: loaded like a normal start, the stage's
// inputs in its list, the stage's output folder in box 5, the focus on the Convert button;
// not shown. The window's records stay with the process.
std::unique_ptr<QWidget> StageMainWindowForScreenshot(const ScreenshotStage& stage);

}  // namespace tessaro
