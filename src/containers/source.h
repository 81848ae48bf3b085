// Where pictures live: the one interface every container reader implements.
//
// A container is bytes that hold other bytes: a Mac file wrapper (MacBinary, BinHex,
// AppleSingle, AppleDouble) with its forks, a resource fork with its 'PICT' resources, an
// Office document with its pictures, an archive with its members. Each reader can tell its
// kind from a file's first bytes, list the items inside, and hand out one item's bytes; an
// item is a picture or another container. Nothing here draws a picture or knows the batch:
// the readers see bytes, and what they find is named by keys (see item_ref.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/bytes.h"
#include "containers/limits.h"

namespace tessaro::containers {

enum class Kind : uint8_t {
    Unknown,        // nothing this program reads
    Pict,           // a PICT picture, with or without the 512-byte file header
    MacBinary,      // MacBinary I, II or III
    BinHex,         // BinHex 4.0
    AppleSingle,    // AppleSingle, versions 1 and 2
    AppleDouble,    // AppleDouble header file ("._name"), versions 1 and 2
    ResourceFork,   // a raw resource fork
    Office,         // an OLE2 compound document (PowerPoint, Word, Excel 97-2004)
    Archive,        // zip, tar (gz, bz2, xz), 7z, ISO 9660
    HfsVolume,      // a classic HFS volume, raw or in a DiskCopy 4.2 image
    HfsPlusVolume,  // an HFS+ or HFSX volume, on its own or wrapped in an HFS volume
    DiskImage,      // a partition map or CD sectors around HFS and HFS+ volumes
    CueSheet,       // a CD's cue sheet, read with the image file it names beside it
    Udif,           // a UDIF disk image (.dmg), read as the disk it holds
    StuffIt,        // a StuffIt, Compact Pro or self-extracting archive
};

// Which containers are opened: none (only PICT files, by their names), the Mac wrappers and
// resource forks, or all kinds.
enum class Scope : uint8_t { None, Mac, All };

// "MacBinary", "BinHex", ...: the kind's name for messages.
const char* KindName(Kind kind);

// Whether a container of `kind` is opened under `scope` (Pict is always taken).
bool KindInScope(Kind kind, Scope scope);

// What the bytes of a file are, from at most its first kSniffBytes (`head`), its whole size
// and its name (only ISO 9660 images and UDIF disk images, whose marks lie far in or at the
// end, are taken by name and then checked by their readers). Unknown for anything else.
Kind SniffKind(ByteView head, uint64_t size, std::string_view fileName);

// Whether `head` starts like PICT data: a picture size and frame, then the version opcode of
// version 1 or 2, at the start or after a 512-byte file header.
bool LooksLikePict(ByteView head);

// How much a run may still inflate, shared by all its workers.
struct RunBudget {
    std::atomic<uint64_t> inflatedLeft{kMaxInflatedPerRun};
};

// The state of one walk through nested containers.
struct Context {
    int depth = 0;                                     // containers entered above this one
    uint64_t inflatedLeft = kMaxInflatedPerContainer;  // for the outermost container
    RunBudget* run = nullptr;                          // optional

    // Takes `bytes` from the budgets; false (and nothing taken) when either would run out.
    bool Inflate(uint64_t bytes);
};

// One item inside a container.
struct Item {
    std::string key;  // its name in the container (see item_ref.h); never empty, never "//"
    Kind kind = Kind::Unknown;  // what its bytes are
    // Why the item cannot be read ("deflate data broken at byte 555"); its kind is then
    // Unknown. An item that could not be read is still listed so that it can be reported.
    std::string problem;
    // The item's bytes, when the listing had to read them anyway and they are a container
    // to list in turn; empty otherwise.
    Bytes nested;
};

struct Listing {
    std::vector<Item> items;
    // What was wrong with the container as a whole, for a warning ("BinHex: resource fork
    // CRC mismatch"); the items are still listed.
    std::vector<std::string> problems;
};

struct OpenedDisk;  // see disk.h

// Where a container's bytes are: in memory, (for archives, which are read as they stream) a
// file on disk, or (for disks, read by the blocks they need) a disk opened from its file.
struct Origin {
    ByteView bytes;
    const std::string* path =
        nullptr;  // set for an archive, a UDIF image or StuffIt read from its file
    const OpenedDisk* disk = nullptr;  // set only for a disk read from its file
};

// Lists the items of a container of `kind`. Items are pictures (Kind::Pict) or containers in
// `scope`; anything else inside is not listed.
Listing ListItems(Kind kind, const Origin& origin, Scope scope, Context& context);

// The bytes of the item `key` of a container of `kind`, and the item's kind; nullopt with
// `reason` when it is not there or cannot be read. `notes` (when given) gets what was wrong
// but did not stop the read ("BinHex data fork CRC mismatch").
struct ItemBytes {
    Bytes bytes;
    Kind kind = Kind::Unknown;
};
std::optional<ItemBytes> ReadItem(Kind kind, const Origin& origin, const std::string& key,
                                  Scope scope, Context& context, std::string* reason,
                                  std::vector<std::string>* notes = nullptr);

}  // namespace tessaro::containers
