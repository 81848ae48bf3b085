/*
 * Draws a parsed picture's display items, in order, onto a BGR or BGRA canvas. Rasterise builds a
 * one-shot Rasteriser. Its Run first whitens the canvas, then replays the items: clip and colour
 * items update the shared DrawState, vector items go to a VectorPainter, and pixel copies and
 * QuickTime images go through Copy. Copy maps the destination rectangle into canvas pixels with
 * the two AxisMaps and cuts each canvas row to the clip and mask spans. It pulls each needed
 * source row once through a RowFetch callback and writes it nearest-sample, blended or straight.
 * Drawing stops at the first outcome other than Drawn, or when the budget runs out.
 */
#include "pict/raster.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pict/pixels.h"
#include "pict/quicktime.h"
#include "pict/state.h"
#include "pict/vector.h"

namespace tessaro::pict {
namespace {

// Fetches one row of a source grid into colours and marks of pixels to leave out.
using RowFetch = std::function<bool(int row, std::span<Rgba> out, std::span<uint8_t> clear)>;

// Holds references to the caller's picture, budget, canvas and reason string, so it must not
// outlive them; Rasterise uses it as a temporary.
class Rasteriser {
  public:
    Rasteriser(const Picture& picture, Budget& budget, Canvas& canvas, std::string& reason,
               RasterScale scale)
        : picture_(picture), budget_(budget), canvas_(canvas), reason_(reason) {
        // Each AxisMap floors (coordinate - origin) * num / den; with space.top 10 and scale 2/1,
        // picture row 13 lands on canvas row (13 - 10) * 2 = 6.
        vertical_ = {picture.space.top, scale.num, scale.den};
        horizontal_ = {picture.space.left, scale.num, scale.den};
    }

    DrawOutcome Run();

  private:
    DrawOutcome Fail(const std::string& why) {
        reason_ = why;
        return DrawOutcome::Failed;
    }
    // Edges are mapped one by one, so at scale 2/1 a rectangle one unit wide becomes two canvas
    // pixels wide.
    Rect ToCanvas(const Rect& r) const {
        return {vertical_.Map(r.top), horizontal_.Map(r.left), vertical_.Map(r.bottom),
                horizontal_.Map(r.right)};
    }
    DrawOutcome DrawPixelCopy(const PixelCopy& copy);
    DrawOutcome DrawQuickTime(const QuickTimeImage& image);
    // Copies srcRect of a grid covering `bounds` onto dstRect (picture coordinates), scaled,
    // through the clip and `mask`. `skipClear` leaves out pixels marked clear; `skipColour`
    // leaves out pixels of the background colour.
    DrawOutcome Copy(const Rect& bounds, const Rect& srcRect, const Rect& dstRect,
                     const std::optional<Region>& mask, bool skipClear, bool skipBackground,
                     const RowFetch& fetch, const Matte* matte = nullptr);

