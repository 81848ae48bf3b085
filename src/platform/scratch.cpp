#include "platform/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tessaro {

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
    pattern += "/tessaro-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        path_ = std::string(buffer.data()) + "/";
    }
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        RemoveTree(path_);
    }
}

bool RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

}  // namespace tessaro
