#include "engine/decode/decoder_chain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/decode/native_pict.h"
#include "engine/decode/pict_header.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace tessaro {
namespace {

// Fixed names of the decoders' input and output inside the scratch folder.
constexpr const char* kStagedSourceName = "source.pict";
constexpr const char* kDecodedName = "decoded.tga";

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

// Makes `staged` name the input: a symbolic link to it, or a copy where links cannot be made.
bool StageInput(const std::string& input, const std::string& staged) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(input, error);
    if (error) {
        return false;
    }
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

bool RunDecoder(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& output, std::chrono::milliseconds timeLimit,
                std::string& reason) {
    RemoveFile(output);
    const ProcessResult result = RunProcess(program, arguments, timeLimit);
    if (kDecoderSettlePause.count() > 0) {
        std::this_thread::sleep_for(kDecoderSettlePause);
    }
    if (result.exited && result.exitCode == 0 && IsNonEmptyFile(output)) {
        return true;
    }
    RemoveFile(output);
    reason += (reason.empty() ? "" : "; ") + Outcome(program, result);
    return false;
}

}  // namespace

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
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return std::nullopt;
    };
    const PictLayout layout = ReadPictLayout(input);
    if (layout == PictLayout::NotPict) {
        return fail("not PICT data");
    }
    if (scratchFolder.empty()) {
        return fail("no scratch folder");
    }
    const std::string source = scratchFolder + kStagedSourceName;
    const std::string decoded = scratchFolder + kDecodedName;
    RemoveFile(source);
    const bool staged = layout == PictLayout::Headerless ? WriteWithFileHeader(input, source)
                                                         : StageInput(input, source);
    if (!staged) {
        return fail("the input could not be staged");
    }

    bool done = false;
    if (const auto converter = FindExecutable(kExternalConverterName, programFolder)) {
        done = RunDecoder(*converter, ExternalConverterArguments(source, decoded), decoded,
                          timeLimit, why);
    }
    if (!done) {
        if (const auto loader = FindExecutable(kFallbackLoaderName, programFolder)) {
            done = RunDecoder(*loader, {source, decoded}, decoded, timeLimit, why);
        }
    }
    RemoveFile(source);
    if (!done) {
        return fail(why.empty() ? "no decoder found" : why);
    }

    const std::string targa = IntermediateTargaPath(input, scratchFolder);
    if (targa != decoded && std::rename(decoded.c_str(), targa.c_str()) != 0) {
        RemoveFile(decoded);
        return fail("the decoded picture could not be moved");
    }
    return targa;
}

DecodedPicture RunDecoderChain(const std::string& input, const std::string& scratchFolder,
                               const std::string& programFolder,
                               std::chrono::milliseconds timeLimit, std::string* reason) {
    DecodedPicture decoded;
    NativeDecode native = DecodePictNatively(input);
    if (native.outcome == NativeOutcome::Drawn) {
        decoded.image = std::move(native.image);
        decoded.native = true;
        return decoded;
    }
    if (native.outcome == NativeOutcome::Refused) {
        if (reason != nullptr) {
            *reason = native.reason;
        }
        return decoded;
    }
    const std::optional<std::string> targa =
        DecodePictToTarga(input, scratchFolder, programFolder, timeLimit, reason);
    if (!targa) {
        return decoded;
    }
    decoded.intermediate = *targa;
    decoded.image.reset(FreeImage_Load(FIF_TARGA, targa->c_str(), 0));
    unlink(targa->c_str());
    if (!decoded.image && reason != nullptr) {
        *reason = "the decoded picture could not be loaded";
    }
    return decoded;
}

}  // namespace tessaro
