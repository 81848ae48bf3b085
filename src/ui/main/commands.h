// The main window's commands, menus and toolbar, each declared once.
#pragma once

#include <span>

namespace tessaro {

// A command: its Menu-group caption key, the shortcut shown after a tab in menu items ("" for
// none) and its icon key.
struct CommandRow {
    int id;
    const char* menuKey;
    const char* shortcut;
    const char* icon;
};

// Marks a separator in the item lists below.
inline constexpr int kSeparator = -1;

struct MenuDefinition {
    const char* titleKey;  // Menu group
    std::span<const int> items;
};

std::span<const CommandRow> CommandRows();
// The row of a command number; nullptr for an unknown number.
const CommandRow* FindCommand(int id);
// File, Edit, Converter and Help, in order.
std::span<const MenuDefinition> MainMenuDefinitions();
std::span<const int> ListPopupItems();
std::span<const int> MainToolbarItems();

}  // namespace tessaro
