/*
 * Turns item keys to and from text: it builds resource, picture and member keys with %XX escapes
 * and parses a key back into KeyParts. It joins and splits whole references at "//", and derives
 * output names and list labels from a reference. SplitItemRef asks the file system: a text naming
 * an existing path is never a reference, and the container is the first prefix before a "//" that
 * is a regular file. NamesOf and ItemLabel run ParseKey on each level, outermost first, folding
 * members' folders and resource ids into the result.
 */
#include "containers/item_ref.h"

#include <sys/stat.h>

#include <array>
#include <charconv>

namespace tessaro::containers {
namespace {

// Both prefixes start with "#", which is why MemberKey escapes a member's leading "#": a member
// key can never be read as a resource or picture key.
constexpr std::string_view kResourcePrefix = "#PICT/";
constexpr std::string_view kPicturePrefix = "#picture/";

// Escapes "%", control characters and, when `slash` is set, "/" as %XX; a leading "#" too
// when `hash` is set.
std::string Escape(std::string_view text, bool slash, bool hash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass through unchanged, so UTF-8 names keep their bytes; with `slash`
        // set, "a/b%" becomes "a%2Fb%25".
        if (c == '%' || c < 0x20 || c == 0x7F || (slash && c == '/') ||
            (hash && i == 0 && c == '#')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two hex digits after it or it is kept as it is: "%2F" (size 3, i 0) decodes
        // to "/", while "50%" and "%G1" stay literal.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<int> ParseNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a" and "" are rejected, and so is a value that overflows
    // int; a leading "-" is accepted.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string StemOfName(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not an extension, so ".hidden" stays whole, while "a.tar.gz" gives
    // "a.tar".
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// A name made safe as part of a file name: "/" and control characters become "_".
std::string FileNamePart(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) {
            c = '_';
        }
    }
    return out;
}

// The file an archive member stands for: "__MACOSX/dir/._name" carries the forks of
// "dir/name".
std::string PairedMember(std::string member) {
    if (!member.starts_with("__MACOSX/")) {
        return member;
    }
    // 9 is the length of "__MACOSX/"; "__MACOSX/dir/._name" becomes "dir/._name", then "dir/name".
    // A name without "._" only loses the prefix.
    member.erase(0, 9);
    const size_t slash = member.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (member.compare(name, 2, "._") == 0) {
        member.erase(name, 2);
    }
    return member;
}

}  // namespace

std::string ResourceKey(int id, std::string_view utf8Name) {
    std::string key = std::string(kResourcePrefix) + std::to_string(id);
    if (!utf8Name.empty()) {
        key += '/';
        key += Escape(utf8Name, true, false);
    }
    return key;
}

std::string PictureKey(int number) { return std::string(kPicturePrefix) + std::to_string(number); }

std::string MemberKey(std::string_view memberPath) {
    std::string joined;
    size_t start = 0;
    // Using <= processes the part after the last "/" too, even an empty one. "./Art//Cat/../x"
    // gives "Art/Cat/x": ".." is dropped, not resolved.
    while (start <= memberPath.size()) {
        size_t slash = memberPath.find('/', start);
        if (slash == std::string_view::npos) {
            slash = memberPath.size();
        }
        const std::string_view part = memberPath.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!joined.empty()) {
                joined += '/';
            }
            joined += part;
        }
        start = slash + 1;
    }
    // Only a leading "#" is escaped, and "/" is kept, so "#a/b" becomes "%23a/b".
    return Escape(joined, false, true);
}

KeyParts ParseKey(std::string_view key) {
    KeyParts parts;
    // A key holding "//" would split into two levels, so it is invalid outright.
    if (key.empty() || key.find(kLevelSeparator) != std::string_view::npos) {
        return parts;
    }
    // Any key not starting with "#" is a member, so an escaped leading "%23" still reads as a
    // member.
    if (key[0] != '#') {
        parts.type = KeyParts::Type::Member;
        parts.member = Unescape(key);
        return parts;
    }
    if (key == kDataKey) {
        parts.type = KeyParts::Type::Data;
        return parts;
    }
    if (key.starts_with(kResourcePrefix)) {
        std::string_view rest = key.substr(kResourcePrefix.size());
        const size_t slash = rest.find('/');
        // With no "/" the substr takes all of `rest`: "#PICT/128/Title" gives id 128 and name
        // "Title", while "#PICT/128" gives id 128 and an empty name.
        const auto id = ParseNumber(rest.substr(0, slash));
        // The range of a signed 16-bit resource id; "#PICT/40000" is invalid.
        if (!id || *id < -32768 || *id > 32767) {
            return parts;
        }
        parts.type = KeyParts::Type::Resource;
        parts.number = *id;
        if (slash != std::string_view::npos) {
            parts.name = Unescape(rest.substr(slash + 1));
        }
        return parts;
    }
    if (key.starts_with(kPicturePrefix)) {
        const auto number = ParseNumber(key.substr(kPicturePrefix.size()));
        // Picture numbers start at 1, so "#picture/0" stays Invalid.
        if (number && *number > 0) {
            parts.type = KeyParts::Type::Picture;
            parts.number = *number;
        }
    }
    return parts;
}

