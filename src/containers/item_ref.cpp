#include "containers/item_ref.h"

#include <sys/stat.h>

#include <array>
#include <charconv>

namespace tessaro::containers {
namespace {

constexpr std::string_view kResourcePrefix = "#PICT/";
constexpr std::string_view kPicturePrefix = "#picture/";

// MacRoman 0x80-0xFF as Unicode code points.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Escapes "%", control characters and, when `slash` is set, "/" as %XX; a leading "#" too
// when `hash` is set.
std::string Escape(std::string_view text, bool slash, bool hash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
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
    return Escape(joined, false, true);
}

KeyParts ParseKey(std::string_view key) {
    KeyParts parts;
    if (key.empty() || key.find(kLevelSeparator) != std::string_view::npos) {
        return parts;
    }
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
        const auto id = ParseNumber(rest.substr(0, slash));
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
    if (lstat(text.c_str(), &info) == 0) {
        return std::nullopt;
    }
    for (; at != std::string::npos; at = text.find(kLevelSeparator, at + 1)) {
        const std::string container = text.substr(0, at);
        if (container.empty() || !IsRegularFile(container)) {
            continue;
        }
        ItemRef ref{container, {}};
        size_t start = at + kLevelSeparator.size();
        for (;;) {
            const size_t next = text.find(kLevelSeparator, start);
            std::string key = text.substr(start, next == std::string::npos ? next : next - start);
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
                names.subfolder += FileNamePart(stem) + "/" + folder;
                stem = ContainerStem(FileNameOf(member));
                break;
            }
            case KeyParts::Type::Resource:
                names.resourceId = std::to_string(parts.number);
                names.resourceName = FileNamePart(parts.name);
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
                label += key;
                break;
        }
    }
    return label;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string MacRomanToUtf8(std::string_view macRoman) {
    std::string out;
    for (char c : macRoman) {
        const auto byte = static_cast<unsigned char>(c);
        AppendUtf8(out, byte < 0x80 ? uint32_t{byte} : uint32_t{kMacRomanHigh[byte - 0x80]});
    }
    return out;
}

}  // namespace tessaro::containers
