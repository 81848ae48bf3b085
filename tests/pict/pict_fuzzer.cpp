// libFuzzer entry: any bytes go through the whole decoder; it must return, never crash, leak or
// trip a sanitizer, and never hand back a picture of another size than it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "pict/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessaro::pict::DecodeOptions options;
    // Keeps one input cheap enough for many executions per second.
    options.pixelBudget = int64_t{1} << 24;
    options.timeBudget = std::chrono::milliseconds(2000);
    // Inputs of odd length are drawn into lent memory of three bytes a pixel, bottom row first,
    // the way the pipeline takes them.
    std::vector<uint8_t> lent;
    if (size % 2 != 0) {
        options.target = [&lent](int width,
                                 int height) -> std::optional<tessaro::pict::PixelTarget> {
            const size_t stride = static_cast<size_t>(width) * 3;
            lent.assign(stride * static_cast<size_t>(height), 0);
            return tessaro::pict::PixelTarget{lent.data() + stride * (height - 1),
                                              -static_cast<std::ptrdiff_t>(stride), 3};
        };
    }
    const tessaro::pict::DecodeResult result =
        tessaro::pict::DecodePicture(std::span<const uint8_t>(data, size), options);
    const size_t pixels = static_cast<size_t>(result.image.width) * result.image.height;
    if (result.outcome == tessaro::pict::Outcome::Drawn &&
        (size % 2 != 0 ? lent.size() != pixels * 3 : result.image.bgra.size() != pixels * 4)) {
        std::abort();
    }
    return 0;
}
