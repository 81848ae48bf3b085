/*
 * Turns a PICT file into a FreeImage bitmap. RunDecoderChain tries the in-process native decoder
 * first, and only a picture reported as not fully drawn goes on to DecodePictToTarga. That
 * function checks that the input is readable PICT data and stages it under a fixed name in the
 * scratch folder, as a link, a copy, or a copy behind a zeroed 512-byte header. It then runs the
 * external converter and, if that yields nothing, the fallback loader, both through RunDecoder
 * with the same output name. The decoded Targa is size-checked, moved to IntermediateTargaPath,
 * loaded back and unlinked, while each decoder's failure text accumulates in one reason string.
 */
#include "engine/decode/decoder_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/decode/native_pict.h"
#include "engine/decode/pict_header.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace tessaro {
namespace {

// Fixed names of the decoders' input and output inside the scratch folder.
constexpr const char* kStagedSourceName = "source.pict";
constexpr const char* kDecodedName = "decoded.tga";

// stat follows links, so a link to a non-empty regular file passes, while a directory or a
// zero-length file fails.
bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The unlink result is ignored, so this can be called on a name that does not exist yet.
void RemoveFile(const std::string& path) { unlink(path.c_str()); }

// Makes `staged` name the input: a symbolic link to it, or a copy where links cannot be made.
bool StageInput(const std::string& input, const std::string& staged) {
    std::error_code error;
    // The link target is made absolute because a relative target would be resolved against the
    // scratch folder, not the current directory.
    const std::filesystem::path target = std::filesystem::absolute(input, error);
    if (error) {
        return false;
    }
    // symlink fails if `staged` already exists, which is why the caller removes it first.
    if (symlink(target.c_str(), staged.c_str()) == 0) {
        return true;
    }
    return std::filesystem::copy_file(target, staged, error) && !error;
}

// Runs one decoder and keeps its output only when it ended by itself with exit code 0 and left
// a non-empty file. ImageMagick, for one, reports a picture it could not decode with exit code
// 1 and yet leaves a blank Targa of the picture's size.
// How a decoder run ended, for a failure's reason.
std::string Outcome(const std::string& program, const ProcessResult& result) {
    // The checks run in this order so that a run that never started, timed out or was killed is
    // reported as such rather than by an exit code. "left no picture" is reached only when the
    // exit code was 0 but the output was missing or empty.
    std::string text = FileNameOf(program) + ": ";
    if (!result.started) {
        return text + "could not be started";
    }
    if (result.timedOut) {
        return text + "timed out";
    }
    if (!result.exited) {
        return text + "did not end by itself";
    }
    return text + (result.exitCode == 0 ? "left no picture"
                                        : "exit code " + std::to_string(result.exitCode));
}

// The output is removed before the run so that a file left by an earlier decoder cannot pass as
// this one's result. Each failure is appended to `reason`, so two failed decoders give "A: exit
// code 1; B: timed out".
bool RunDecoder(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& output, std::chrono::milliseconds timeLimit, std::string& reason,
                bool& timedOut) {
    RemoveFile(output);
    const ProcessResult result =
        RunProcess(program, arguments, timeLimit, nullptr, kDecoderAddressSpaceLimit);
    // OR-ed, so a timeout in the first decoder still marks the chain as timed out when the second
    // fails for another reason.
    timedOut = timedOut || result.timedOut;
    if (kDecoderSettlePause.count() > 0) {
        std::this_thread::sleep_for(kDecoderSettlePause);
    }
    if (result.exited && result.exitCode == 0 && IsNonEmptyFile(output)) {
        return true;
    }
    // Removed on failure so that no partial or blank Targa stays in the scratch folder.
    RemoveFile(output);
    reason += (reason.empty() ? "" : "; ") + Outcome(program, result);
    return false;
}

// Width and height from a Targa header; {0, 0} when it cannot be read.
std::pair<uint64_t, uint64_t> TargaSize(const std::string& path) {
    // A Targa header is 18 bytes, with the width at offset 12 and the height at 14, both
    // little-endian: bytes 0x20 0x03 give 800.
    const std::optional<std::string> head = ReadHead(path, 18, HeadSource::RegularFile);
    if (!head || head->size() < 18) {
        return {0, 0};
    }
    auto u16 = [&](size_t at) {
        return static_cast<uint64_t>(static_cast<unsigned char>((*head)[at])) |
               static_cast<uint64_t>(static_cast<unsigned char>((*head)[at + 1])) << 8;
    };
    // An unreadable header gives {0, 0}, whose product of 0 passes the size check in
    // DecodePictToTarga.
    return {u16(12), u16(14)};
}

// Whether the picture in `input` is shorter than the size its header gives. Only the low 16
// bits of a picture's size are stored, so this is known for pictures under 64 KiB alone.
bool IsTruncated(const std::string& input, PictLayout layout) {
    struct stat info {};
    // kPictFileHeaderSize + 2 bytes are enough to reach picSize in either layout.
    const std::optional<std::string> head = ReadHead(input, kPictFileHeaderSize + 2);
    if (stat(input.c_str(), &info) != 0 || !head) {
        return false;
    }
    const size_t at = layout == PictLayout::WithHeader ? kPictFileHeaderSize : 0;
    // This also guarantees the file holds at least `at` bytes, so the subtraction below cannot
    // wrap.
    if (head->size() < at + 2) {
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(info.st_size) - at;
    // picSize is big-endian. For example, a headerless file of 3000 bytes whose first two bytes
    // are 0x10 0x00 declares 4096 and counts as truncated. A length of 65536 or more is never
    // judged, because picSize wraps.
    const uint64_t declared = static_cast<uint64_t>(static_cast<unsigned char>((*head)[at])) << 8 |
                              static_cast<unsigned char>((*head)[at + 1]);
    return length < 0x10000 && declared > length;
}

// The native decoder's reason for refusing a picture, led by the words a user is shown.
std::string ReasonForUser(const std::string& reason) {
    // rfind(detail, 0) == 0 is a starts-with test, and the first matching entry wins. "cannot open
    // x" gives "unreadable: cannot open x", and "truncated at 40" gives just "truncated".
    struct Words {
        const char* detail;  // the start of the decoder's reason
        const char* words;
        bool keepDetail;  // the decoder's reason says more than the words
    };
    static constexpr Words kWords[] = {
        {"not PICT data", "not a PICT picture", false},
        {"no PICT version opcode", "not a PICT picture", true},
        {"truncated", "truncated", false},
        {"cannot open", "unreadable", true},
        {"cannot read", "unreadable", true},
        {"not a regular file", "unreadable", true},
        {"time budget spent", "decoder time limit", false},
        {"picture too large", "picture too large", false},
        {"file too large", "picture too large", true},
        {"pixel budget spent", "picture too large", true},
        {"out of memory", "out of memory", true},
    };
    for (const Words& entry : kWords) {
        if (reason.rfind(entry.detail, 0) == 0) {
            return entry.keepDetail ? std::string(entry.words) + ": " + reason : entry.words;
        }
    }
    // An empty reason leaves only the words, with no trailing ": ".
    return "unsupported or damaged content" + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

// The folder is concatenated with no separator, so `scratchFolder` must end in one, as it must for
// the staged names too.
std::string IntermediateTargaPath(const std::string& input, const std::string& scratchFolder) {
    return scratchFolder + StemOf(input) + ".tga";
}

std::vector<std::string> ExternalConverterArguments(const std::string& source,
                                                    const std::string& targa) {
    return {"-quiet",  "PICT:" + source, "-colorspace", "sRGB",
            "-orient", "TopLeft",        "TGA:" + targa};
}

std::optional<std::string> DecodePictToTarga(const std::string& input,
                                             const std::string& scratchFolder,
                                             const std::string& programFolder,
                                             std::chrono::milliseconds timeLimit,
                                             std::string* reason) {
    std::string why;
    // The reason is written only when the caller asked for one, and the result is always nullopt.
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return std::nullopt;
    };
    // Readability is checked first because ReadPictLayout also returns NotPict for an unreadable
    // file, which would otherwise be misreported as "not a PICT picture".
    if (const Fd readable = OpenForReading(input, O_NONBLOCK | O_NOCTTY); !readable) {
        return fail(std::string("unreadable: ") + std::strerror(errno));
    }
    const PictLayout layout = ReadPictLayout(input);
    if (layout == PictLayout::NotPict) {
        return fail("not a PICT picture");
    }
    if (scratchFolder.empty()) {
        return fail("no scratch folder");
    }
    const std::string source = scratchFolder + kStagedSourceName;
    const std::string decoded = scratchFolder + kDecodedName;
    // A leftover staged file would make both symlink and the O_EXCL open fail.
    RemoveFile(source);
    // A headerless picture is given a zeroed header so that both decoders see the same layout.
    const bool staged = layout == PictLayout::Headerless ? WriteWithFileHeader(input, source)
                                                         : StageInput(input, source);
    if (!staged) {
        return fail("the input could not be staged");
    }

    bool done = false;
    bool timedOut = false;
    // The fallback loader runs only when the converter is not found or its run fails.
    if (const auto converter = FindExecutable(kExternalConverterName, programFolder)) {
        done = RunDecoder(*converter, ExternalConverterArguments(source, decoded), decoded,
                          timeLimit, why, timedOut);
    }
    if (!done) {
        if (const auto loader = FindExecutable(kFallbackLoaderName, programFolder)) {
            done = RunDecoder(*loader, {source, decoded}, decoded, timeLimit, why, timedOut);
        }
    }
    // The staged input is removed on success and on failure alike.
    RemoveFile(source);
    if (!done) {
        // `why` is empty only when neither program was found, because RunDecoder appends text on
        // every failure.
        if (why.empty()) {
            return fail("no decoder found");
        }
        // A timeout takes precedence over truncation, and truncation over the generic words. The
        // check reads the original input with its own layout, not the staged copy.
        const char* words = timedOut                     ? "decoder time limit"
                            : IsTruncated(input, layout) ? "truncated"
                                                         : "unsupported or damaged content";
        return fail(std::string(words) + ": " + why);
    }
    // Each side is at most 65535, so the product cannot overflow 64 bits: 65535 × 65535 is about
    // 4.29 billion.
    if (const auto [width, height] = TargaSize(decoded); width * height > kLargestPicturePixels) {
        RemoveFile(decoded);
        return fail("picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels");
    }

    const std::string targa = IntermediateTargaPath(input, scratchFolder);
    // If the input's stem is "decoded", both paths are the same and no rename is done.
    if (targa != decoded && std::rename(decoded.c_str(), targa.c_str()) != 0) {
        RemoveFile(decoded);
        return fail("the decoded picture could not be moved");
    }
    return targa;
}

DecodedPicture RunDecoderChain(const std::string& input, const std::string& scratchFolder,
                               const std::string& programFolder,
                               std::chrono::milliseconds timeLimit, std::string* reason,
                               double vectorScale) {
    DecodedPicture decoded;
    NativeDecode native = DecodePictNatively(input, vectorScale);
    decoded.notes = std::move(native.notes);
    // The notes are kept on every outcome, including when the external decoders make the picture.
    if (native.outcome == NativeOutcome::Drawn) {
        decoded.image = std::move(native.image);
        decoded.native = true;
        return decoded;
    }
    // A refused picture ends the chain here, and the library's reason is rewritten into the user's
    // words.
    if (native.outcome == NativeOutcome::Refused) {
        if (reason != nullptr) {
            *reason = ReasonForUser(native.reason);
        }
        return decoded;
    }
    const std::optional<std::string> targa =
        DecodePictToTarga(input, scratchFolder, programFolder, timeLimit, reason);
    if (!targa) {
        return decoded;
    }
    decoded.intermediate = *targa;
    // The Targa is unlinked right after loading, so `intermediate` names a file that no longer
    // exists, even when the load fails.
    decoded.image.reset(FreeImage_Load(FIF_TARGA, targa->c_str(), 0));
    unlink(targa->c_str());
    if (!decoded.image && reason != nullptr) {
        *reason = "unsupported content: the decoded picture could not be loaded";
    }
    return decoded;
}

}  // namespace tessaro
