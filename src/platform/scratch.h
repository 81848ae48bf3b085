// A private scratch folder for one run's intermediate files.
#pragma once

#include <string>

namespace tessaro {

// Creates a folder only this user can read (mkdtemp under $TMPDIR or /tmp) and removes it,
// with everything in it, when destroyed. Path() is "" when it could not be created.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a trailing "/", or "".
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Removes a file or a folder tree; false when something remained.
bool RemoveTree(const std::string& path);

}  // namespace tessaro
