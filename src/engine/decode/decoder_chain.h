// The decoder chain: a PICT input becomes the intermediate Targa that the pipeline loads, by
// the first decoder that makes a picture of it: the external converter (ImageMagick's
// convert), then the project's own fallback loader, which runs FreeImage's PICT loader in a
// process of its own. DecodePictToTarga is the chain's one entry; a decoder added to the chain
// goes in there, in its place in the order.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// Program names, looked up in the program's folder first, then on PATH.
inline constexpr const char* kExternalConverterName = "convert";
inline constexpr const char* kFallbackLoaderName = "tessaro-pictload";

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

// Decodes the PICT file `input` into IntermediateTargaPath(input, scratchFolder) and returns that
// path; nullopt when the file is not PICT data at all (found at once from its header), or when
// neither decoder made a picture of it within `timeLimit` each. A decoder that exits with an
// error, crashes or runs out of time counts as having made nothing, whatever it left behind.
// Pictures without the 512-byte file header are given one in a scratch copy first. The decoders
// only ever see names made here inside `scratchFolder`, so no character of the input's name can
// be taken for an option, a frame selection, a file pattern or a format. Nothing else is left in
// `scratchFolder`. Those names are fixed: one decode at a time per scratch folder. On failure
// `reason` (when given) says why, naming each decoder tried and how it ended.
std::optional<std::string> DecodePictToTarga(const std::string& input,
                                             const std::string& scratchFolder,
                                             const std::string& programFolder,
                                             std::chrono::milliseconds timeLimit,
                                             std::string* reason = nullptr);

}  // namespace tessaro
