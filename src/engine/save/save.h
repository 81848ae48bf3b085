// Saving the finished bitmap in the run's output format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/image.h"

namespace tessaro {

// Writes `image` to state.OutputPath with the writer row of state.OutputExt (FormatId and
// SaveFlags as the run set-up prepared them); false for an extension without a row. The file is
// first written under a hidden scratch name beside the output ("." + the file name of
// state.TempPath) and renamed over OutputPath only when every write and the close succeeded, so
// a failed save (a full disk, a file-size limit, an interrupt) leaves no partial file and keeps
// an earlier one. On failure `reason` (when given) says why in a few words ("disk full").
bool SaveOutput(const Bitmap& image, const RunState& state, const ConverterSettings& settings,
                std::string* reason = nullptr);

// Routes the diagnostics of FreeImage and libtiff into LastLibraryMessage() instead of the
// console. Idempotent and thread-safe; SaveOutput calls it, loaders may call it earlier.
void InstallLibraryMessageHandlers();
// What the last save on the calling thread drew otherwise than the picture asks (a vector
// document's approximations), and forgets it; "" when nothing.
std::string TakeWriterNotes();
// Sets the calling thread's writer notes and its last library message (for writers that do
// their own output).
void SetWriterNotes(std::string notes);
void RememberLibraryMessage(std::string text);

// The most recent diagnostic of the image libraries on the calling thread, for debugging; ""
// when there was none.
std::string LastLibraryMessage();

}  // namespace tessaro
