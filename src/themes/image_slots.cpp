/*
 * Maps slot keys to numbered QImage slots in three sets, fills the slots from the compiled-in
 * pictures, and replaces them from theme packs read through ListPack and ReadPackEntry. PackPath
 * finds a pack in the gfx folder, and IniValue parses its theme.cfg; each value there names a PNG
 * entry, either directly or as a base name plus a size suffix. ReadThemeCatalogue builds the
 * identifier-to-display-name map that LoadTheme falls back on. LoadBuiltinImages goes first and
 * LoadTheme after it, since LoadTheme overwrites only the slots for which the pack has a picture.
 */
#include "themes/image_slots.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/text.h"
#include "themes/builtin_pictures.h"
#include "themes/theme_pack.h"

namespace tessaro {
namespace {

// clang-format off
const SlotKey kSlotKeys[] = {
    {"Convert", 2, 18, 42},      {"InFiles", 3, 7, 31},       {"InFolder", 4, 8, 32},
    {"New", 0, 5, 29},           {"Add", 0, 6, 30},           {"OutFolder", 0, 9, 33},
    {"OutFormat", 0, 10, 34},    {"FavFolder", 0, 11, 35},    {"ImportFiles", 0, 12, 36},
    {"ExportFiles", 0, 13, 37},  {"Exit", 0, 14, 38},         {"Copy", 0, 15, 39},
    {"Delete", 0, 16, 40},       {"SelectAll", 0, 17, 41},    {"Error", 0, 19, 43},
    {"Preferences", 0, 20, 44},  {"CustomConverter", 0, 21, 45}, {"Help", 0, 22, 46},
    {"Email", 0, 25, 49},        {"Web", 0, 26, 50},          {"Updates", 0, 27, 51},
    {"About", 0, 28, 52},
};
// clang-format on

// theme.cfg is read whole for the pictures, but only this much for the catalogue's names.
constexpr size_t kDisplayNameBytes = 255;

// Reads one set's column of the key table. The table keeps the sets apart: buttons take slots 2 to
// 4, icons 5 to 28, and toolbar icons 29 to 52 (each one the icon slot plus 24). All of these are
// below kImageSlotCount, which leaves slot 0 to the banner.
int SlotIn(const SlotKey& row, ImageSet set) {
    switch (set) {
        case ImageSet::Buttons:
            return row.button;
        case ImageSet::Icons:
            return row.icon;
        case ImageSet::Toolbar:
            return row.toolbar;
    }
    return 0;
}

// Returns -1 for a path that cannot be stat'ed or is not a regular file, so callers can tell a
// missing pack (below 0) from an empty one (0).
int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

// Each byte at or above 0x80 becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Tries each start position from `from` onward, and gives npos once `part` no longer fits in the
// rest of the text.
size_t FindNoCase(std::string_view text, std::string_view part, size_t from) {
    for (size_t at = from; at + part.size() <= text.size(); ++at) {
        if (MatchesNoCaseAt(text, at, part)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The pack file name of a picture value: used as it stands when it names a .png anywhere,
// else the base name with "_", the size suffix and ".png".
std::string PictureFileName(const std::string& value, int suffix) {
    // A value "new" with suffix 24 gives "new_24.png", while "Pics/New.PNG" is used as it stands,
    // folder and letter case included.
    if (ContainsNoCase(value, ".png")) {
        return value;
    }
    return value + "_" + std::to_string(suffix) + ".png";
}

}  // namespace

std::span<const SlotKey> SlotKeys() { return kSlotKeys; }

// A key missing from the table and a key with 0 in that set's column both give -1.
int SlotOf(ImageSet set, std::string_view key) {
    for (const SlotKey& row : kSlotKeys) {
        if (key == row.key) {
            const int slot = SlotIn(row, set);
            return slot > 0 ? slot : -1;
        }
    }
    return -1;
}

ImageSlots& TheImageSlots() {
    static ImageSlots pictures;
    return pictures;
}

const QImage& SlotImage(const ImageSlots& pictures, ImageSet set, std::string_view key) {
    // This is static so that the returned reference stays valid after the call for keys that have
    // no slot.
    static const QImage kNone;
    const int slot = SlotOf(set, key);
    return slot < 0 ? kNone : pictures.images[static_cast<size_t>(slot)];
}

void LoadBuiltinImages(ImageSlots& pictures) {
    for (const BuiltinPicture& picture : BuiltinPictures()) {
        QImage image;
        // A picture that does not decode is still stored, as a null image.
        image.loadFromData(picture.data, static_cast<int>(picture.size));
        switch (picture.set) {
            case BuiltinSet::Banner:
                pictures.images[kBannerSlot] = image;
                break;
            case BuiltinSet::Buttons:
                if (const int slot = SlotOf(ImageSet::Buttons, picture.key); slot > 0) {
                    pictures.images[static_cast<size_t>(slot)] = image;
                }
                break;
            case BuiltinSet::Icons:
                // Each icon picture fills both its Icons slot and its Toolbar slot, so the toolbar
                // starts with the small icons until a pack replaces them.
                for (ImageSet set : {ImageSet::Icons, ImageSet::Toolbar}) {
                    if (const int slot = SlotOf(set, picture.key); slot > 0) {
                        pictures.images[static_cast<size_t>(slot)] = image;
                    }
                }
                break;
        }
    }
}

std::string GfxFolder(const std::string& programFolder) {
    const std::string beside = programFolder + "gfx/";
    std::error_code error;
    if (std::filesystem::is_directory(beside, error)) {
        return beside;
    }
    return programFolder + "../share/tessaro/gfx/";
}

namespace {

// The pack file of theme `identifier`: "<identifier>.zip", or the file of that name whose
// extension is written in other letter cases ("Upper.ZIP"), as the catalogue lists it. The
// plain name when neither is there.
std::string PackPath(const std::string& gfxFolder, const std::string& identifier) {
    // The exact name wins. Otherwise the first directory entry whose name is the identifier, in
    // the same letter case, followed by ".zip" in any letter case is used.
    const std::string plain = gfxFolder + identifier + ".zip";
    if (FileSize(plain) >= 0) {
        return plain;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gfxFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == identifier.size() + 4 &&
            name.compare(0, identifier.size(), identifier) == 0 &&
            EqualNoCase(name.substr(identifier.size()), ".zip")) {
            return gfxFolder + name;
        }
    }
    return plain;
}

}  // namespace

ThemeCatalogue ReadThemeCatalogue(const std::string& gfxFolder) {
    ThemeCatalogue catalogue;
    std::error_code error;
    std::filesystem::directory_iterator it(gfxFolder, error);
    if (error) {
        return catalogue;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // Skips anything that is not a regular file, a name that is only ".zip", and other
        // extensions. The identifier keeps the name's letter case, so "Dark.ZIP" is listed as
        // "Dark".
        if (!entry.is_regular_file(error) || name.size() <= 4 ||
            !EqualNoCase(name.substr(name.size() - 4), ".zip")) {
            continue;
        }
        const std::string identifier = name.substr(0, name.size() - 4);
        catalogue[identifier] = ThemeDisplayName(gfxFolder, identifier);
    }
    return catalogue;
}

std::string ThemeDisplayName(const std::string& gfxFolder, const std::string& identifier) {
    const std::string path = PackPath(gfxFolder, identifier);
    if (FileSize(path) <= 0) {
        return identifier;
    }
    if (!ListPack(path).ok) {
        return identifier;
    }
    const std::optional<std::string> head = ReadPackEntry(path, "theme.cfg", kDisplayNameBytes);
    // A Name line whose closing CR LF falls after the first 255 bytes is not found, and neither is
    // one in a pack without theme.cfg; both give an empty name.
    return IniValue(Latin1ToUtf8(head.value_or(std::string())), "Theme", "Name");
}

bool LoadTheme(ImageSlots& pictures, ConverterSettings& settings, const ThemeCatalogue& catalogue,
               const std::string& gfxFolder, bool buttons, bool icons, bool toolbar) {
    std::string path = PackPath(gfxFolder, settings.UiTheme);
    // Only a missing pack (size -1) triggers the fallback to the catalogue's last identifier in
    // sorted order. An empty pack keeps UiTheme and returns false below.
    if (FileSize(path) < 0 && !catalogue.empty()) {
        settings.UiTheme = catalogue.rbegin()->first;
        path = PackPath(gfxFolder, settings.UiTheme);
    }
    if (FileSize(path) <= 0) {
        return false;
    }
    const PackListing listing = ListPack(path);
    if (!listing.ok) {
        return false;
    }
    std::string config;
    // theme.cfg is read up to its listed size. Without it the config stays empty, no value is
    // found, every slot stays as it was, and the result is still true.
    if (auto found = listing.entries.find("theme.cfg"); found != listing.entries.end()) {
        config = ReadPackEntry(path, "theme.cfg", static_cast<size_t>(found->second))
                     .value_or(std::string());
    }
    struct Request {
        bool wanted;
        ImageSet set;
        const char* group;
        int suffix;
    };
    // The toolbar also reads the Icons group, but with the toolbar size as its suffix: UiSize 2
    // asks for "<value>_32.png".
    const Request requests[] = {
        {buttons, ImageSet::Buttons, "Buttons", 16},
        {icons, ImageSet::Icons, "Icons", 16},
        {toolbar, ImageSet::Toolbar, "Icons", ToolbarIconSize(settings.UiSize)},
    };
    for (const Request& request : requests) {
        if (!request.wanted) {
            continue;
        }
        for (const SlotKey& row : kSlotKeys) {
            const int slot = SlotIn(row, request.set);
            if (slot <= 0) {
                continue;
            }
            // Keys are tried in table order. A missing value, or a file absent from the listing,
            // leaves that slot untouched.
            const std::string value = IniValue(config, request.group, row.key);
            if (value.empty()) {
                continue;
            }
            const std::string file = PictureFileName(value, request.suffix);
            auto found = listing.entries.find(file);
            if (found == listing.entries.end()) {
                continue;
            }
            // The old picture goes first: an entry that does not decode leaves the slot empty.
            QImage& image = pictures.images[static_cast<size_t>(slot)];
            image = QImage();
            if (auto bytes = ReadPackEntry(path, file, static_cast<size_t>(found->second))) {
                image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                   static_cast<int>(bytes->size()));
            }
        }
    }
    // The result is true once the pack was listed, however many slots it filled.
    return true;
}

int ToolbarIconSize(int uiSize) {
    static constexpr int kSizes[] = {16, 24, 32, 48, 64};
    return uiSize >= 0 && uiSize <= 4 ? kSizes[uiSize] : 16;
}

// For example, in "[Icons]\r\nNew=new\r\n" the header is at 0 and "\r\nNew" at 7, so the line is
// "New=new" and the value is "new".
std::string IniValue(std::string_view text, std::string_view group, std::string_view key) {
    const std::string header = "[" + std::string(group) + "]";
    const size_t headerAt = FindNoCase(text, header, 0);
    if (headerAt == std::string_view::npos) {
        return {};
    }
    // The group ends at the next '[' after the header's own, even if that '[' is inside a value.
    size_t groupEnd = text.find('[', headerAt + 1);
    if (groupEnd == std::string_view::npos) {
        groupEnd = text.size();
    }
    const std::string lineStart = "\r\n" + std::string(key);
    const size_t keyAt = FindNoCase(text, lineStart, headerAt);
    if (keyAt == std::string_view::npos || keyAt <= headerAt || keyAt >= groupEnd) {
        return {};
    }
    // A key line must end in CR LF, so a key on the last line of a text without a final CR LF
    // gives an empty value.
    const size_t lineEnd = text.find("\r\n", keyAt + 2);
    if (lineEnd == std::string_view::npos) {
        return {};
    }
    const std::string_view line = text.substr(keyAt + 2, lineEnd - keyAt - 2);
    const size_t firstEq = line.find('=');
    if (firstEq == std::string_view::npos) {
        return {};
    }
    std::string_view value = line.substr(firstEq + 1);
    // Anything after a second "=" is dropped: "New=a=b" gives "a".
    value = value.substr(0, value.find('='));
    return std::string(TrimChars(value, " \t\r\n"));
}

}  // namespace tessaro
