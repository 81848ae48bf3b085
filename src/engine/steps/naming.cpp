#include "engine/steps/naming.h"

#include <sys/stat.h>

#include <locale.h>
#include <array>
#include <cstdint>
#include <ctime>
#include <cwctype>
#include <random>

#include "app/text.h"
#include "platform/file_times.h"
#include "platform/mac_text.h"
#include "platform/paths.h"

namespace tessaro {
namespace {

// ---- Case mapping over UTF-8 text ----------------------------------------------------------

// The C library's full Unicode case tables live in its UTF-8 locale; the "C" locale maps ASCII
// only. Opened once, never freed (it lives as long as the process).
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

enum class Case { Upper, Lower };

char32_t MapCase(char32_t c, Case to) {
    const locale_t locale = Utf8Locale();
    const auto wide = static_cast<wint_t>(c);
    if (locale != static_cast<locale_t>(0)) {
        return static_cast<char32_t>(to == Case::Upper ? towupper_l(wide, locale)
                                                       : towlower_l(wide, locale));
    }
    if (c < 0x80) {
        return static_cast<char32_t>(to == Case::Upper ? std::towupper(wide) : std::towlower(wide));
    }
    return c;
}

// `text` with its first `firstCount` characters mapped to `first` and the rest to `rest`.
std::string MapText(std::string_view text, size_t firstCount, Case first, Case rest) {
    std::string out;
    out.reserve(text.size());
    size_t characters = 0;
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, at, c);
        if (length == 0) {
            out += text[at];
            ++at;
        } else {
            AppendUtf8(out, MapCase(c, characters < firstCount ? first : rest));
            at += length;
        }
        ++characters;
    }
    return out;
}

std::string UpperCase(std::string_view text) { return MapText(text, 0, Case::Upper, Case::Upper); }
std::string LowerCase(std::string_view text) { return MapText(text, 0, Case::Lower, Case::Lower); }
std::string TitleCase(std::string_view text) { return MapText(text, 1, Case::Upper, Case::Lower); }

// ---- Token values ---------------------------------------------------------------------------

// Base name of the current file: its file part without the last extension, or the name an
// item inside a container gives its outputs.
std::string BaseName(const RunState& state) {
    return state.CurrentItem.baseName.empty() ? StemOf(state.CurrentFile)
                                              : state.CurrentItem.baseName;
}

// At least five characters, zero-padded on the left; a longer number keeps its first five.
std::string FiveDigits(int32_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 5) {
        digits.insert(0, 5 - digits.size(), '0');
    }
    return digits.substr(0, 5);
}

// A field of the current local date and time, zero-padded to `width` digits. Each token reads
// the clock on its own.
std::string ClockField(int std::tm::*field, int offset, int width) {
    const std::tm local = LocalCalendarNow();
    std::string digits = std::to_string(local.*field + offset);
    if (digits.size() < static_cast<size_t>(width)) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    return digits;
}

struct MaskToken {
    std::string_view token;  // lower case, as written in a mask
    std::string (*value)(const RunState& state);
};

// Every token, in the order in which a mask is expanded.
constexpr std::array<MaskToken, 21> kMaskTokens = {{
    {"%filename%", [](const RunState& s) { return BaseName(s); }},
    {"%filename[u]%", [](const RunState& s) { return UpperCase(BaseName(s)); }},
    {"%filename[l]%", [](const RunState& s) { return LowerCase(BaseName(s)); }},
    {"%filename[t]%", [](const RunState& s) { return TitleCase(BaseName(s)); }},
    {"%ext%", [](const RunState& s) { return s.OutputExt; }},
    {"%ext[u]%", [](const RunState& s) { return UpperCase(s.OutputExt); }},
    {"%ext[t]%", [](const RunState& s) { return TitleCase(s.OutputExt); }},
    {"%yyyy%", [](const RunState&) { return ClockField(&std::tm::tm_year, 1900, 4); }},
    {"%mm%", [](const RunState&) { return ClockField(&std::tm::tm_mon, 1, 2); }},
    {"%dd%", [](const RunState&) { return ClockField(&std::tm::tm_mday, 0, 2); }},
    {"%hh%", [](const RunState&) { return ClockField(&std::tm::tm_hour, 0, 2); }},
    {"%ii%", [](const RunState&) { return ClockField(&std::tm::tm_min, 0, 2); }},
    {"%ss%", [](const RunState&) { return ClockField(&std::tm::tm_sec, 0, 2); }},
    {"%bpp%", [](const RunState& s) { return std::to_string(s.OutputBpp); }},
    {"%width%", [](const RunState& s) { return std::to_string(s.OutputWidth); }},
    {"%height%", [](const RunState& s) { return std::to_string(s.OutputHeight); }},
    {"%rnd%", [](const RunState& s) { return FiveDigits(s.RandomNumber); }},
    {"%n%", [](const RunState& s) { return FiveDigits(s.FileCounter); }},
    // Items inside containers: the container file's stem (a file of its own: its base
    // name), and the resource's id and name ("" for anything but a resource).
    {"%container%",
     [](const RunState& s) {
         return s.CurrentItem.container.empty() ? BaseName(s) : s.CurrentItem.container;
     }},
    {"%resid%", [](const RunState& s) { return s.CurrentItem.resourceId; }},
    {"%resname%", [](const RunState& s) { return s.CurrentItem.resourceName; }},
}};

