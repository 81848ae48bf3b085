// One writer row per output format: everything the engine needs to know to write a format,
// in the catalogue's order (app/formats.h), so that a format is added or changed in one place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/image.h"

namespace tessaro {

// One value of a setting and the FreeImage save flag it gives.
struct FlagChoice {
    int value;
    int32_t flag;
};

// One setting's contribution to the save flags: the flag of its value from `choices`; a value
// not listed gives the value itself when `numberItself` is set, else nothing.
struct FlagTerm {
    int (*setting)(const ConverterSettings&);
    std::span<const FlagChoice> choices;
    bool numberItself;
};

// How 16-bit pixels are laid out.
enum class SixteenBitLayout { Rgb565, Rgb555 };

struct WriterRow;
// Writes `image` to `path` for the run; true when the file is complete.
using WriteFunction = bool (*)(FIBITMAP* image, const std::string& path, const WriterRow& row,
                               const RunState& state, const ConverterSettings& settings);
// See engine/save/repairs.h.
using RepairFunction = FIBITMAP* (*)(FIBITMAP* image, Bitmap& holder);

struct WriterRow {
    const char* ext;
    WriteFunction write;
    RepairFunction repair;            // applied before FreeImage writes; null when none is needed
    std::span<const FlagTerm> flags;  // the settings that make its save flags
    bool greyEightBit;                // its 8-bit form is grey levels rather than a palette
    SixteenBitLayout sixteenBit;      // the layout of its 16-bit form
    int largestSide;                  // pictures are stretched to fit this square; 0: no limit
};

// The rows, "bmp" to "xpm", "svg" and "pdf", in the order of the output format catalogue.
std::span<const WriterRow> WriterRows();
// The row of an output extension (exact, lower case), or nullptr.
const WriterRow* FindWriterRow(std::string_view ext);

// FreeImage save flags of an output extension from the settings (0 for formats without any).
int32_t ComputeSaveFlags(std::string_view ext, const ConverterSettings& settings);

}  // namespace tessaro
