/*
 * Opens the windows that the main window hands off to other modules, passing along the window's
 * settings, state and pictures. The preferences dialog gets the configuration path, the theme
 * catalogue and an icon callback; when its changes are applied, its rebuild request goes into
 * RunState before RebuildAfterPreferences runs. The screenshot staging builds a loaded window,
 * fills it as a normal start does and returns its top-level widget.
 */
#include "ui/main/other_windows.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeView>

#include "app/formats.h"
#include "app/globals.h"
#include "engine/run/progress.h"
#include "persist/config.h"
#include "persist/language.h"
#include "platform/paths.h"
#include "ui/common/qt_text.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/converter_finder.h"
#include "ui/dialogs/screenshot.h"
#include "ui/dialogs/update_prompts.h"
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_ids.h"
#include "ui/main/main_window.h"
#include "ui/main/window_front_end.h"
#include "ui/prefs/preferences.h"

namespace tessaro {

void ShowPreferencesDialog(MainWindow& mw) {
    PreferencesServices services;
    services.configPath = mw.state.ConfigPath;
    for (const auto& [id, name] : mw.catalogue) {
        services.themes.push_back({id, name});
    }
    MainWindow* target = &mw;
    // The callback reads the "New" picture of the Icons set each time the dialog calls it, so it
    // uses the window's pictures as they are at that moment.
    services.formatIcon = [target] {
        return QIcon(QPixmap::fromImage(SlotImage(target->pictures, ImageSet::Icons, "New")));
    };
    // The start page is read and reset to 0, so the next opening starts on page 0 unless a command
    // sets it again; an out-of-range value also falls back to page 0.
    const int page = mw.state.PreferencesStartPage;
    mw.state.PreferencesStartPage = 0;
    const PreferencesOutcome outcome = OpenPreferencesDialog(
        mw.window, static_cast<PrefPage>(page >= 0 && page < kPrefPageCount ? page : 0),
        mw.settings, services);
    if (outcome.applied) {
        // This must be set first, because RebuildAfterPreferences reads it to choose between
        // rebuilding the toolbar icons (2) and the whole theme (1).
        mw.state.PendingRebuild = outcome.pendingRebuild;
        RebuildAfterPreferences(mw, outcome.outputFormat);
    }
}

void ShowAboutDialog(MainWindow& mw) {
    OpenAboutDialog(mw.window, QPixmap::fromImage(mw.pictures.images[kBannerSlot]));
}

void ShowConverterFinder(MainWindow& mw) { OpenConverterFinder(mw.window); }

void RunManualUpdateCheck(MainWindow& mw) { CheckForUpdate(mw.window); }

void RunScheduledUpdateCheck(MainWindow& mw) { ScheduledUpdateCheck(mw.window, mw.settings); }

std::unique_ptr<QWidget> StageMainWindowForScreenshot(const ScreenshotStage& stage) {
    // The static holder keeps the window's record alive for the whole process, while the caller
    // gets ownership of its QMainWindow widget; each call replaces the previous record.
    static std::unique_ptr<MainWindow> staged;
    staged = BuildLoadedMainWindow();
    MainWindow& mw = *staged;
    mw.screenshotMode = true;
    if (mw.settings.RecentOutFolders.empty()) {
        mw.folderBox->addItem(QString());
    }
    FillOutputFormatBox(mw);
    RunCommand(mw, kCmdNew);
    for (const std::string& path : stage.inputPaths) {
        AddInputFileToWindow(mw, path);
    }
    // With six or more inputs, the list scrolls so that row 5, the sixth, is in view.
    if (stage.inputPaths.size() >= 6) {
        mw.list->scrollTo(mw.model->index(5, 0));
    }
    // The stage's folder replaces both the recent folders and the current output folder before box
    // 5 is refilled from them.
    mw.settings.RecentOutFolders = stage.outputFolder;
    mw.state.OutputFolder = stage.outputFolder;
    FillOutputFolderBox(mw);
    mw.convertButton->setFocus();
    return std::unique_ptr<QWidget>(mw.window);
}

}  // namespace tessaro
