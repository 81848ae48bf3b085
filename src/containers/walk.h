// Walking into containers from a file on disk: what a file holds, and the bytes of one item.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/item_ref.h"
#include "containers/source.h"

namespace tessaro::containers {

// A picture found inside a container.
struct FoundItem {
    std::string ref;      // its item reference (see item_ref.h)
    std::string problem;  // why it cannot be read, when it was found but is damaged
};

struct Expansion {
    Kind kind = Kind::Unknown;     // what the file itself is
    std::vector<FoundItem> items;  // for a container in scope: its pictures, in order
    // What could not be read, each naming its container and item ("Clip.zip: item 3 (a.pict):
    // ZIP bad CRC").
    std::vector<std::string> problems;
};

// What the file at `path` is. A file that is a container in `scope` is walked into, nested
// containers too, and its pictures listed. Reads kSniffBytes of any other file.
Expansion ExpandFile(const std::string& path, Scope scope, RunBudget* run = nullptr);

// What the file at `path` is, from its first bytes; Unknown when it cannot be read.
Kind SniffFile(const std::string& path);

struct ItemData {
    Bytes bytes;                     // the picture
    std::vector<std::string> notes;  // damage that did not stop the read
};

// The bytes of the picture `ref` names; nullopt with `reason` when it is gone or cannot be
// read. Keeps the last container file read on each thread, so that the pictures of one
// container are not each read from disk anew.
std::optional<ItemData> ReadItemData(const ItemRef& ref, std::string* reason,
                                     RunBudget* run = nullptr);

}  // namespace tessaro::containers
