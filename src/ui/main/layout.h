// Where the main window's controls sit: the first layout and the layout pass that follows the
// window's size, each declared once as a table of rules.
#pragma once

#include <span>

namespace tessaro {

// The objects the layout places.
enum class LayoutObject {
    ClientArea,
    FileList,
    ListColumn,
    OutputFolderCaption,
    OutputFolderBox,
    OutputFolderToolbar,
    OutputFormatCaption,
    OutputFormatBox,
    OutputFormatToolbar,
    ConvertButton,
    Preview,
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// One value of a rule: kept as it is, a constant, or W or B less a constant.
struct LayoutValue {
    enum Kind { Keep, Fixed, WidthLess, BodyLess } kind = Keep;
    int amount = 0;
};

struct LayoutRule {
    LayoutObject object;
    LayoutValue x, y, width, height;
};

// The measured heights the layout pass needs.
struct LayoutMetrics {
    int menuHeight = 0;
    int toolbarHeight = 0;
    int statusBarHeight = 0;
};

// The first layout (inside the client area), for a window whose client area is `width` wide
// and `height` tall as stored in the settings.
std::span<const LayoutRule> FirstLayoutRules();
// The layout pass, run on every size change of the window.
std::span<const LayoutRule> LayoutPassRules();

// Applies `rule` to `current` for a window of inner size w x h: B = h - menu - toolbar -
// status bar height.
Rect ApplyLayoutRule(const LayoutRule& rule, Rect current, int w, int h,
                     const LayoutMetrics& metrics);

// The rule of an object in a table; nullptr when the table does not place it.
const LayoutRule* FindLayoutRule(std::span<const LayoutRule> rules, LayoutObject object);

// The smallest inner size of the main window.
inline constexpr int kMinimumWindowWidth = 510;
inline constexpr int kMinimumWindowHeight = 330;

}  // namespace tessaro
