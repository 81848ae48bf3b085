/*
 * Declares once the main window's commands (caption key, shortcut, icon) and the id lists for its
 * menus, list popup and toolbar. The accessors hand out spans over the static arrays, so the spans
 * stay valid for the whole run. Menu and toolbar builders pair each id with its row through
 * FindCommand, and kSeparator stands for a dividing line. The list popup and the Edit menu share
 * one array, so they always show the same items.
 */
#include "ui/main/commands.h"

#include "ui/main/main_ids.h"

namespace tessaro {
namespace {

// clang-format off
constexpr CommandRow kCommands[] = {
    {kCmdNew,                 "New",                   "Ctrl+N",   "New"},
    {kCmdExit,                "Exit",                  "Alt+X",    "Exit"},
    {kCmdAddInputFiles,       "Select Input Files",    "",         "Add"},
    {kCmdSelectOutputFolder,  "Select Output Folder",  "",         "OutFolder"},
    {kCmdOutputFormatOptions, "Output Format Options", "",         "OutFormat"},
    {kCmdImportFiles,         "Import Input Files",    "",         "ImportFiles"},
    {kCmdExportFiles,         "Export Input Files",    "",         "ExportFiles"},
    {kCmdCopy,                "Copy",                  "Ctrl+C",   "Copy"},
    {kCmdDelete,              "Delete",                "Ctrl+Del", "Delete"},
    {kCmdSelectAll,           "Select All",            "Ctrl+A",   "SelectAll"},
    {kCmdConvert,             "Convert",               "F5",       "Convert"},
    {kCmdCustomConverter,     "Custom Converter",      "",         "CustomConverter"},
    {kCmdPreferences,         "Preferences",           "",         "Preferences"},
    {kCmdManual,              "Manual",                "F1",       "Help"},
    {kCmdSendFeedback,        "Send Feedback",         "",         "Email"},
    {kCmdVisitHomepage,       "Visit Homepage",        "",         "Web"},
    {kCmdCheckForNewVersion,  "Check For New Version", "",         "Updates"},
    {kCmdAbout,               "About",                 "",         "About"},
};

// A one-letter alias so that the id lists below stay short.
constexpr int S = kSeparator;
// Each id in these lists has a row in kCommands, so FindCommand finds every entry other than a
// separator.
constexpr int kFileMenu[] = {kCmdNew, S, kCmdAddInputFiles, kCmdSelectOutputFolder, S,
                             kCmdImportFiles, kCmdExportFiles, S, kCmdExit};
constexpr int kEditMenu[] = {kCmdCopy, kCmdDelete, S, kCmdSelectAll};
constexpr int kConverterMenu[] = {kCmdConvert, S, kCmdCustomConverter, S, kCmdPreferences};
constexpr int kHelpMenu[] = {kCmdManual, S, kCmdSendFeedback, kCmdVisitHomepage,
                             kCmdCheckForNewVersion, S, kCmdAbout};
constexpr int kToolbar[] = {kCmdNew, kCmdAddInputFiles, kCmdSelectOutputFolder, S,
                            kCmdPreferences, S, kCmdConvert, S, kCmdManual, kCmdSendFeedback,
                            kCmdVisitHomepage, kCmdCheckForNewVersion};

// The order here is the order of the menu bar.
const MenuDefinition kMainMenuBar[] = {
    {"File", kFileMenu}, {"Edit", kEditMenu}, {"Converter", kConverterMenu}, {"Help", kHelpMenu}};
// clang-format on

}  // namespace

std::span<const CommandRow> CommandRows() { return kCommands; }

// This is a linear scan over the table. If an id appeared twice, its first row would win.
const CommandRow* FindCommand(int id) {
    for (const CommandRow& row : kCommands) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

std::span<const MenuDefinition> MainMenuDefinitions() { return kMainMenuBar; }
// The popup reuses the Edit menu's array, so any change to that menu changes the popup too.
std::span<const int> ListPopupItems() { return kEditMenu; }
std::span<const int> MainToolbarItems() { return kToolbar; }

}  // namespace tessaro
