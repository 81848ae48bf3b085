// Saving with DevIL, for the formats FreeImage does not write here (psd, dds, pcx).
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>

namespace tessaro {

// Writes `image` to `path` (created or replaced) as DevIL image type `type` (IL_PSD, IL_DDS,
// IL_PCX). A 32-bit bitmap keeps its alpha channel; any other depth is written as 24-bit
// colour. DDS files carry a full chain of mipmaps. Safe to call from any thread: DevIL's
// global state is only touched under a lock, and the library is initialised on first use.
bool SaveWithDevil(FIBITMAP* image, int32_t type, const std::string& path);

}  // namespace tessaro
