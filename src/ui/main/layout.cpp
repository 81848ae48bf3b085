/*
 * Holds the two layout tables as constant arrays and resolves one rule at a time. Each of a rule's
 * four values is kept as it is, set to a constant, or taken as the inner width W or the body
 * height B less a constant. The first table places the client area's children with constants only,
 * sized for the smallest window. The second gives the same places relative to W and B, so a
 * 510-wide window gets a 380-wide list from either table. Callers walk a table in order or look up
 * one object's rule.
 */
#include "ui/main/layout.h"

namespace tessaro {
namespace {

// Shorthands for the four kinds of LayoutValue; Keep() is the default value, with amount 0.
constexpr LayoutValue Keep() { return {}; }
constexpr LayoutValue Fixed(int n) { return {LayoutValue::Fixed, n}; }
constexpr LayoutValue WLess(int n) { return {LayoutValue::WidthLess, n}; }
constexpr LayoutValue BLess(int n) { return {LayoutValue::BodyLess, n}; }

using O = LayoutObject;

// The client area's own first place is set by the window; only its children are listed.
// clang-format off
constexpr LayoutRule kFirstLayout[] = {
    {O::FileList,            Fixed(10),  Fixed(10),  Fixed(380), Fixed(100)},
    {O::ListColumn,          Keep(),     Keep(),     Fixed(290), Keep()},
    {O::OutputFolderCaption, Fixed(10),  Fixed(115), Fixed(380), Fixed(20)},
    {O::OutputFolderBox,     Fixed(10),  Fixed(130), Fixed(380), Fixed(21)},
    {O::OutputFolderToolbar, Fixed(396), Fixed(129), Fixed(24),  Fixed(24)},
    {O::OutputFormatCaption, Fixed(10),  Fixed(155), Fixed(380), Fixed(20)},
    {O::OutputFormatBox,     Fixed(10),  Fixed(170), Fixed(380), Fixed(21)},
    {O::OutputFormatToolbar, Fixed(396), Fixed(169), Fixed(24),  Fixed(24)},
    {O::ConvertButton,       Fixed(400), Fixed(10),  Fixed(100), Fixed(100)},
    {O::Preview,             Fixed(400), Fixed(120), Fixed(100), Fixed(0)},
};

// Run against the current size. Example: w = 510, h = 330, with menu 20, toolbar 30 and status bar
// 20, gives B = 260. The list is then 380 by 151, the folder toolbar x is 396 and the preview is
// 41 high.
constexpr LayoutRule kLayoutPass[] = {
    {O::ClientArea,          Keep(),     Keep(),     WLess(0),   BLess(10)},
    {O::FileList,            Keep(),     Keep(),     WLess(130), BLess(109)},
    {O::ListColumn,          Keep(),     Keep(),     WLess(160), Keep()},
    {O::OutputFolderCaption, Keep(),     BLess(94),  Keep(),     Keep()},
    {O::OutputFolderBox,     Keep(),     BLess(79),  WLess(130), Keep()},
    {O::OutputFolderToolbar, WLess(114), BLess(80),  Fixed(24),  Fixed(24)},
    {O::OutputFormatCaption, Keep(),     BLess(54),  Keep(),     Keep()},
    {O::OutputFormatBox,     Keep(),     BLess(39),  WLess(130), Keep()},
    {O::OutputFormatToolbar, WLess(114), BLess(40),  Fixed(24),  Fixed(24)},
    {O::ConvertButton,       WLess(110), Keep(),     Keep(),     Keep()},
    // Under the Convert button, down to the list's bottom edge.
    {O::Preview,             WLess(110), Fixed(120), Fixed(100), BLess(219)},
};
// clang-format on

int Resolve(LayoutValue value, int current, int w, int b) {
    // W and B are passed in already computed, so one call to Resolve only picks the kind.
    switch (value.kind) {
        case LayoutValue::Keep:
            return current;
        case LayoutValue::Fixed:
            return value.amount;
        case LayoutValue::WidthLess:
            return w - value.amount;
        case LayoutValue::BodyLess:
            return b - value.amount;
    }
    // Reached only by a kind outside the four cases; the value is then kept.
    return current;
}

}  // namespace

// Both spans view static arrays, so they stay valid for the whole program run.
std::span<const LayoutRule> FirstLayoutRules() { return kFirstLayout; }
std::span<const LayoutRule> LayoutPassRules() { return kLayoutPass; }

// B is worked out once per call from h and the measured bar heights. W is the width as given. Each
// of x, y, width and height is resolved on its own, so a rule can fix one field and keep the other
// three.
Rect ApplyLayoutRule(const LayoutRule& rule, Rect current, int w, int h,
                     const LayoutMetrics& metrics) {
    const int b = h - metrics.menuHeight - metrics.toolbarHeight - metrics.statusBarHeight;
    return {Resolve(rule.x, current.x, w, b), Resolve(rule.y, current.y, w, b),
            Resolve(rule.width, current.width, w, b), Resolve(rule.height, current.height, w, b)};
}

// A linear search that returns the first rule for the object; a table with two rules for one
// object would hide the second.
const LayoutRule* FindLayoutRule(std::span<const LayoutRule> rules, LayoutObject object) {
    for (const LayoutRule& rule : rules) {
        if (rule.object == object) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace tessaro
