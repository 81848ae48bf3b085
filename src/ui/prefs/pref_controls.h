// The controls of the preferences window: one sync helper per control kind, which builds the
// row's widgets, fills them from the settings and writes them back. Internal to the window.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "ui/prefs/pref_window.h"

class QHBoxLayout;

namespace tessaro {

// Rows are 30 pixels apart, labels at least 160 wide, controls at least 240.
inline constexpr int kRowPitch = 30;
inline constexpr int kLabelWidth = 160;
inline constexpr int kControlWidth = 240;

// A text of the language table as a window text.
QString UiText(const char* group, std::string_view key);
QString PrefText(std::string_view key);

// Where a row's controls go while it is built.
struct RowBuild {
    PreferencesWindow& window;
    RowWidgets& row;
    QHBoxLayout* box;  // the row's field
};

// The sync helper of a control kind.
struct KindOps {
    void (*build)(RowBuild&);  // creates the row's controls and wires their own behaviour
    void (*fill)(PreferencesWindow&, RowWidgets&);         // settings -> controls
    void (*store)(PreferencesWindow&, const RowWidgets&);  // controls -> settings
};
const KindOps& OpsOf(const PrefRow& row);

// The widget a row's label names and the keyboard reaches first; it carries the row's id.
QWidget* MainControl(const RowWidgets& row);

// The identifier of the theme the theme list shows; with no theme installed the stored one,
// since there is nothing to choose from.
std::string SelectedTheme(const PreferencesWindow& window, const RowWidgets& row);

}  // namespace tessaro
