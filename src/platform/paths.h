// Where the program and its per-user files live.
#pragma once

#include <string>

namespace tessaro {

// Folder of the running executable, with a trailing "/"; "./" when it cannot be read.
std::string ProgramFolder();

// Full path of the per-user configuration file:
// $XDG_CONFIG_HOME (or $HOME/.config)/Brunhalt/vorlent/config.ini. The two program folders are
// created when missing; a failure to create them is not reported (the file then cannot be
// opened or created, and the settings of this run are not kept).
std::string BuildConfigPath();

// Folder part of a path including its trailing "/"; "" for a bare name.
std::string FolderOf(const std::string& path);
// File part of a path (everything after the last "/").
std::string FileNameOf(const std::string& path);
// File part of a path without its last extension ("a/b.tar.gz" gives "b.tar"); the whole
// file part when it has no ".".
std::string StemOf(const std::string& path);
// Last extension of a path's file part, without the dot; "" when the file part has no ".".
std::string ExtensionOf(const std::string& path);
// A folder path with exactly one trailing "/" added when missing ("" stays "").
std::string WithTrailingSlash(std::string folder);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace tessaro
