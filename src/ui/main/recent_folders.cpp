/*
 * Keeps the recent-output-folder setting as a tab-separated list. Entries are split and trimmed of
 * spaces, compared by a case-blind CRC-32 key, and a new folder goes in front while old entries
 * with its key and empty entries drop out. Reading applies the same OutFoldersNumber cap and skips
 * empty entries.
 */
#include "ui/main/recent_folders.h"

#include <zlib.h>

#include <QString>

#include "app/text.h"

namespace tessaro {
namespace {

std::vector<std::string> SplitTabs(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t tab = list.find('\t', start);
        // At the last part tab is npos, and npos - start still asks substr for the rest of the
        // string.
        parts.emplace_back(TrimChars(list.substr(start, tab - start), " "));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    return parts;
}

}  // namespace

uint32_t FolderKey(const std::string& folder) {
    // QString::toUpper folds letters beyond ASCII too, so the key ignores their case as well.
    const QByteArray upper = QString::fromStdString(folder).toUpper().toUtf8();
    // crc32(0, Z_NULL, 0) yields zlib's starting value for the checksum.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                       reinterpret_cast<const Bytef*>(upper.data()),
                                       static_cast<uInt>(upper.size())));
}

bool AddRecentOutFolder(ConverterSettings& settings, const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    const int limit = settings.OutFoldersNumber;
    const uint32_t key = FolderKey(folder);
    const std::vector<std::string> old = SplitTabs(settings.RecentOutFolders);
    std::string list = folder;
    int count = 1;
    // Only the first OutFoldersNumber old entries are looked at: with limit 3 and "A\tB\tC\tD",
    // adding "b" gives "b\tA\tC"; D is not pulled in to take B's place.
    for (int i = 0; i < limit && i < static_cast<int>(old.size()); ++i) {
        const std::string& entry = old[static_cast<size_t>(i)];
        if (!entry.empty() && FolderKey(entry) != key && count < limit) {
            list += "\t" + entry;
            ++count;
        }
    }
    settings.RecentOutFolders = list;
    return true;
}

std::vector<std::string> RecentOutFolderEntries(const ConverterSettings& settings) {
    std::vector<std::string> entries;
    const std::vector<std::string> all = SplitTabs(settings.RecentOutFolders);
    for (int i = 0; i < settings.OutFoldersNumber && i < static_cast<int>(all.size()); ++i) {
        if (!all[static_cast<size_t>(i)].empty()) {
            entries.push_back(all[static_cast<size_t>(i)]);
        }
    }
    return entries;
}

}  // namespace tessaro