std::string ComposeItemRef(const std::string& containerPath, const std::vector<std::string>& keys) {
    std::string ref = containerPath;
    for (const std::string& key : keys) {
        ref += kLevelSeparator;
        ref += key;
    }
    return ref;
}

bool IsItemRef(const std::string& text) {
    return text.find(kLevelSeparator) != std::string::npos && SplitItemRef(text).has_value();
}

std::optional<ItemRef> SplitItemRef(const std::string& text) {
    size_t at = text.find(kLevelSeparator);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    struct stat info {};
    // lstat succeeds for anything that exists, a symlink included, so such a text is that path and
    // not an item.
    if (lstat(text.c_str(), &info) == 0) {
        return std::nullopt;
    }
    // Each "//" is tried from the left, and the first prefix that is a regular file is the
    // container. For "/srv/Clip Art.zip//Animals/cat.bin//#PICT/129" the keys are
    // "Animals/cat.bin" and "#PICT/129".
    for (; at != std::string::npos; at = text.find(kLevelSeparator, at + 1)) {
        const std::string container = text.substr(0, at);
        if (container.empty() || !IsRegularFile(container)) {
            continue;
        }
        ItemRef ref{container, {}};
        size_t start = at + kLevelSeparator.size();
        for (;;) {
            const size_t next = text.find(kLevelSeparator, start);
            // With no next separator the substr runs to the end, so a text ending in "//" yields
            // an empty key, which is Invalid.
            std::string key = text.substr(start, next == std::string::npos ? next : next - start);
            // One bad key fails the whole text; longer prefixes are not tried as containers.
            if (ParseKey(key).type == KeyParts::Type::Invalid) {
                return std::nullopt;
            }
            ref.keys.push_back(std::move(key));
            if (next == std::string::npos) {
                return ref;
            }
            start = next + kLevelSeparator.size();
        }
    }
    return std::nullopt;
}

std::string ContainerStem(std::string_view fileName) {
    std::string_view name = fileName;
    // The size check keeps a bare "._" as its own name.
    if (name.starts_with("._") && name.size() > 2) {
        name.remove_prefix(2);
    }
    return StemOfName(name);
}

ItemNames NamesOf(const ItemRef& ref) {
    ItemNames names;
    std::string stem = ContainerStem(FileNameOf(ref.container));
    names.container = stem;
    for (const std::string& key : ref.keys) {
        const KeyParts parts = ParseKey(key);
        switch (parts.type) {
            case KeyParts::Type::Member: {
                const std::string member = PairedMember(parts.member);
                const size_t slash = member.rfind('/');
                const std::string folder =
                    slash == std::string::npos ? std::string() : member.substr(0, slash + 1);
                // Each member level nests under the stem so far: "Clip Art.zip" with member
                // "Animals/cat.bin" gives subfolder "Clip Art/Animals/" and stem "cat".
                names.subfolder += FileNamePart(stem) + "/" + folder;
                stem = ContainerStem(FileNameOf(member));
                break;
            }
            case KeyParts::Type::Resource:
                names.resourceId = std::to_string(parts.number);
                names.resourceName = FileNamePart(parts.name);
                // "Glider PRO" with "#PICT/128/Title" becomes "Glider PRO-128-Title"; a key
                // without a name gives "Glider PRO-128".
                stem += "-" + names.resourceId;
                if (!parts.name.empty()) {
                    stem += "-" + names.resourceName;
                }
                break;
            case KeyParts::Type::Picture:
                stem += "-" + std::to_string(parts.number);
                break;
            case KeyParts::Type::Data:
            case KeyParts::Type::Invalid:
                break;
        }
    }
    names.baseName = FileNamePart(stem);
    return names;
}

std::string ItemLabel(const ItemRef& ref) {
    std::string label = FileNameOf(ref.container);
    for (const std::string& key : ref.keys) {
        const KeyParts parts = ParseKey(key);
        label += " \u203A ";
        switch (parts.type) {
            case KeyParts::Type::Member: {
                // A member's folders read as the levels they are.
                const std::string member = PairedMember(parts.member);
                for (size_t start = 0;;) {
                    const size_t slash = member.find('/', start);
                    // When slash is npos, slash - start is still past the end, so substr takes the
                    // rest of the member.
                    label += member.substr(start, slash - start);
                    if (slash == std::string::npos) {
                        break;
                    }
                    label += " \u203A ";
                    start = slash + 1;
                }
                break;
            }
            case KeyParts::Type::Data:
                label += "data fork";
                break;
            case KeyParts::Type::Resource:
                label += "PICT " + std::to_string(parts.number);
                if (!parts.name.empty()) {
                    label += " \u2018" + parts.name + "\u2019";
                }
                break;
            case KeyParts::Type::Picture:
                label += "picture " + std::to_string(parts.number);
                break;
            case KeyParts::Type::Invalid:
                // A key that does not parse is shown as written.
                label += key;
                break;
        }
    }
    return label;
}

}  // namespace tessaro::containers