// Position of `token` in `text` from `from` on, ASCII letters compared without regard to case
// (tokens are ASCII, and no byte of a multi-byte UTF-8 sequence equals an ASCII one).
size_t FindToken(std::string_view text, std::string_view token, size_t from) {
    if (token.empty() || text.size() < token.size()) {
        return std::string_view::npos;
    }
    for (size_t at = from; at + token.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < token.size() && ToLowerAscii(text[at + i]) == ToLowerAscii(token[i])) {
            ++i;
        }
        if (i == token.size()) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool ContainsToken(std::string_view text, std::string_view token) {
    return FindToken(text, token, 0) != std::string_view::npos;
}

const MaskToken* FindMaskToken(std::string_view token) {
    for (const MaskToken& entry : kMaskTokens) {
        if (entry.token.size() == token.size() && FindToken(token, entry.token, 0) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

std::string TargetFolder(const RunState& state, const ConverterSettings& settings) {
    return settings.KeepSubfolders != 0 ? state.OutputFolder + state.CurrentSubfolder
                                        : state.OutputFolder;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string ExpandMaskToken(const std::string& text, std::string_view token,
                            const RunState& state) {
    const MaskToken* entry = FindMaskToken(token);
    if (entry == nullptr) {
        return text;
    }
    size_t at = FindToken(text, entry->token, 0);
    if (at == std::string::npos) {
        return text;
    }
    const std::string value = entry->value(state);
    std::string out;
    size_t copied = 0;
    for (; at != std::string::npos; at = FindToken(text, entry->token, copied)) {
        out.append(text, copied, at - copied);
        out += value;
        copied = at + entry->token.size();
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string ExpandFilenameMask(const RunState& state, const ConverterSettings& settings) {
    std::string text = LowerCase(settings.FilenameMask);
    if (text.empty()) {
        text = "%filename%.%ext%";
    }
    // Each token works on the text the earlier ones left, so a value holding a later token
    // is expanded again.
    for (const MaskToken& entry : kMaskTokens) {
        if (ContainsToken(text, entry.token)) {
            text = ExpandMaskToken(text, entry.token, state);
        }
    }
    return text;
}

std::string ExpandWatermarkText(const std::string& text, const RunState& state) {
    size_t percents = 0;
    for (char c : text) {
        percents += c == '%' ? 1 : 0;
    }
    if (percents <= 1) {
        return text;
    }
    const std::string original = LowerCase(text);
    std::string expanded = text;
    for (const MaskToken& entry : kMaskTokens) {
        if (ContainsToken(original, entry.token)) {
            expanded = ExpandMaskToken(expanded, entry.token, state);
        }
    }
    return expanded;
}

std::string BuildOutputPath(const RunState& state, const ConverterSettings& settings) {
    return TargetFolder(state, settings) + ExpandFilenameMask(state, settings);
}

std::string BuildTempPath(const RunState& state, const ConverterSettings& settings) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick{0, kLetters.size() - 1};

    const std::string folder = TargetFolder(state, settings);
    std::string dateLetters;
    for (char digit : std::to_string(static_cast<uint32_t>(LocalNowSeconds()))) {
        dateLetters += kLetters[static_cast<size_t>(digit - '0')];
    }
    // The random tail makes a clash with an existing file unlikely; drawing again while the
    // name is taken keeps a file of the user's from ever being overwritten by the scratch save.
    for (;;) {
        std::string name = "vorlent" + dateLetters;
        for (int i = 0; i < 5; ++i) {
            name += kLetters[pick(generator)];
        }
        std::string path = folder + name + "." + state.OutputExt;
        if (!PathExists(path)) {
            return path;
        }
    }
}

void CreateOutputSubfolders(const RunState& state, const ConverterSettings& settings) {
    if (settings.KeepSubfolders == 0 || IsFolder(state.OutputFolder + state.CurrentSubfolder)) {
        return;
    }
    std::string path = state.OutputFolder;
    size_t start = 0;
    for (size_t slash = state.CurrentSubfolder.find('/'); slash != std::string::npos;
         slash = state.CurrentSubfolder.find('/', start)) {
        path.append(state.CurrentSubfolder, start, slash - start + 1);
        start = slash + 1;
        if (!IsFolder(path)) {
            mkdir(path.c_str(), 0777);  // a failure shows later, when the save fails
        }
    }
}

}  // namespace tessaro
