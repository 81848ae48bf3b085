// The readers of each kind, as the dispatch in source.cpp calls them. Each reader's file
// holds the whole of its format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/byte_source.h"
#include "containers/source.h"

namespace tessaro::containers {

// A Mac file as the wrappers carry it: its Finder type and creator and both forks.
struct MacFile {
    std::string name;     // the name the wrapper records (MacRoman bytes), may be empty
    std::string type;     // four characters, "" when the wrapper records none
    std::string creator;  // four characters, "" when the wrapper records none
    Bytes data;
    Bytes resources;
    std::vector<std::string> problems;  // damage found on the way (a CRC mismatch)
};

// Sniffers: whether the first bytes (and the size of the whole) are of the kind.
bool SniffMacBinary(ByteView head, uint64_t size);
bool SniffBinHex(ByteView head);
bool SniffAppleSingle(ByteView head, bool doubleHeader);
bool SniffResourceFork(ByteView head, uint64_t size);
bool SniffOffice(ByteView head);
bool SniffArchive(ByteView head, std::string_view fileName);

// Unwrappers of the Mac file formats; nullopt with `reason` when the bytes are not one.
std::optional<MacFile> ReadMacBinary(ByteView bytes, std::string* reason);
std::optional<MacFile> ReadBinHex(ByteView bytes, std::string* reason);
std::optional<MacFile> ReadAppleSingle(ByteView bytes, std::string* reason);
// A Mac file as AppleSingle version 2 (real name, Finder info, data fork, resource fork): how
// a volume reader hands a file with both forks on to the Mac file reader.
Bytes WriteAppleSingle(const MacFile& file);

// The items of a Mac file: "#data" when its data fork is a picture (Finder type 'PICT', or
// bytes that are one) or a container in `scope`, and one "#PICT/<id>[/<name>]" item per
// 'PICT' resource of its resource fork.
Listing ListMacFile(const MacFile& file, Scope scope, Context& context);
std::optional<ItemBytes> ReadMacFileItem(const MacFile& file, const std::string& key, Scope scope,
                                         Context& context, std::string* reason);

// Resource forks: the 'PICT' resources, and one of them by key.
Listing ListResourceFork(ByteView fork, Context& context);
std::optional<ItemBytes> ReadResourceItem(ByteView fork, const std::string& key, Context& context,
                                          std::string* reason);

// Office documents: one "#picture/<n>" item per PICT picture, numbered from 1.
Listing ListOffice(ByteView bytes, Context& context);
std::optional<ItemBytes> ReadOfficeItem(ByteView bytes, const std::string& key, Context& context,
                                        std::string* reason);

// Archives through libarchive: one item per member that is a picture or a container.
Listing ListArchive(const Origin& origin, Scope scope, Context& context);
std::optional<ItemBytes> ReadArchiveItem(const Origin& origin, const std::string& key, Scope scope,
                                         Context& context, std::string* reason);

// UDIF disk images (.dmg): the volumes of the disk they hold, read through ListDisk; a .dmg
// without the UDIF trailer is read as a raw disk. `file` is the image file's bytes.
bool SniffUdifName(std::string_view fileName);
Listing ListUdif(const ByteSource& file, Scope scope, Context& context);
std::optional<ItemBytes> ReadUdifItem(const ByteSource& file, const std::string& key, Scope scope,
                                      Context& context, std::string* reason,
                                      std::vector<std::string>* notes);

// StuffIt, Compact Pro and self-extracting archives, through the unarchiver's tools: one item
// per file that holds pictures, keyed by its path (a Mac file with 'PICT' resources is handed
// on as AppleSingle).
bool SniffStuffIt(ByteView head, uint64_t size, std::string_view fileName);
Listing ListStuffIt(const Origin& origin, Scope scope, Context& context);
// The paths of the files lsar's JSON listing names (its forks joined, folders left out), for
// tests and the fuzzer; nullopt with `reason` when it is not such a listing.
std::optional<std::vector<std::string>> LsarFilePaths(std::string_view json, std::string* reason);
std::optional<ItemBytes> ReadStuffItItem(const Origin& origin, const std::string& key, Scope scope,
                                         Context& context, std::string* reason);

}  // namespace tessaro::containers
