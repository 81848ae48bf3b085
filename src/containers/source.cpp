/*
 * Names each container kind, decides which kinds a scope opens, guesses a file's kind from its
 * first bytes, size and name, and sends listing and reading to the reader for that kind.
 * MacBinary, BinHex and AppleSingle or AppleDouble bytes are first decoded into a MacFile, which
 * the shared Mac file lister and reader then handle, with the wrapper's problems prefixed by its
 * kind name. Disk kinds use the opened disk in the Origin when there is one, and otherwise read
 * the bytes in memory. Context::Inflate is the budget that readers charge with the sizes they
 * unpack, drawn from the container's own count and, when set, a run-wide atomic shared by all
 * workers.
 */
#include "containers/source.h"

#include <memory>

#include "containers/disk.h"
#include "containers/readers.h"

namespace tessaro::containers {
namespace {

// A plausible picture frame: top < bottom and left < right, signed 16-bit.
bool PlausibleFrame(ByteView b, size_t at) {
    // The values are read as signed, so a stored 0xFFF6 is -10 and frames may straddle zero.
    const auto top = static_cast<int16_t>(Be16(b, at));
    const auto left = static_cast<int16_t>(Be16(b, at + 2));
    const auto bottom = static_cast<int16_t>(Be16(b, at + 4));
    const auto right = static_cast<int16_t>(Be16(b, at + 6));
    // Strict comparisons reject empty frames as well as inverted ones.
    return top < bottom && left < right;
}

// PICT data at `at`: picSize, frame, then 0x11 0x01 (version 1) or 0x0011 0x02FF (version 2).
bool PictAt(ByteView b, size_t at) {
    // These 14 bytes are the 2-byte picture size, the 8-byte frame at `at + 2`, and up to 4 bytes
    // of version opcode.
    if (!Fits(b, at, 14) || !PlausibleFrame(b, at + 2)) {
        return false;
    }
    const size_t op = at + 10;
    return (b[op] == 0x11 && b[op + 1] == 0x01) ||
           (Be16(b, op) == 0x0011 && Be16(b, op + 2) == 0x02FF);
}

// The bytes of `origin` as a source: its file read as asked, or its bytes in memory.
std::unique_ptr<ByteSource> SourceOf(const Origin& origin, std::string* reason) {
    // Callers treat a null result as failure, with `reason` set by the open.
    if (origin.path != nullptr) {
        return FileSource::Open(*origin.path, reason);
    }
    return std::make_unique<MemorySource>(origin.bytes);
}

}  // namespace

// The final return is reached only for a value outside the listed enumerators.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Unknown:
            return "unknown";
        case Kind::Pict:
            return "PICT";
        case Kind::MacBinary:
            return "MacBinary";
        case Kind::BinHex:
            return "BinHex";
        case Kind::AppleSingle:
            return "AppleSingle";
        case Kind::AppleDouble:
            return "AppleDouble";
        case Kind::ResourceFork:
            return "resource fork";
        case Kind::Office:
            return "Office document";
        case Kind::Archive:
            return "archive";
        case Kind::HfsVolume:
            return "HFS volume";
        case Kind::HfsPlusVolume:
            return "HFS+ volume";
        case Kind::DiskImage:
            return "disk image";
        case Kind::CueSheet:
            return "cue sheet";
        case Kind::Udif:
            return "UDIF disk image";
        case Kind::StuffIt:
            return "StuffIt archive";
    }
    return "unknown";
}

// Pict is taken even under None. Office documents and archives are opened only under All, and the
// other container kinds under Mac or All.
bool KindInScope(Kind kind, Scope scope) {
    switch (kind) {
        case Kind::Unknown:
            return false;
        case Kind::Pict:
            return true;
        case Kind::Office:
        case Kind::Archive:
            return scope == Scope::All;
        default:
            return scope != Scope::None;
    }
}

// PICT data is checked at offset 0 for bare resource data, and at 512 for a file that keeps its
// header.
bool LooksLikePict(ByteView head) { return PictAt(head, 0) || PictAt(head, 512); }

Kind SniffKind(ByteView head, uint64_t size, std::string_view fileName) {
    // Formats with a mark first, then those checked by their structure, PICT last: its
    // signature is the weakest.
    if (SniffAppleSingle(head, false)) {
        return Kind::AppleSingle;
    }
    if (SniffAppleSingle(head, true)) {
        return Kind::AppleDouble;
    }
    if (SniffOffice(head)) {
        return Kind::Office;
    }
    // Before disks: a UDIF image whose first chunk is stored raw starts like the disk it
    // holds, and is read through its trailer's block table (or as a raw disk without one).
    if (SniffUdifName(fileName)) {
        return Kind::Udif;
    }
    // Before archives: a hybrid CD named ".iso" is read through its HFS side.
    if (const Kind disk = SniffDiskKind(head, size); disk != Kind::Unknown) {
        return disk;
    }
    if (SniffArchive(head, fileName)) {
        return Kind::Archive;
    }
    if (SniffStuffIt(head, size, fileName)) {
        return Kind::StuffIt;
    }
    if (SniffBinHex(head)) {
        return Kind::BinHex;
    }
    if (SniffMacBinary(head, size)) {
        return Kind::MacBinary;
    }
    if (LooksLikePict(head)) {
        return Kind::Pict;
    }
    // The resource fork test runs after PICT, so a head that passes both is taken as a picture.
    if (SniffResourceFork(head, size)) {
        return Kind::ResourceFork;
    }
    return Kind::Unknown;
}

