// The preferences window as a record of its widgets, with the procedures that build it from the
// tables of pref_table.h, fill it from the settings, govern it by the rules and write it back.
// OpenPreferencesDialog (preferences.h) runs it modally; tests drive it directly.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "ui/prefs/pref_table.h"
#include "ui/prefs/preferences.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace tessaro {

class PairSpinBox;

// The widgets of one row; which of them exist depends on the row's kind.
struct RowWidgets {
    const PrefRow* row = nullptr;
    QLabel* label = nullptr;
    QWidget* field = nullptr;       // holds the row's controls (hidden with the row)
    QComboBox* list = nullptr;      // every list kind
    QCheckBox* check = nullptr;     // Checkbox
    QLineEdit* edit = nullptr;      // Number, Text, ImagePath, the colour text of ColourRow
    QComboBox* unit = nullptr;      // Number
    QSlider* slider = nullptr;      // Pair, GammaPair
    PairSpinBox* spin = nullptr;    // Pair, GammaPair
    QPushButton* button = nullptr;  // browse button, or the swatch button of ColourRow
    QDateTimeEdit* dateTime = nullptr;
};

// A page's host of panels: exactly one panel, or a blank, is shown.
struct PanelWidgets {
    const PrefPanel* panel = nullptr;
    QWidget* widget = nullptr;
    QStackedWidget* host = nullptr;
    QWidget* blank = nullptr;
};

struct PreferencesWindow {
    QPointer<QDialog> dialog;  // owns every widget below
    QTreeWidget* selector = nullptr;
    QLabel* header = nullptr;
    QStackedWidget* pages = nullptr;
    QPushButton* defaultsButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    std::vector<RowWidgets> rows;       // parallel to PrefRows()
    std::vector<PanelWidgets> panels;   // parallel to PrefPanels()
    std::vector<std::string> themeIds;  // the identifier of each theme list item

    ConverterSettings* settings = nullptr;
    PreferencesServices services;
    std::string textAtOpening;  // the configuration text of the record when it opened
    PreferencesOutcome outcome;

    ~PreferencesWindow();
};

// Builds and fills the window (hidden) over `parent` on `startPage`. An empty watermark font
// list in `settings` is first set to the current font's name. The window edits `settings`,
// which must outlive it.
std::unique_ptr<PreferencesWindow> CreatePreferencesWindow(QWidget* parent, PrefPage startPage,
                                                           ConverterSettings& settings,
                                                           const PreferencesServices& services);

// The widgets of the row with that id ("Page/panel/key"), or nullptr.
RowWidgets* FindRowWidgets(PreferencesWindow& window, std::string_view id);

// Applies one rule from its controller's current state.
void ApplyRule(PreferencesWindow& window, RuleId rule);
// Shows the page at `index` and names it in the header; an index outside 0-8 changes nothing.
void ShowPage(PreferencesWindow& window, int index);

// What the requesters do once the user has chosen. They are separate so that they can be
// driven without the platform's modal dialogs.
// Colour row: shows `colour` unless it is the colour shown already.
void ApplyChosenColour(PreferencesWindow& window, RowWidgets& row, uint32_t colour);
// Colour list: appends `colour` to the list and to its setting when absent, then selects it.
void ApplyChosenListColour(PreferencesWindow& window, RowWidgets& row, uint32_t colour);
// Font list: takes the face name without commas, appends it when absent, selects it, and
// shows the size and the style.
void ApplyChosenFont(PreferencesWindow& window, RowWidgets& row, const std::string& face,
                     int pointSize, bool bold, bool italic);

// OK: writes every row into the settings, derives the colour-correction flag, saves the
// configuration and closes the window.
void AcceptPreferences(PreferencesWindow& window);
// Defaults: asks; when confirmed, resets the settings, saves them and closes the window.
void ResetPreferencesToDefaults(PreferencesWindow& window);

}  // namespace tessaro
