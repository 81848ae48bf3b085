// The windows the main window opens that are built elsewhere: the preferences dialog, the
// about box, the converter finder, the update checks, the uninstall prompt and the screenshot
// mode. Until those are built these show nothing.
#pragma once

class QWidget;

namespace tessaro {

struct MainWindow;

// Preferences (command 17; command 8 with PreferencesStartPage 3). When the dialog is
// confirmed it sets RunState.PendingRebuild and calls RebuildAfterPreferences.
void ShowPreferencesDialog(MainWindow& window);
// About box (command 24).
void ShowAboutDialog(QWidget* owner);
// Converter finder (command 16).
void ShowConverterFinder(QWidget* owner);
// Manual update check (command 23).
void RunManualUpdateCheck(QWidget* owner);
// Scheduled update check at the end of the start-up.
void RunScheduledUpdateCheck(QWidget* owner);
// The uninstall prompt ("-U"); returns the process exit code.
int RunUninstallPrompt();
// The screenshot mode ("-T") on a finished main window; returns the process exit code.
int RunScreenshotMode(MainWindow& window);

}  // namespace tessaro
