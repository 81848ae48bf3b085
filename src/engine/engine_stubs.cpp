// Stand-ins until the pipeline, depth conversion and savers are built.
#include "engine/depth.h"
#include "engine/naming.h"
#include "engine/pipeline.h"
#include "engine/save.h"

namespace tessaro {

int PickAutoBpp(std::string_view, int depth) { return depth; }
// Returns the image as given and leaves the state untouched.
Bitmap ConvertBitDepth(Bitmap image, RunState&) { return image; }
int32_t ComputeSaveFlags(std::string_view, const ConverterSettings&) { return 0; }
// A null image yields false without calling FreeImage. Otherwise, the format id, output path and
// flags all come from `state`.
bool SaveOutput(const Bitmap& image, const RunState& state, const ConverterSettings&) {
    return image && FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(state.FormatId), image.get(),
                                   state.OutputPath.c_str(), state.SaveFlags);
}
void CreateOutputSubfolders(const RunState&, const ConverterSettings&) {}
// Both report failure on every call.
bool ConvertFile(RunState&, const ConverterSettings&) { return false; }
bool ConvertCurrentFile() { return false; }

}  // namespace tessaro
