/*
 * Reads theme packs as zip archives through libarchive and opens the file anew for each call.
 * ListPack walks every header once to collect names and sizes. ReadPackEntry walks again to the
 * first entry with a given name and copies it up to a byte limit, so callers pass the size from
 * the listing.
 */
#include "themes/theme_pack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace tessaro {
namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only the zip format is enabled, read in 64 KiB blocks, and any failure gives an empty pointer.
Archive OpenZip(const std::string& zipPath) {
    Archive reader(archive_read_new(), &archive_read_free);
    if (!reader) {
        return Archive(nullptr, &archive_read_free);
    }
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), zipPath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return Archive(nullptr, &archive_read_free);
    }
    return reader;
}

}  // namespace

PackListing ListPack(const std::string& zipPath) {
    PackListing listing;
    Archive reader = OpenZip(zipPath);
    if (!reader) {
        return listing;
    }
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        const int64_t size = archive_entry_size(entry);
        // Entries without a name, or with a size of 0 or less, are left out of the listing.
        if (name != nullptr && size > 0) {
            listing.entries.emplace(name, size);
        }
        archive_read_data_skip(reader.get());
    }
    // ok is true only when the walk ended at the archive's end, so a listing cut short by a
    // damaged archive can hold some entries and still not be ok.
    listing.ok = status == ARCHIVE_EOF;
    return listing;
}

std::optional<std::string> ReadPackEntry(const std::string& zipPath, const std::string& name,
                                         size_t limit) {
    Archive reader = OpenZip(zipPath);
    if (!reader) {
        return std::nullopt;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        const char* entryName = archive_entry_pathname(entry);
        // Names must match exactly, letter case included.
        if (entryName == nullptr || name != entryName) {
            archive_read_data_skip(reader.get());
            continue;
        }
        std::string bytes;
        char buffer[64 * 1024];
        // Copying stops at `limit` bytes or at the end of the entry, whichever comes first, and a
        // read error discards everything read so far.
        while (bytes.size() < limit) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer,
                                                     std::min(sizeof buffer, limit - bytes.size()));
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    return std::nullopt;
}

}  // namespace tessaro
