/*
 * Runs the preferences window modally and turns what it recorded into the outcome the main window
 * acts on.
 */
#include "ui/prefs/preferences.h"

#include <QDialog>

#include "persist/config.h"
#include "ui/prefs/pref_window.h"

namespace tessaro {

PreferencesOutcome OpenPreferencesDialog(QWidget* parent, PrefPage startPage,
                                         ConverterSettings& settings,
                                         const PreferencesServices& services) {
    std::unique_ptr<PreferencesWindow> window =
        CreatePreferencesWindow(parent, startPage, settings, services);
    window->dialog->exec();
    PreferencesOutcome outcome = window->outcome;
    // The configuration text is compared after the dialog closes, so any difference counts,
    // whichever button closed the window.
    outcome.settingsChanged = ConfigurationText(settings) != window->textAtOpening;
    // Without OK or a confirmed Defaults, the rebuild work and format choice the window recorded
    // are discarded.
    if (!outcome.applied) {
        outcome.pendingRebuild = 0;
        outcome.outputFormat = -1;
    }
    return outcome;
}

}  // namespace tessaro
