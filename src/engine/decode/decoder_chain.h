// The decoder chain: a PICT input becomes the bitmap the pipeline works on, by the first
// decoder that makes a picture of it: the native decoder, in process; then, for a picture it
// does not fully draw, the external converter (ImageMagick's convert) and then the project's
// own fallback loader, which runs FreeImage's PICT loader in a process of its own, both by way
// of an intermediate Targa. RunDecoderChain is the chain's one entry; a decoder added to the
// chain goes in there, in its place in the order.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "pict/limits.h"

namespace tessaro {

// Program names, looked up in the program's folder first, then on PATH.
inline constexpr const char* kExternalConverterName = "convert";
inline constexpr const char* kFallbackLoaderName = "tessaro-pictload";

// The most pixels a decoded picture may have, the native decoder's own canvas limit: an external
// decoder's picture with more is refused too, as a few damaged bytes can claim a frame of
// gigabytes, and no real PICT is that large.
inline constexpr uint64_t kLargestPicturePixels = static_cast<uint64_t>(pict::kMaxCanvasPixels);

// The address space each external decoder may use, far above what the largest accepted
// picture needs, so that a damaged file fails its decoder rather than exhausting the machine.
inline constexpr uint64_t kDecoderAddressSpaceLimit = uint64_t{4} << 30;

// Pause between a decoder's end and reading its output. None is needed: once the process has
// been waited for, the file it wrote is complete.
inline constexpr std::chrono::milliseconds kDecoderSettlePause{0};

// Where the decoded Targa of `input` goes: `scratchFolder` + the input's file name without its
// last extension + ".tga" (a.b.pic gives a.b.tga; a name without "." stays whole).
std::string IntermediateTargaPath(const std::string& input, const std::string& scratchFolder);

// Arguments of the external converter reading PICT `source` and writing Targa `targa`. The
// coders are named (PICT has no magic number), and the Targa is written top row first and
// marked so: ImageMagick's default Targa carries its rows in the order opposite to its
// origin flag, and FreeImage, which honours the flag, would read it upside down.
std::vector<std::string> ExternalConverterArguments(const std::string& source,
                                                    const std::string& targa);

// What the chain made of an input.
struct DecodedPicture {
    Bitmap image;         // null when no decoder made a picture
    bool native = false;  // made in process by the native decoder
    // The native decoder's notes (NativeDecode::notes), whichever decoder made the picture
    // and when none did.
    std::string notes;
    // The intermediate Targa the external decoders' picture came through (already removed;
    // later steps see its name, whose base name is the input's), or "" on the native road.
    std::string intermediate;
};

// Runs the chain on the PICT file `input`. The native decoder draws the picture straight into
// the bitmap, at the picture's own resolution. A picture it refuses (no PICT data, malformed,
// cut short, beyond its limits) goes no further, as the others would at best hand back part
// of it; one it does not fully draw goes on to DecodePictToTarga and is loaded from the Targa.
// On failure `reason` (when given) says why. The native decoder draws a picture of lines,
// shapes or text at `vectorScale` times its resolution; the other decoders draw at 1.
DecodedPicture RunDecoderChain(const std::string& input, const std::string& scratchFolder,
                               const std::string& programFolder,
                               std::chrono::milliseconds timeLimit, std::string* reason = nullptr,
                               double vectorScale = 1.0);

// Decodes the PICT file `input` into IntermediateTargaPath(input, scratchFolder) and returns that
// path; nullopt when the file is not PICT data at all (found at once from its header), or when
// neither decoder made a picture of it within `timeLimit` each. A decoder that exits with an
// error, crashes or runs out of time counts as having made nothing, whatever it left behind.
// Pictures without the 512-byte file header are given one in a scratch copy first. The decoders
// only ever see names made here inside `scratchFolder`, so no character of the input's name can
// be taken for an option, a frame selection, a file pattern or a format. Nothing else is left in
// `scratchFolder`. Those names are fixed: one decode at a time per scratch folder. A picture of
// more than kLargestPicturePixels is refused. On failure `reason` (when given) says why in
// words for the user ("not a PICT picture", "unreadable", "truncated", "decoder time limit",
// "unsupported or damaged content", "picture too large"), followed after ": " by how each
// decoder tried ended.
std::optional<std::string> DecodePictToTarga(const std::string& input,
                                             const std::string& scratchFolder,
                                             const std::string& programFolder,
                                             std::chrono::milliseconds timeLimit,
                                             std::string* reason = nullptr);

}  // namespace tessaro
