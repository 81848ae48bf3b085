// The numbered image slots that every picture of the window comes from, the built-in
// pictures that fill them, and the theme packs ("gfx/<identifier>.zip") that replace them.
#pragma once

#include <QImage>
#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace tessaro {

inline constexpr int kImageSlotCount = 53;
inline constexpr int kBannerSlot = 0;

// The three picture sets a slot key may have: the large buttons, the small icons of menus
// and boxes, and the main toolbar's icons.
enum class ImageSet { Buttons, Icons, Toolbar };

// One key and its slot in each set; 0 where the key has no slot in that set.
struct SlotKey {
    const char* key;
    int button;
    int icon;
    int toolbar;
};

// Every key with its slots, in the order the packs are read.
std::span<const SlotKey> SlotKeys();
// The slot of `key` (exact spelling) in `set`; -1 when it has none.
int SlotOf(ImageSet set, std::string_view key);

struct ImageSlots {
    std::array<QImage, kImageSlotCount> images;
};

// The process-wide slots.
ImageSlots& TheImageSlots();

// The picture of `key` in `set`; a null image when the key has no slot there.
const QImage& SlotImage(const ImageSlots& pictures, ImageSet set, std::string_view key);

// Fills every slot with its built-in picture; the toolbar set gets the small icons.
void LoadBuiltinImages(ImageSlots& pictures);

// Theme identifier (pack file name without ".zip") to display name, sorted by identifier.
using ThemeCatalogue = std::map<std::string, std::string>;

// The folder of the theme packs: "gfx/" beside the program when it exists there (the build
// tree, or a copy run in place), else the installed data folder "../share/tessaro/gfx/"
// relative to the program's folder. `programFolder` ends with "/"; so does the result.
std::string GfxFolder(const std::string& programFolder);

// Every "*.zip" file directly in `gfxFolder` with its ThemeDisplayName. Empty when the folder
// is missing.
ThemeCatalogue ReadThemeCatalogue(const std::string& gfxFolder);

// The pack's [Theme] Name from the first 255 bytes of its theme.cfg (Latin-1 decoded to
// UTF-8; may be empty), or the identifier itself when the pack is missing, empty or not a zip.
std::string ThemeDisplayName(const std::string& gfxFolder, const std::string& identifier);

// Loads the pack named by settings.UiTheme into the requested sets; missing pictures leave
// their slots as they were. When that pack does not exist and the catalogue is not empty,
// UiTheme becomes the catalogue's last identifier and its pack is used. Returns false when no
// pack could be read (the slots are then unchanged).
bool LoadTheme(ImageSlots& pictures, ConverterSettings& settings, const ThemeCatalogue& catalogue,
               const std::string& gfxFolder, bool buttons, bool icons, bool toolbar);

// Edge length of the toolbar icons for UiSize 0..4: 16, 24, 32, 48, 64; 16 for any other.
int ToolbarIconSize(int uiSize);

// The value of `key` in `group` of a theme.cfg text, found exactly as the packs have always
// been read: the group header and the key without regard to letter case, the key only at the
// start of a line that follows a CR LF, matched as a prefix, the value between the line's
// first and second "=" with blanks, CR and LF trimmed. Empty when not found.
std::string IniValue(std::string_view text, std::string_view group, std::string_view key);

}  // namespace tessaro
