// How an item inside a container is written down: in the queue, in list files and in reports.
//
// An item reference is the container file's path followed by one key per level, each after
// "//":
//
//     /home/ann/Glider PRO.bin//#PICT/128/Title
//     /srv/old/Clip Art.zip//Animals/cat.bin//#PICT/129
//     /srv/old/Report.ppt//#picture/3
//
// A key that starts with "#" names a part of a Mac file or document: "#data" (the data fork),
// "#PICT/<id>[/<name>]" (a resource; only the id selects it, the name is for people and
// output names) and "#picture/<n>" (the n-th picture of an Office document). Any other key is
// an archive member's path, with empty, "." and ".." parts dropped. "%" escapes (%23, %25,
// %2F, ...) keep a member's leading "#", a resource name's "/" and control characters out of
// the way, so a key never holds "//".
//
// No existing file's path is ever taken for an item: a path that names something on disk is
// that thing, and a path can never continue past a regular file, which the container is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::containers {

inline constexpr std::string_view kLevelSeparator = "//";
inline constexpr std::string_view kDataKey = "#data";

std::string ResourceKey(int id, std::string_view utf8Name);
std::string PictureKey(int number);
// The key of an archive member; "" when nothing is left of its path.
std::string MemberKey(std::string_view memberPath);

// A key taken apart.
struct KeyParts {
    enum class Type : uint8_t { Member, Data, Resource, Picture, Invalid };
    Type type = Type::Invalid;
    std::string member;  // Member: the path, unescaped
    int number = 0;      // Resource: the id; Picture: the number
    std::string name;    // Resource: the name, unescaped ("" when none)
};
KeyParts ParseKey(std::string_view key);

struct ItemRef {
    std::string container;          // the container file's path
    std::vector<std::string> keys;  // one per level, outermost first; never empty
};

std::string ComposeItemRef(const std::string& containerPath, const std::vector<std::string>& keys);

// The item a text names, or nullopt when the text names an existing path or no item of a
// container file.
std::optional<ItemRef> SplitItemRef(const std::string& text);

// Whether the text is written as an item reference (holds "//" after a regular file);
// cheaper than SplitItemRef when the answer is usually no.
bool IsItemRef(const std::string& text);

// How the outputs of an item are named, from its reference alone.
struct ItemNames {
    // Folders below the container's own folder: an archive member's folders under the
    // archive's stem ("Clip Art/Animals/"); "" for items of a Mac file or a document.
    std::string subfolder;
    // The output's base name: "<stem>-<id>[-<name>]" for a resource, "<stem>-<n>" for an
    // Office picture, the member's stem for an archive member, the container's stem for a
    // data fork. "/" and control characters of names become "_".
    std::string baseName;
    std::string container;     // the outermost container file's stem
    std::string resourceId;    // the innermost resource's id, "" when no level is a resource
    std::string resourceName;  // its name, "" when none
};
ItemNames NamesOf(const ItemRef& ref);

// "Glider PRO.bin › PICT 128 ‘Title’", "Clip Art.toast › Animals › Cat › PICT 128": the
// container's file name and each level (a member's folders each a level), for lists.
// Names stay the bytes they are; the caller makes them displayable.
std::string ItemLabel(const ItemRef& ref);

// The stem a container file gives its items: its name without the last extension, and
// without the "._" of an AppleDouble header file.
std::string ContainerStem(std::string_view fileName);

}  // namespace tessaro::containers
