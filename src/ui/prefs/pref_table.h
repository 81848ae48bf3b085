// The preferences dialog described as data: its pages, the panels inside pages, one row per
// control with the setting it shows, and the rules that enable, disable, show and hide rows
// and panels. The window code builds, fills, governs and writes back every control from
// these tables; nothing in it names a single setting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace tessaro {

// The nine pages, in the order of the page selector (the value is the page index).
enum class PrefPage : int8_t {
    General,
    Interface,
    Input,
    Output,
    Transform,
    Adjustment,
    Frame,
    Watermark,
    Advanced,
};
inline constexpr int kPrefPageCount = 9;

// Language key (group "Preferences") of a page: its selector entry and header text.
const char* PageKey(PrefPage page);
// Whether the page is a scrolling area as a whole.
bool IsScrollingPage(PrefPage page);

// How a row shows its setting. Each kind has one sync helper in the window code.
enum class ControlKind : int8_t {
    List,        // drop-down of item keys; its value is the selected position
    Fixed,       // drop-down shown only; stores `fixedText` into a text field when it has one
    ThemeList,   // the installed themes; stores the selected theme's identifier
    InputList,   // the input format list, with pictures; stores the entry
    OutputList,  // the output extension table, with pictures; stores the extension
    DepthList,   // "Auto" and the panel format's allowed depths; stores 0 or the depth
    Checkbox,    // 1 when checked, else 0
    Number,      // digits-only field and a unit list (a real choice when `extra` is set)
    Text,        // one-line text; stored as clean text
    ImagePath,   // text field and a browse button for a picture file; clean text
    FontList,    // the names of the `extra` list and a font requester
    ColourList,  // the colours of the `extra` list, with swatches, and a colour requester
    ColourRow,   // swatch button and read-only colour text
    Pair,        // slider and spin box over `range`; the slider shows value + `sliderOffset`
    GammaPair,   // slider and spin box of hundredths; the spin box shows two decimals
    DateTime,    // date and time picker
};

// The rules that govern rows and panels.
enum class RuleId : int8_t {
    None,
    InputPanel,       // the panel of the selected input format
    RawSizes,         // raw header size, width and height enabled at Load As 1 or 2
    RawTone,          // raw tone mapping enabled at Load As 4 or 5
    OutputPanel,      // the panel of the selected output format
    Rotation,         // rotation rows enabled when "Image Rotation" is checked
    Resize,           // resize rows enabled when "Image Resize" is checked
    Threshold,        // threshold level enabled when "Image Threshold" is checked
    Dither,           // dither algorithm enabled when "Image Dither" is checked
    FramePanel,       // solid-frame panel shown at Frame Type 1
    WatermarkPanels,  // text panel at Watermark Type 1, image panel at 2
    TextScale,        // text Scale row shown at Size 1
    ImageScale,       // image Scale row shown at Size 1
    CustomTime,       // Custom Timestamp enabled at File Timestamp 2
};

enum class RuleEffect : int8_t {
    EnableRows,  // governed rows are enabled in the listed states, disabled otherwise
    ShowRows,    // governed rows are visible in the listed states, hidden otherwise
    ShowPanels,  // governed panels are shown by their `shownAt` (or their format)
};

struct PrefRule {
    RuleId id;
    const char* controller;  // id of the controlling row (see RowId)
    RuleEffect effect;
    uint32_t states;  // bit n set: the rows are enabled/visible when the controller's value is n
};

// The range of a slider + spin box pair: its own bounds, or those of a value check of the
// settings (app/value_checks.h) where the program checks that value elsewhere too.
struct ValueRange {
    int min = 0;
    int max = 0;
    int sliderOffset = 0;         // the slider shows value + offset
    const char* check = nullptr;  // option of the value check that gives the bounds
};

// No setting: the row is shown only.
inline const FieldMember kNoField = static_cast<int32_t ConverterSettings::*>(nullptr);
bool HasField(const FieldMember& member);

struct PrefRow {
    PrefPage page;
    const char* panel;  // "" for a row of the page itself, else the panel's name
    const char* key;    // label key in group "Preferences"
    ControlKind kind;
    FieldMember field;                   // the setting shown and written back, or kNoField
    std::span<const char* const> items;  // item keys (lists), unit keys (Number)
    ValueRange range;                    // Pair and GammaPair
    RuleId rule;                         // the rule that governs the row, or None
    FieldMember extra = kNoField;        // unit field (Number), source list (Font/ColourList)
    const char* fixedText = nullptr;     // what a Fixed row stores into its text field
    const char* literalItem = nullptr;   // a Fixed row's single item shown as it stands
};

// A panel inside a page: shown or hidden as a whole by its rule.
struct PrefPanel {
    PrefPage page;
    const char* name;
    bool scrolling;
    RuleId rule;
    int shownAt;  // controller position at which it is shown; -1: when the format is selected
};

// Every control, page by page, in the order the rows appear, fill and write back.
std::span<const PrefRow> PrefRows();
std::span<const PrefPanel> PrefPanels();
std::span<const PrefRule> PrefRules();

// "Page/panel/key", unique per row: the objectName of the row's main control.
std::string RowId(const PrefRow& row);
// The row with that id, or nullptr.
const PrefRow* FindRow(std::string_view id);

// The bounds of a pair row: its own, or its value check's (in hundredths for GammaPair).
ValueRange RangeOf(const PrefRow& row);

// The setting that holds output format `ext`'s depth, or nullptr for an unknown format.
int32_t ConverterSettings::*DepthSetting(std::string_view ext);

}  // namespace tessaro
