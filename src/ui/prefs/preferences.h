// The preferences dialog: the nine-page editor of the settings record.
#pragma once

#include <QIcon>
#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "ui/prefs/pref_table.h"

class QWidget;

namespace tessaro {

// One installed theme pack: its identifier (the pack's file name without ".zip") and the
// display name from its "theme.cfg" (a pack with an empty name is not offered).
struct ThemeChoice {
    std::string id;
    std::string displayName;
};

// What the dialog needs from the rest of the window front end.
struct PreferencesServices {
    std::string configPath;           // the configuration file saved on OK and Defaults
    std::vector<ThemeChoice> themes;  // the theme catalogue, in any order
    // The current theme's small "New" icon for the items of the format lists; a null or
    // empty function gives a plain file icon of the widget style.
    std::function<QIcon()> formatIcon;
    // The picture of a page selector entry; a null function (or a null icon) shows none.
    std::function<QIcon(PrefPage)> pageIcon;
};

// How the dialog ended, for the main window.
struct PreferencesOutcome {
    // True when OK or a confirmed Defaults wrote the record and saved the configuration.
    bool applied = false;
    // True when the record differs from what it was before the dialog opened. Besides OK and
    // Defaults, a font or colour added to the watermark lists is kept even after Cancel.
    bool settingsChanged = false;
    // Work for the main window when `applied`: 0 none, 1 the theme changed (reload the theme,
    // rebuild menus, toolbars and pictures), 2 only the icon size changed (reload the toolbar
    // icons and rebuild the toolbar).
    int pendingRebuild = 0;
    // Index into the output extension table selected in the dialog when it closed through OK
    // or Defaults (for the main window's output format box); -1 otherwise.
    int outputFormat = -1;
};

// Opens the dialog modally over `parent` (centred on it; null for none) on `startPage`,
// edits `settings` and, on OK or confirmed Defaults, saves it to `services.configPath`.
// The caller resets its own start-page record and acts on the outcome's rebuild value.
PreferencesOutcome OpenPreferencesDialog(QWidget* parent, PrefPage startPage,
                                         ConverterSettings& settings,
                                         const PreferencesServices& services);

}  // namespace tessaro
