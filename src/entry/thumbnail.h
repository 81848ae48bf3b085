// Thumbnails for file managers: `tessaro --thumbnail=SIZE IN OUT`, as the desktop's thumbnailer
// entry runs it. Decodes in this process through libtessaro-pict, scales with its box filter and
// writes the PNG with the program's own writer; loads no window library and no Qt plugin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The SIZE of a first parameter "--thumbnail=SIZE", or nullopt when the parameter is another
// one. A SIZE that is not a number from 1 to kMaxThumbnailSize gives 0.
std::optional<int> ThumbnailSizeParameter(std::string_view parameter);

inline constexpr int kMaxThumbnailSize = 4096;

// Writes a PNG of the picture `input`, scaled down (never up) so that no side exceeds `size`,
// to `output`, replacing it atomically. Returns the exit code: 0 when written, 1 for a bad
// size, 2 when the picture could not be read or decoded or the PNG not written, each with an
// "Error: " line on standard error naming the reason.
int WriteThumbnail(int size, const std::string& input, const std::string& output);

}  // namespace tessaro
