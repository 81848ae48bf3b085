// Small text helpers shared by the layers.
#pragma once

#include <string_view>

namespace tessaro {

// `text` without the leading and trailing characters that occur in `chars`.
inline std::string_view TrimChars(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

}  // namespace tessaro
