// libFuzzer entry: any bytes go through the whole decoder; it must return, never crash, leak or
// trip a sanitizer, and never hand back a picture of another size than it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pict/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessaro::pict::DecodeOptions options;
    // Keeps one input cheap enough for many executions per second.
    options.pixelBudget = int64_t{1} << 24;
    options.timeBudget = std::chrono::milliseconds(2000);
    const tessaro::pict::DecodeResult result =
        tessaro::pict::DecodePicture(std::span<const uint8_t>(data, size), options);
    if (result.outcome == tessaro::pict::Outcome::Drawn &&
        result.image.bgra.size() !=
            static_cast<size_t>(result.image.width) * result.image.height * 4) {
        std::abort();
    }
    return 0;
}
