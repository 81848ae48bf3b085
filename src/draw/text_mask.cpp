// Coverage masks of text drawn with FreeType directly, the face chosen by fontconfig. Glyphs
// are rendered one bit deep (FreeType's monochrome rasteriser), hinted where the text is
// neither turned nor stretched, and placed at whole pixels; turned or stretched text is drawn
// from unhinted outlines put through the same transform. Needs no application object, so any
// thread may draw text.
//
// Threads: each thread keeps its own FreeType library and open faces; the font configuration
// is asked under a lock, and its answers are remembered for the process.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>

#include "draw/mask.h"

namespace tessaro {
namespace {

// Where fontconfig says a face is, and what FreeType has to make up for it.
struct FaceFile {
    std::string path;
    int index = 0;
    bool embolden = false;  // bold asked, no bold face installed
    bool slant = false;     // italic asked, no italic or oblique face installed
};

// The file of `family` in the asked style, remembered for the process; empty when fontconfig
// knows no file for it.
std::optional<FaceFile> FindFaceFile(const std::string& family, bool bold, bool italic) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::optional<FaceFile>> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_tuple(family, bold, italic);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    std::optional<FaceFile> result;
    FcPattern* pattern = FcPatternCreate();
    if (pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult outcome = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
        FcChar8* file = nullptr;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FaceFile face;
            face.path = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            face.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
            face.slant = italic && slant == FC_SLANT_ROMAN;
            result = face;
        }
        if (match != nullptr) {
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    known.emplace(key, result);
    return result;
}

// This thread's FreeType library and the faces it opened, closed when the thread ends.
class ThreadFonts {
  public:
    ThreadFonts() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }
    ~ThreadFonts() {
        for (auto& [key, face] : faces_) {
            if (face != nullptr) {
                FT_Done_Face(face);
            }
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }
    ThreadFonts(const ThreadFonts&) = delete;
    ThreadFonts& operator=(const ThreadFonts&) = delete;

    // The open face of the file, or null when FreeType cannot open it.
    FT_Face Open(const FaceFile& file) {
        if (library_ == nullptr) {
            return nullptr;
        }
        const auto key = std::make_pair(file.path, file.index);
        if (const auto found = faces_.find(key); found != faces_.end()) {
            return found->second;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.path.c_str(), file.index, &face) != 0) {
            face = nullptr;
        }
        faces_.emplace(key, face);
        return face;
    }

  private:
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
};

// Code points of UTF-8 text; a byte that starts no whole sequence gives U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        }
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        out.push_back(whole ? value : char32_t{0xFFFD});
        i += whole ? length : 1;
    }
    return out;
}

// A face opened at the asked size with its glyphs for the text.
struct SizedFace {
    FT_Face face = nullptr;
    FaceFile file;
    std::vector<FT_UInt> glyphs;
};

std::optional<SizedFace> OpenFace(const TextFace& face, std::string_view text) {
    if (face.pixelSize <= 0 || face.family.empty()) {
        return std::nullopt;
    }
    const std::optional<FaceFile> file = FindFaceFile(face.family, face.bold, face.italic);
    if (!file) {
        return std::nullopt;
    }
    thread_local ThreadFonts fonts;
    SizedFace sized;
    sized.file = *file;
    sized.face = fonts.Open(*file);
    if (sized.face == nullptr) {
        return std::nullopt;
    }
    const auto pixels = static_cast<FT_UInt>(std::max(1L, std::lround(face.pixelSize)));
    if (FT_Set_Pixel_Sizes(sized.face, 0, pixels) != 0) {
        return std::nullopt;
    }
    for (const char32_t c : CodePoints(text)) {
        sized.glyphs.push_back(FT_Get_Char_Index(sized.face, c));
    }
    return sized;
}

// The advance of each glyph in 64ths of a pixel: the outline's own advance at this size,
// unhinted and cut to a 64th, so that text keeps the width it has in the font's design.
std::vector<int64_t> Advances(const SizedFace& sized) {
    std::vector<int64_t> advances;
    for (const FT_UInt glyph : sized.glyphs) {
        FT_Fixed advance = 0;  // 16.16
        if (FT_Get_Advance(sized.face, glyph, FT_LOAD_NO_HINTING, &advance) != 0) {
            advance = 0;
        }
        advances.push_back(static_cast<int64_t>(advance) >> 10);
    }
    return advances;
}

