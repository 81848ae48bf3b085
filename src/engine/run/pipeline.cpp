#include "engine/run/pipeline.h"

#include <unistd.h>

#include <optional>

#include "app/formats.h"
#include "app/globals.h"
#include "containers/walk.h"
#include "engine/decode/decoder_chain.h"
#include "engine/image.h"
#include "engine/run/placement.h"
#include "engine/run/stage_timing.h"
#include "engine/save/depth.h"
#include "engine/save/save.h"
#include "engine/save/writer_rows.h"
#include "engine/steps/naming.h"
#include "engine/steps/steps.h"
#include "pict/limits.h"
#include "platform/file_io.h"
#include "platform/scratch.h"
#include "vector/vector_file.h"

namespace tessaro {
namespace {

// Stretches the picture to exactly side x side (the proportions are not kept).
Bitmap StretchToSquare(Bitmap image, int side) {
    if (!image) {
        return image;
    }
    return Bitmap(FreeImage_Rescale(image.get(), side, side, FILTER_BICUBIC));
}

// The PICT data at `path` when it is a picture that draws lines, shapes or text, for a vector
// output; empty otherwise.
std::vector<uint8_t> VectorPictureAt(const std::string& path) {
    std::optional<std::string> bytes = ReadWholeFile(path, pict::kMaxFileBytes);
    if (!bytes) {
        return {};
    }
    std::vector<uint8_t> data(bytes->begin(), bytes->end());
    return vector::IsVectorPicture(data) ? data : std::vector<uint8_t>();
}

}  // namespace

std::string StepsNotDrawnAsVectors(const ConverterSettings& settings) {
    std::string steps;
    const auto add = [&steps](bool on, const char* name) {
        if (on) {
            steps += (steps.empty() ? "" : ", ") + std::string(name);
        }
    };
    add(settings.DoImageColorCorrection != 0, "colour correction");
    add(settings.DoImageGreyscale != 0, "greyscale");
    add(settings.DoImageThreshold != 0, "threshold");
    add(settings.DoImageDither != 0, "dither");
    add(settings.FrameDoFrame != 0, "frame");
    add(settings.WatermarkDoWatermark != 0, "watermark");
    return steps;
}

bool ConvertFile(RunState& state, const ConverterSettings& settings) {
    // Intermediate files go into the run's private folder, or into one made for this call.
    std::optional<ScratchFolder> ownScratch;
    std::string scratch = state.ScratchFolder;
    if (scratch.empty()) {
        ownScratch.emplace();
        scratch = ownScratch->Path();
        if (scratch.empty()) {
            state.FailureReason = "no scratch folder";
            return false;
        }
    }

    CountTimedFile();
    StageTimer timer;
    state.FailureReason.clear();
    state.DecodeNotes.clear();
    state.OutputXDpi = 0;
    state.OutputYDpi = 0;
    state.OutputSkipped = false;
    state.OutputRenamed = false;
    state.CurrentItem = {};
    state.VectorPicture.clear();
    // A picture inside a container is read out into the scratch folder: the decoders see a
    // file of its own, and the outputs are named after the item.
    std::string decodeInput = state.CurrentFile;
    std::vector<std::string> itemNotes;
    if (const auto ref = containers::SplitItemRef(state.CurrentFile)) {
        const containers::ItemNames names = containers::NamesOf(*ref);
        state.CurrentItem = {names.baseName, names.container, names.resourceId, names.resourceName};
        std::optional<containers::ItemData> item =
            containers::ReadItemData(*ref, &state.FailureReason);
        if (!item) {
            return false;
        }
        decodeInput = scratch + "item.pict";
        if (!WriteWholeFile(decodeInput,
                            std::string_view(reinterpret_cast<const char*>(item->bytes.data()),
                                             item->bytes.size()))) {
            unlink(decodeInput.c_str());
            state.FailureReason = "no room for the picture in the scratch folder";
            return false;
        }
        itemNotes = std::move(item->notes);
    }
    // Vector documents keep the drawing itself; pixels are drawn at the vector scale.
    const double vectorScale = IsVectorFormat(state.OutputExt) ? 1.0 : settings.VectorScale;
    DecodedPicture decoded =
        RunDecoderChain(decodeInput, scratch, state.ProgramFolder, state.ExternalTimeLimit,
                        &state.FailureReason, vectorScale);
    // A picture the native decoder drew is kept as vectors in a vector document.
    if (decoded.image && decoded.native && IsVectorFormat(state.OutputExt)) {
        state.VectorPicture = VectorPictureAt(decodeInput);
    }
    if (decodeInput != state.CurrentFile) {
        unlink(decodeInput.c_str());
    }
    timer.Lap(decoded.native ? Stage::NativeDecode : Stage::Decode);
    state.DecodeNotes = std::move(decoded.notes);
    for (const std::string& note : itemNotes) {
        state.DecodeNotes += (state.DecodeNotes.empty() ? "" : "; ") + note;
    }
    if (!decoded.image) {
        return false;
    }
    // On the external road later steps see the intermediate file; its base name is the
    // input's. On the native road they see the input itself.
    if (!decoded.intermediate.empty()) {
        state.CurrentFile = decoded.intermediate;
    }
    Bitmap image = std::move(decoded.image);

    int width = Width(image);
    int height = Height(image);
    state.SourceBpp = Bpp(image);
    if (width == 0 || height == 0) {
        state.FailureReason = "unsupported content: the decoded picture could not be loaded";
        return false;
    }

    image = RotateImage(std::move(image), settings);
    width = Width(image);
    height = Height(image);
    image = ResizeImage(std::move(image), width, height, settings);
    width = Width(image);
    height = Height(image);
    // A format with a largest side takes nothing larger.
    const WriterRow* writer = FindWriterRow(state.OutputExt);
    const int largest = writer != nullptr ? writer->largestSide : 0;
    if (largest > 0 && (width > largest || height > largest)) {
        image = StretchToSquare(std::move(image), largest);
        width = largest;
        height = largest;
    }
    image = FlipImage(std::move(image), settings);
    image = AdjustImageColors(std::move(image), settings);
    image = MakeGreyscale(std::move(image), settings);
    image = ApplyThreshold(std::move(image), settings);
    image = ApplyDither(std::move(image), settings);
    image = DrawFrame(std::move(image), width, height, settings);
    // The watermark text may name this file's size and depth: they are final by now (the
    // depth is the run's, or the picture's own when it is chosen automatically).
    state.OutputWidth = width;
    state.OutputHeight = height;
    if (state.AutoBpp != 0) {
        state.OutputBpp = PickAutoBpp(state.OutputExt, state.SourceBpp);
    }
    image = DrawWatermark(std::move(image), width, height, state, settings);
    timer.Lap(Stage::Steps);
    image = ConvertBitDepth(std::move(image), state);
    timer.Lap(Stage::Depth);

    state.OutputWidth = width;
    state.OutputHeight = height;
    if (image) {
        constexpr double kMetresPerInch = 0.0254;
        state.OutputXDpi = FreeImage_GetDotsPerMeterX(image.get()) * kMetresPerInch;
        state.OutputYDpi = FreeImage_GetDotsPerMeterY(image.get()) * kMetresPerInch;
    }
    state.OutputPath = BuildOutputPath(state, settings);
    state.TempPath = BuildTempPath(state, settings);
    const Placement placement = PlaceOutput(state, state.OutputPath);
    state.OutputPath = placement.path;
    state.OutputRenamed = placement.renamed;
    if (placement.action == PlacementAction::Refuse) {
        state.FailureReason = "would overwrite an input";
        return false;
    }
    if (placement.action == PlacementAction::Skip) {
        state.OutputSkipped = true;
        state.FailureReason = "output exists";
        return false;
    }
    const bool saved = SaveOutput(image, state, settings, &state.FailureReason);
    timer.Lap(Stage::Save);
    if (!state.VectorPicture.empty()) {
        std::string notes = TakeWriterNotes();
        if (const std::string steps = StepsNotDrawnAsVectors(settings); !steps.empty()) {
            notes += (notes.empty() ? "" : "; ") + ("not applied to vector drawing: " + steps);
        }
        if (!notes.empty()) {
            state.DecodeNotes += (state.DecodeNotes.empty() ? "" : "; ") + notes;
        }
        state.VectorPicture.clear();
    }
    return saved;
}

bool ConvertCurrentFile() { return ConvertFile(TheRunState(), TheSettings()); }

}  // namespace tessaro
