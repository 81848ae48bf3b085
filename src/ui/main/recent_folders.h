// The recent output folders: a tab-separated list in ConverterSettings.RecentOutFolders, most
// recent first, at most OutFoldersNumber entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"

namespace tessaro {

// CRC-32 (IEEE 802.3) of the folder text in upper case, encoded as UTF-8: the key under
// which two folder texts name the same folder.
uint32_t FolderKey(const std::string& folder);

// Puts `folder` first in the list; the old entries follow, less empty ones and those with the
// same FolderKey, up to OutFoldersNumber entries in all. False (and no change) for "".
bool AddRecentOutFolder(ConverterSettings& settings, const std::string& folder);

// The first OutFoldersNumber entries of the list, trimmed, empty ones left out.
std::vector<std::string> RecentOutFolderEntries(const ConverterSettings& settings);

}  // namespace tessaro