// The line's ascent and descent in whole pixels, rounded up: from the font's OS/2 table (its
// typographic values when the font asks for them, else its Windows values), else FreeType's.
std::pair<double, double> LineExtent(const SizedFace& sized, double pixelSize) {
    const FT_Face face = sized.face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && face->units_per_EM > 0) {
        constexpr FT_UShort kUseTypoMetrics = 1 << 7;
        double ascent = os2->usWinAscent;
        double descent = os2->usWinDescent;
        if ((os2->fsSelection & kUseTypoMetrics) != 0 ||
            (os2->usWinAscent == 0 && os2->usWinDescent == 0)) {
            ascent = os2->sTypoAscender;
            descent = -os2->sTypoDescender;
        }
        const double scale = std::round(pixelSize) / face->units_per_EM;
        return {std::ceil(ascent * scale), std::ceil(descent * scale)};
    }
    return {face->size->metrics.ascender / 64.0, -face->size->metrics.descender / 64.0};
}

// A 2 x 2 matrix and an offset: page = matrix * text + offset, y downwards on both.
struct Placement {
    double xx = 1, xy = 0, yx = 0, yy = 1;
    double dx = 0, dy = 0;
    bool Plain() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    void Map(double x, double y, double& px, double& py) const {
        px = xx * x + xy * y + dx;
        py = yx * x + yy * y + dy;
    }
};

// A glyph's bits at their place on the page.
struct GlyphBits {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> covered;
};

// Renders the loaded glyph one bit deep (a smoothed glyph cut at half coverage) and keeps its
// bits with the page position of its top-left pixel, given the page pixel of the glyph's origin.
bool KeepBits(FT_GlyphSlot slot, const FaceFile& file, bool smooth, int originX, int originY,
              std::vector<GlyphBits>& out) {
    if (file.embolden) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (file.slant) {
        FT_GlyphSlot_Oblique(slot);
    }
    if (FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return true;
    }
    GlyphBits bits;
    bits.left = originX + slot->bitmap_left;
    bits.top = originY - slot->bitmap_top;
    bits.width = static_cast<int>(bitmap.width);
    bits.height = static_cast<int>(bitmap.rows);
    bits.covered.resize(static_cast<size_t>(bits.width) * bits.height);
    for (int y = 0; y < bits.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < bits.width; ++x) {
            const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0
                                : row[x] >= 128;
            bits.covered[static_cast<size_t>(y) * bits.width + x] = on ? 1 : 0;
        }
    }
    out.push_back(std::move(bits));
    return true;
}

}  // namespace

std::optional<TextMetrics> MeasureTextFace(const TextFace& face, std::string_view text) {
    const std::optional<SizedFace> sized = OpenFace(face, text);
    if (!sized) {
        return std::nullopt;
    }
    int64_t advance = 0;
    for (const int64_t a : Advances(*sized)) {
        advance += a;
    }
    const auto [ascent, descent] = LineExtent(*sized, face.pixelSize);
    return TextMetrics{advance / 64.0 * face.scaleX, ascent * face.scaleY, descent * face.scaleY};
}

