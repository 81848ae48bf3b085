// Stand-ins until the pipeline is built.
#include "engine/pipeline.h"

namespace tessaro {

bool ConvertFile(RunState&, const ConverterSettings&) { return false; }
bool ConvertCurrentFile() { return false; }

}  // namespace tessaro
