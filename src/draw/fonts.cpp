#include "draw/fonts.h"

#include <fontconfig/fontconfig.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaro {
namespace {

// Owning handles of the font configuration's objects; each is released once, whatever path
// a query leaves by.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

std::mutex& FontMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string_view AsText(const FcChar8* text) { return reinterpret_cast<const char*>(text); }

void AddFamily(FcPattern* pattern, std::string_view family) {
    const std::string owned(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(owned.c_str()));
}

// The families of a pattern holding `families`, after the configuration's substitutions.
std::vector<std::string> SubstitutedFamilies(std::initializer_list<std::string_view> families) {
    std::vector<std::string> result;
    const Pattern pattern(FcPatternCreate());
    if (!pattern) {
        return result;
    }
    for (std::string_view family : families) {
        AddFamily(pattern.get(), family);
    }
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        result.emplace_back(AsText(value));
    }
    return result;
}

// The installed family spelled like `face` (blanks and case ignored), or empty.
std::optional<std::string> InstalledFamily(std::string_view face) {
    const Pattern pattern(FcPatternCreate());
    const ObjectSet objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects) {
        return std::nullopt;
    }
    const FontSet fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    for (int f = 0; fonts && f < fonts->nfont; ++f) {
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(fonts->fonts[f], FC_FAMILY, i, &family) == FcResultMatch;
             ++i) {
            if (SameFamily(AsText(family), face)) {
                return std::string(AsText(family));
            }
        }
    }
    return std::nullopt;
}

// True when the configuration maps `face` to other families. An unknown name only receives
// the configuration's last-resort families, so the substitutions of [face, generic] are
// compared with those of [generic] alone: anything more was added because of `face`.
bool IsKnownAlias(std::string_view face) {
    static constexpr std::string_view kGenerics[] = {"sans-serif", "serif", "monospace"};
    for (std::string_view generic : kGenerics) {
        if (SameFamily(face, generic)) {
            return true;
        }
    }
    // A generic family keeps the last-resort rule (which appends "sans-serif" to patterns
    // without one) from firing for either pattern.
    const std::vector<std::string> base = SubstitutedFamilies({"monospace"});
    for (const std::string& family : SubstitutedFamilies({face, "monospace"})) {
        if (SameFamily(family, face)) {
            continue;
        }
        bool inBase = false;
        for (const std::string& other : base) {
            inBase = inBase || SameFamily(family, other);
        }
        if (!inBase) {
            return true;
        }
    }
    return false;
}

// The family fontconfig picks for `face`.
std::optional<std::string> MatchedFamily(std::string_view face) {
    const Pattern pattern(FcPatternCreate());
    if (!pattern) {
        return std::nullopt;
    }
    AddFamily(pattern.get(), face);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch) {
        return std::string(AsText(family));
    }
    return std::nullopt;
}

}  // namespace

bool SameFamily(std::string_view a, std::string_view b) {
    auto next = [](std::string_view text, size_t& i) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i == text.size()) {
            return -1;
        }
        const char c = text[i++];
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
    };
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        const int x = next(a, i);
        const int y = next(b, j);
        if (x != y) {
            return false;
        }
        if (x < 0) {
            return true;
        }
    }
}

std::optional<std::string> ResolveFontFace(std::string_view face) {
    if (face.empty() || face.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::lock_guard lock(FontMutex());
    static std::map<std::string, std::optional<std::string>, std::less<>> cache;
    if (auto known = cache.find(face); known != cache.end()) {
        return known->second;
    }
    std::optional<std::string> family = InstalledFamily(face);
    if (!family && IsKnownAlias(face)) {
        family = MatchedFamily(face);
    }
    cache.emplace(std::string(face), family);
    return family;
}

}  // namespace tessaro