std::optional<CoverageMask> TextMask(const TextFace& face, std::string_view text, double x,
                                     double y, double angle, int left, int top, int width,
                                     int height) {
    const std::optional<SizedFace> sized = OpenFace(face, text);
    if (!sized) {
        return std::nullopt;
    }
    const FT_Face ft = sized->face;
    const std::vector<int64_t> advances = Advances(*sized);
    const double radians = angle * std::numbers::pi / 180;
    Placement place;
    place.xx = std::cos(radians) * face.scaleX;
    place.xy = -std::sin(radians) * face.scaleY;
    place.yx = std::sin(radians) * face.scaleX;
    place.yy = std::cos(radians) * face.scaleY;
    place.dx = x;
    place.dy = y;

    std::vector<GlyphBits> glyphs;
    int64_t pen = 0;  // 64ths of a pixel along the baseline
    if (place.Plain()) {
        // Hinted glyphs, each at the whole pixel nearest its place (halves round down).
        FT_Set_Transform(ft, nullptr, nullptr);
        const int64_t startX = std::llround(x * 64);
        const int64_t startY = std::llround(y * 64);
        auto whole = [](int64_t v) { return static_cast<int>(std::floor((v + 31) / 64.0)); };
        const int originY = whole(startY);
        for (size_t i = 0; i < sized->glyphs.size(); ++i) {
            const int originX = whole(startX + pen);
            if (FT_Load_Glyph(ft, sized->glyphs[i],
                              (face.smooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO)) == 0) {
                KeepBits(ft->glyph, sized->file, face.smooth, originX, originY, glyphs);
            }
            pen += advances[i];
        }
    } else {
        // FreeType's y runs upwards: its matrix is the page's with the signs of the crossed
        // terms turned.
        FT_Matrix matrix;
        matrix.xx = static_cast<FT_Fixed>(std::lround(place.xx * 65536));
        matrix.xy = static_cast<FT_Fixed>(std::lround(-place.xy * 65536));
        matrix.yx = static_cast<FT_Fixed>(std::lround(-place.yx * 65536));
        matrix.yy = static_cast<FT_Fixed>(std::lround(place.yy * 65536));
        for (size_t i = 0; i < sized->glyphs.size(); ++i) {
            double ox = 0;
            double oy = 0;
            place.Map(pen / 64.0, 0, ox, oy);
            const double wholeX = std::floor(ox);
            const double wholeY = std::floor(oy);
            FT_Vector delta{static_cast<FT_Pos>(std::lround((ox - wholeX) * 64)),
                            static_cast<FT_Pos>(std::lround(-(oy - wholeY) * 64))};
            FT_Set_Transform(ft, &matrix, &delta);
            if (FT_Load_Glyph(ft, sized->glyphs[i], FT_LOAD_NO_HINTING) == 0) {
                KeepBits(ft->glyph, sized->file, face.smooth, static_cast<int>(wholeX),
                         static_cast<int>(wholeY), glyphs);
            }
            pen += advances[i];
        }
        FT_Set_Transform(ft, nullptr, nullptr);
    }

    // The underline: a bar below the baseline along the whole advance, placed like the glyphs.
    std::vector<MaskShape> underline;
    const double lineLength = pen / 64.0;
    if (face.underline && pen > 0) {
        const double emScale = static_cast<double>(ft->size->metrics.y_ppem) / ft->units_per_EM;
        const double thickness =
            std::max(1.0, std::round(std::max<FT_Short>(ft->underline_thickness, 1) * emScale));
        const double below =
            std::max(1.0, std::round(-static_cast<double>(ft->underline_position) * emScale));
        const double barTop = below - thickness / 2;
        MaskShape bar;
        bar.kind = MaskShape::Kind::Polygon;
        const double baseX = place.Plain() ? std::lround(x) : 0;
        const double baseY = place.Plain() ? std::lround(y) : 0;
        for (const auto& [u, v] : {std::pair<double, double>{0, barTop},
                                   {lineLength, barTop},
                                   {lineLength, barTop + thickness},
                                   {0, barTop + thickness}}) {
            CanvasPoint p;
            if (place.Plain()) {
                p = {baseX + u, baseY + std::round(v)};
            } else {
                place.Map(u, v, p.x, p.y);
            }
            bar.points.push_back(p);
        }
        underline.push_back(std::move(bar));
    }

    CoverageMask mask;
    int boxLeft = left + width;
    int boxTop = top + height;
    int boxRight = left;
    int boxBottom = top;
    for (const GlyphBits& g : glyphs) {
        boxLeft = std::min(boxLeft, std::max(left, g.left));
        boxTop = std::min(boxTop, std::max(top, g.top));
        boxRight = std::max(boxRight, std::min(left + width, g.left + g.width));
        boxBottom = std::max(boxBottom, std::min(top + height, g.top + g.height));
    }
    CoverageMask bar;
    if (!underline.empty()) {
        bar = ShapeMask(underline, MaskFill::NonZero, left, top, width, height);
        if (!bar.Empty()) {
            boxLeft = std::min(boxLeft, bar.left);
            boxTop = std::min(boxTop, bar.top);
            boxRight = std::max(boxRight, bar.left + bar.width);
            boxBottom = std::max(boxBottom, bar.top + bar.height);
        }
    }
    if (boxRight <= boxLeft || boxBottom <= boxTop) {
        return mask;  // nothing of the text falls inside the box
    }
    mask.left = boxLeft;
    mask.top = boxTop;
    mask.width = boxRight - boxLeft;
    mask.height = boxBottom - boxTop;
    mask.covered.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    auto mark = [&](int px, int py) {
        if (px >= mask.left && px < mask.left + mask.width && py >= mask.top &&
            py < mask.top + mask.height) {
            mask.covered[static_cast<size_t>(py - mask.top) * mask.width + (px - mask.left)] = 1;
        }
    };
    for (const GlyphBits& g : glyphs) {
        for (int gy = 0; gy < g.height; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                if (g.covered[static_cast<size_t>(gy) * g.width + gx] != 0) {
                    mark(g.left + gx, g.top + gy);
                }
            }
        }
    }
    for (int by = 0; by < bar.height; ++by) {
        for (int bx = 0; bx < bar.width; ++bx) {
            if (bar.covered[static_cast<size_t>(by) * bar.width + bx] != 0) {
                mark(bar.left + bx, bar.top + by);
            }
        }
    }
    return mask;
}

}  // namespace tessaro