    const Picture& picture_;
    Budget& budget_;
    Canvas& canvas_;
    std::string& reason_;
    AxisMap vertical_;
    AxisMap horizontal_;
    DrawState state_;
};

DrawOutcome Rasteriser::Run() {
    canvas_.alphaUsed = false;
    canvas_.touched = false;
    // Only width * bytesPerPixel bytes of each row are set, leaving any stride padding as it was;
    // 0xFF makes every pixel white and, with four bytes, fully opaque.
    const size_t rowLength = static_cast<size_t>(canvas_.width) * canvas_.bytesPerPixel;
    for (int y = 0; y < canvas_.height; ++y) {
        std::memset(canvas_.first + y * canvas_.stride, 0xFF, rowLength);
    }
    // The painter shares state_ with this loop, so clip and colour items set here take effect for
    // the vector drawing that follows.
    VectorPainter painter(canvas_, state_, vertical_, horizontal_, budget_);
    for (const DisplayItem& item : picture_.items) {
        DrawOutcome outcome = DrawOutcome::Drawn;
        if (const auto* clip = std::get_if<SetClip>(&item)) {
            // The clip is kept in canvas coordinates, so Copy can intersect it with canvas rows
            // without mapping it again.
            state_.clip = MapRegion(clip->clip, vertical_, horizontal_);
        } else if (const auto* colour = std::get_if<SetColour>(&item)) {
            (colour->foreground ? state_.foreground : state_.background) = colour->colour;
        } else if (const auto* change = std::get_if<StateChange>(&item)) {
            painter.Apply(*change);
        } else if (const auto* pattern = std::get_if<SetPixPat>(&item)) {
            painter.Apply(*pattern);
        } else if (const auto* op = std::get_if<VectorOp>(&item)) {
            outcome = painter.Draw(*op, reason_);
        } else if (const auto* copy = std::get_if<PixelCopy>(&item)) {
            outcome = DrawPixelCopy(*copy);
        } else if (const auto* image = std::get_if<QuickTimeImage>(&item)) {
            outcome = DrawQuickTime(*image);
        } else if (const auto* undrawn = std::get_if<Undrawn>(&item)) {
            // An undrawable item ends the whole picture at once, with its own explanation as the
            // reason.
            reason_ = undrawn->why;
            return DrawOutcome::NotFullyDrawn;
        }
        if (outcome != DrawOutcome::Drawn) {
            return outcome;
        }
        // Time is checked only between items, so a single long item runs until its own checks
        // notice.
        if (!budget_.TimeLeft()) {
            return Fail("time budget spent");
        }
    }
    // Notes reach the canvas only when every item was drawn.
    canvas_.notes = painter.Notes();
    return DrawOutcome::Drawn;
}

DrawOutcome Rasteriser::DrawPixelCopy(const PixelCopy& copy) {
    const PixelSource& source = copy.source;
    const bool opaque = !HasMeaningfulAlpha(source);
    const Rgba fg = state_.foreground;
    const Rgba bg = state_.background;
    // The scratch buffer is reused by every row fetch; the callback captures locals by reference
    // and is only called inside Copy.
    std::vector<uint8_t> scratch;
    const RowFetch fetch = [&](int row, std::span<Rgba> out, std::span<uint8_t> clear) {
        return DecodeSourceRow(source, row, opaque, fg, bg, scratch, out, clear);
    };
    // Pixels marked clear are left out only for kSrcOr copies from sources without a pixMap;
    // kTransparent instead leaves out pixels matching the background colour.
    const bool skipClear = copy.mode == kSrcOr && !source.pixMap;
    return Copy(source.bounds, copy.srcRect, copy.dstRect, copy.mask, skipClear,
                copy.mode == kTransparent, fetch, copy.matte ? &*copy.matte : nullptr);
}

DrawOutcome Rasteriser::DrawQuickTime(const QuickTimeImage& image) {
    std::vector<Rgba> pixels;
    std::string why;
    // The whole image is decoded before any drawing, so a damaged payload fails the item without
    // touching the canvas.
    if (!DecodeQuickTime(image, pixels, why)) {
        return Fail(why);
    }
    const size_t width = static_cast<size_t>(image.width);
    // Decoded alpha is replaced by 255 and nothing is marked clear; Copy only asks for rows below
    // bounds.Height(), which is image.height.
    const RowFetch fetch = [&](int row, std::span<Rgba> out, std::span<uint8_t> clear) {
        const Rgba* from = pixels.data() + static_cast<size_t>(row) * width;
        for (size_t x = 0; x < width; ++x) {
            out[x] = {from[x].r, from[x].g, from[x].b, 255};
            clear[x] = 0;
        }
        return true;
    };
    // The grid sits at the origin with the image's size, so srcRect is read in image pixel
    // coordinates.
    return Copy(Rect{0, 0, image.height, image.width}, image.srcRect, image.dstRect, image.mask,
                false, false, fetch);
}

DrawOutcome Rasteriser::Copy(const Rect& bounds, const Rect& srcRect, const Rect& dstRect,
                             const std::optional<Region>& mask, bool skipClear, bool skipBackground,
                             const RowFetch& fetch, const Matte* matte) {
    // Only the destination is moved to canvas space; srcRect and bounds stay in source-grid
    // coordinates.
    const Rect dst = ToCanvas(dstRect);
    if (dst.Empty() || srcRect.Empty()) {
        return DrawOutcome::Drawn;
    }
    const Rect visible = Intersect(dst, Rect{0, 0, canvas_.height, canvas_.width});
    if (visible.Empty()) {
        return DrawOutcome::Drawn;
    }
    std::optional<Region> canvasMask;
    if (mask) {
        canvasMask = MapRegion(*mask, vertical_, horizontal_);
    }
    const int64_t srcWidth = srcRect.Width();
    const int64_t srcHeight = srcRect.Height();
    const int64_t dstWidth = dst.Width();
    const int64_t dstHeight = dst.Height();
    const int gridWidth = bounds.Width();

    // Source column of every visible destination column, -1 outside the grid.
    std::vector<int> columns(static_cast<size_t>(visible.Width()));
    // Columns start at visible.left, which is at least dst.left, so the numerator is never
    // negative and the division floors. With srcRect.left 0, srcWidth 4, dstWidth 8 and dst.left
    // 0, column 5 samples source column 5 * 4 / 8 = 2.
    for (int x = visible.left; x < visible.right; ++x) {
        const int64_t sx = srcRect.left + (x - dst.left) * srcWidth / dstWidth - bounds.left;
        columns[static_cast<size_t>(x - visible.left)] =
            sx >= 0 && sx < gridWidth ? static_cast<int>(sx) : -1;
    }

    // Without scaling, and with the source rectangle inside the grid, pixels are copied
    // straight.
    const bool plain = srcWidth == dstWidth && !skipClear && !skipBackground && matte == nullptr &&
                       srcRect.left >= bounds.left && srcRect.right <= bounds.right;
    // Both buffers are one full grid row wide, since fetch fills whole rows whatever part of them
    // is drawn.
    std::vector<Rgba> row(static_cast<size_t>(gridWidth));
    std::vector<uint8_t> clear(static_cast<size_t>(gridWidth));
    std::vector<Span> spans;
    std::vector<Span> limit;
    std::vector<Span> both;
    // Canvas rows are visited top down, so sy never decreases; remembering the last fetched row
    // decodes each source row once even when it repeats under vertical scaling.
    int fetched = -1;
    const Rgba background = state_.background;
    for (int y = visible.top; y < visible.bottom; ++y) {
        const int64_t sy = srcRect.top + (y - dst.top) * srcHeight / dstHeight - bounds.top;
        // Rows that sample outside the grid leave the canvas as it was.
        if (sy < 0 || sy >= bounds.Height()) {
            continue;
        }
        // The row starts as the whole visible span and is cut by the clip, then the mask; the
        // swaps reuse the same buffers each row.
        spans.assign(1, Span{visible.left, visible.right});
        if (state_.clip) {
            RowSpans(*state_.clip, y, limit);
            IntersectSpans(spans, limit, both);
            spans.swap(both);
        }
        if (canvasMask) {
            RowSpans(*canvasMask, y, limit);
            IntersectSpans(spans, limit, both);
            spans.swap(both);
        }
        if (spans.empty()) {
            continue;
        }
        if (sy != fetched) {
            if (!fetch(static_cast<int>(sy), row, clear)) {
                return Fail("damaged pixel data");
            }
            fetched = static_cast<int>(sy);
        }
        uint8_t* line = canvas_.first + y * canvas_.stride;
        const int bpp = canvas_.bytesPerPixel;
        for (const Span& span : spans) {
            // Budget is charged for every pixel of the span before writing, including pixels that
            // may later be skipped.
            if (!budget_.Spend(span.right - span.left)) {
                return Fail("pixel budget spent");
            }
            // Set even if every pixel of the span is then skipped.
            canvas_.touched = true;
            if (plain) {  // one source pixel per destination pixel, every one drawn
                // With equal widths, the grid index is the destination offset plus the source
                // offset: dst.left 20, srcRect.left 5, bounds.left 0 and span.left 22 start at
                // index 7.
                const Rgba* from = row.data() + (span.left - dst.left + srcRect.left - bounds.left);
                uint8_t* to = line + static_cast<size_t>(span.left) * bpp;
                const int count = span.right - span.left;
                // ANDing every alpha keeps 255 only when all of them are 255.
                uint8_t alpha = 255;
                if (bpp == 4) {
                    for (int i = 0; i < count; ++i) {
                        const Rgba c = from[i];
                        to[4 * i] = c.b;
                        to[4 * i + 1] = c.g;
                        to[4 * i + 2] = c.r;
                        to[4 * i + 3] = c.a;
                        alpha &= c.a;
                    }
                } else {
                    // Three-byte canvases drop alpha, but non-opaque pixels are still recorded in
                    // alphaUsed.
                    for (int i = 0; i < count; ++i) {
                        const Rgba c = from[i];
                        to[3 * i] = c.b;
                        to[3 * i + 1] = c.g;
                        to[3 * i + 2] = c.r;
                        alpha &= c.a;
                    }
                }
                canvas_.alphaUsed = canvas_.alphaUsed || alpha != 255;
                continue;
            }
            for (int x = span.left; x < span.right; ++x) {
                const int sx = columns[static_cast<size_t>(x - visible.left)];
                if (sx < 0 || (skipClear && clear[static_cast<size_t>(sx)])) {
                    continue;
                }
                const Rgba c = row[static_cast<size_t>(sx)];
                // Only red, green and blue are compared; alpha is ignored.
                if (skipBackground && c.r == background.r && c.g == background.g &&
                    c.b == background.b) {
                    continue;
                }
                uint8_t* p = line + static_cast<size_t>(x) * bpp;
                // The matte is indexed by source row and column, so it covers the grid with
                // matte->width columns per row.
                const int weight =
                    matte ? matte->weights[static_cast<size_t>(sy) * matte->width + sx] : 255;
                if (weight == 0) {
                    continue;
                }
                // Blending writes only blue, green and red and leaves alphaUsed as it is. Weight
                // 128 over canvas 0 with source 255 gives (255 * 128 + 127) / 255 = 128.
                if (weight != 255) {  // the source laid over the canvas in that proportion
                    const auto mix = [weight](int source, int canvas) {
                        return static_cast<uint8_t>(
                            (source * weight + canvas * (255 - weight) + 127) / 255);
                    };
                    p[0] = mix(c.b, p[0]);
                    p[1] = mix(c.g, p[1]);
                    p[2] = mix(c.r, p[2]);
                    continue;
                }
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                if (bpp == 4) {
                    p[3] = c.a;
                }
                if (c.a != 255) {
                    canvas_.alphaUsed = true;
                }
            }
        }
        // Time is checked once every 256 canvas rows, on rows whose low eight bits are zero.
        if ((y & 0xFF) == 0 && !budget_.TimeLeft()) {
            return Fail("time budget spent");
        }
    }
    return DrawOutcome::Drawn;
}

}  // namespace

DrawOutcome Rasterise(const Picture& picture, Budget& budget, Canvas& canvas, std::string& reason,
                      RasterScale scale) {
    return Rasteriser(picture, budget, canvas, reason, scale).Run();
}

}  // namespace tessaro::pict
