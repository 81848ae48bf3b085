// Turns the bytes of a PICT file (with or without its 512-byte header) into a Picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pict/budget.h"
#include "pict/picture.h"

namespace tessaro::pict {

// Where the picture starts in `file`: after the 512-byte file header when a picture header
// (size, a non-empty frame, a version opcode) follows it, else at 0 when one is there; nullopt
// when neither holds a picture.
std::optional<size_t> FindPicture(std::span<const uint8_t> file);

// Parses the whole picture. nullopt with `reason` set when the data is malformed or truncated,
// breaks a limit of limits.h, or the time budget runs out. The result refers into `file`.
std::optional<Picture> ParsePicture(std::span<const uint8_t> file, Budget& budget,
                                    std::string& reason);

}  // namespace tessaro::pict