// The container's own budget is checked first. The run-wide budget is then taken with a
// compare-exchange loop: a failed exchange reloads `left` and checks it again, so concurrent
// workers cannot take it below zero. The local count drops only after the run-wide take has
// succeeded, so a refusal takes nothing. For example, with 100 left locally and 50 run-wide, a
// charge of 60 returns false and changes neither.
bool Context::Inflate(uint64_t bytes) {
    if (bytes > inflatedLeft) {
        return false;
    }
    if (run != nullptr) {
        uint64_t left = run->inflatedLeft.load();
        do {
            if (bytes > left) {
                return false;
            }
        } while (!run->inflatedLeft.compare_exchange_weak(left, left - bytes));
    }
    inflatedLeft -= bytes;
    return true;
}

Listing ListItems(Kind kind, const Origin& origin, Scope scope, Context& context) {
    Listing listing;
    std::string reason;
    // Set only by the three wrapper kinds, which break out of the switch; every other kind returns
    // from inside it.
    std::optional<MacFile> file;
    switch (kind) {
        case Kind::MacBinary:
            file = ReadMacBinary(origin.bytes, &reason);
            break;
        case Kind::BinHex:
            file = ReadBinHex(origin.bytes, &reason);
            break;
        case Kind::AppleSingle:
        case Kind::AppleDouble:
            file = ReadAppleSingle(origin.bytes, &reason);
            break;
        case Kind::ResourceFork:
            return ListResourceFork(origin.bytes, context);
        case Kind::Office:
            return ListOffice(origin.bytes, context);
        case Kind::Archive:
            return ListArchive(origin, scope, context);
        case Kind::HfsVolume:
        case Kind::HfsPlusVolume:
        case Kind::DiskImage:
            return origin.disk != nullptr ? ListOpenedDisk(*origin.disk, scope, context)
                                          : ListDisk(MemorySource(origin.bytes), scope, context);
        case Kind::CueSheet:
            // Read only as a file of its own (see walk.cpp), through the image it names.
            if (origin.disk != nullptr) {
                return ListOpenedDisk(*origin.disk, scope, context);
            }
            // A cue sheet without an opened disk yields an empty listing with no problem.
            return listing;
        case Kind::Udif: {
            std::unique_ptr<ByteSource> source = SourceOf(origin, &reason);
            if (!source) {
                listing.problems.push_back("disk image: " + reason);
                return listing;
            }
            return ListUdif(*source, scope, context);
        }
        case Kind::StuffIt:
            return ListStuffIt(origin, scope, context);
        case Kind::Pict:
        case Kind::Unknown:
            return listing;
    }
    // `reason` was filled in by the wrapper reader that failed.
    if (!file) {
        listing.problems.push_back(std::string(KindName(kind)) + ": " + reason);
        return listing;
    }
    // The wrapper's own problems, such as a CRC mismatch, are appended after the Mac file's
    // listing problems.
    listing = ListMacFile(*file, scope, context);
    for (const std::string& problem : file->problems) {
        listing.problems.push_back(std::string(KindName(kind)) + ": " + problem);
    }
    return listing;
}

// The dispatch is the same as in ListItems. `reason` may be null here, yet it is passed straight
// to each reader.
std::optional<ItemBytes> ReadItem(Kind kind, const Origin& origin, const std::string& key,
                                  Scope scope, Context& context, std::string* reason,
                                  std::vector<std::string>* notes) {
    std::optional<MacFile> file;
    switch (kind) {
        case Kind::MacBinary:
            file = ReadMacBinary(origin.bytes, reason);
            break;
        case Kind::BinHex:
            file = ReadBinHex(origin.bytes, reason);
            break;
        case Kind::AppleSingle:
        case Kind::AppleDouble:
            file = ReadAppleSingle(origin.bytes, reason);
            break;
        case Kind::ResourceFork:
            return ReadResourceItem(origin.bytes, key, context, reason);
        case Kind::Office:
            return ReadOfficeItem(origin.bytes, key, context, reason);
        case Kind::Archive:
            return ReadArchiveItem(origin, key, scope, context, reason);
        case Kind::HfsVolume:
        case Kind::HfsPlusVolume:
        case Kind::DiskImage:
        // A cue sheet shares the disk branch, but it can be read only through a disk that is
        // already opened.
        case Kind::CueSheet:
            if (origin.disk != nullptr) {
                return ReadOpenedDiskItem(*origin.disk, key, scope, context, reason, notes);
            }
            if (kind == Kind::CueSheet) {
                if (reason != nullptr) {
                    *reason = "a cue sheet is read only beside the image file it names";
                }
                return std::nullopt;
            }
            return ReadDiskItem(MemorySource(origin.bytes), key, scope, context, reason, notes);
        case Kind::Udif: {
            std::unique_ptr<ByteSource> source = SourceOf(origin, reason);
            if (!source) {
                return std::nullopt;
            }
            return ReadUdifItem(*source, key, scope, context, reason, notes);
        }
        case Kind::StuffIt:
            return ReadStuffItItem(origin, key, scope, context, reason);
        case Kind::Pict:
        case Kind::Unknown:
            if (reason != nullptr) {
                *reason = "not a container";
            }
            return std::nullopt;
    }
    // The wrapper reader has already written `reason`.
    if (!file) {
        return std::nullopt;
    }
    if (notes != nullptr) {
        for (const std::string& problem : file->problems) {
            // These notes use a space, not a colon, after the kind name, as in "BinHex data fork
            // CRC mismatch".
            notes->push_back(std::string(KindName(kind)) + " " + problem);
        }
    }
    return ReadMacFileItem(*file, key, scope, context, reason);
}

}  // namespace tessaro::containers
