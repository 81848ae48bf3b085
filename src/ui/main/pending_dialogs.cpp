/*
 * Empty bodies for the dialog entry points: each one shows nothing, and the two that return an
 * exit code return 0.
 */
#include "ui/main/pending_dialogs.h"

namespace tessaro {

void ShowPreferencesDialog(MainWindow&) {}
void ShowAboutDialog(QWidget*) {}
void ShowConverterFinder(QWidget*) {}
void RunManualUpdateCheck(QWidget*) {}
void RunScheduledUpdateCheck(QWidget*) {}
int RunUninstallPrompt() { return 0; }
int RunScreenshotMode(MainWindow&) { return 0; }

}  // namespace tessaro
