// Filling the conversion queue: the single gate every added file passes (AddInputFile),
// recursive folder scans, list files, and the workers that run scans, imports and exports
// behind a progress display.
//
// The engine knows no widget. A front end that shows the queued files passes an
// AddedFileObserver; it is called once for every path the queue accepts, on the thread that
// added it (a worker thread for the workers below), in the order of addition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "engine/run/progress.h"

namespace tessaro {

using AddedFileObserver = std::function<void(const std::string& path)>;

// Offers one file, or one item of a container (its item reference, see
// containers/item_ref.h), to the queue, and returns the number of entries queued.
//
// With state.Containers other than None a file is taken by what its bytes are, whatever its
// name: PICT data (with or without the 512-byte header) is queued as it is; a container of a
// kind the choice opens (a Mac wrapper, a resource fork, an archive, an Office document) gives
// one entry per picture found inside, in the container's order, with the container's folders
// and stem in its subfolder (see ItemNames). What could not be read in a container is added
// to state.ContainerProblems. An item reference is queued as it is.
//
// Otherwise, and for files that are neither, the name rule holds. Refused (0) are: an existing
// empty file; an existing path that is not a regular file (a folder, a FIFO, a device); a path
// whose extension, in any letter case, is not one of state.AcceptedExtensions; a path already
// queued (exact text); a path that holds a line break, since it could not be written to a list
// file. Any other bytes are accepted: file names on this system are bytes, and old archives hold
// MacRoman or Latin-1 names (shown with DisplayText, kept as they are on disk). A missing path is
// not refused for being missing. An accepted path is queued with RelativeSubfolder(path,
// state.InputFolder) and reported to `onAdded`.
int32_t AddInputFile(RunState& state, const std::string& path,
                     const AddedFileObserver& onAdded = {});

// Whether a folder scan offers a file of this name (without reading it): a .pic, .pict or .pct
// name always; with containers opened also names without an extension, the Mac wrappers'
// (.bin, .hqx, .as, .rsrc, "._name", and anything in a ".AppleDouble" folder), disk images'
// (.img, .dsk, .hfs, .dc42, .iso, .toast, .cdr, .cue; a .bin beside a .cue of its stem is left
// to the cue sheet) and, when all kinds are opened, archives' and Office documents'.
bool ScanOffersName(const RunState& state, const std::string& path);

// How a queued path reads in a list: the path itself for a file, "Glider PRO.bin › PICT 128
// ‘Title’" for an item of a container (bytes as they are; the front end makes them
// displayable).
std::string QueuedItemLabel(const std::string& queued);

// The container file of a picture inside a container that `text` names; "" when `text` names
// no such picture (an existing path always names itself).
std::string ContainerOfItem(const std::string& text);

// The folder of `path` below `root` ("a/b/" for /in/a/b/x.pic under /in/), with its trailing
// "/"; "" when either is empty or the file does not lie below the root. Letter case counts.
std::string RelativeSubfolder(const std::string& path, const std::string& root);

// Offers every file under `folder` (trailing "/" optional) that ScanOffersName takes to
// AddInputFile, recursing into subfolders, and returns the number of entries added. Entries are
// taken in byte order of their names. Unreadable folders, dangling links and entries that are
// neither files nor folders are skipped; a folder reached again through a link is not scanned
// twice.
int32_t ScanFolder(RunState& state, const std::string& folder,
                   const AddedFileObserver& onAdded = {});

// Number of entries directly in `folder`, "." and ".." excluded (the folder worker's item
// count); 0 when it cannot be read.
int32_t CountFolderEntries(const std::string& folder);

// Number of LF bytes in a file, read in 64 KiB blocks; 0 for a file that cannot be read.
int64_t CountLines(const std::string& path);

// The entries of a list file in order: the byte-order mark (UTF-8, UTF-16 or UTF-32) skipped,
// lines ended by LF, CR LF or CR, spaces around each line removed, empty lines dropped.
// Lines that hold a NUL byte or are longer than any path can be are dropped; other bytes are
// kept as they are, UTF-8 or not. Empty when the file cannot be read.
std::vector<std::string> ReadListFile(const std::string& path);

// The folder worker: offers each entry directly in state.InputFolder to AddInputFile, or to
// ScanFolder for a folder, raising CurrentIndex per entry and stopping when Running is
// cleared (also inside a deep scan). Adds the number of files added to ResultCount.
void FolderImportWorker(RunState& state, ProgressState& progress,
                        const AddedFileObserver& onAdded = {});

// The list worker: reads the list file state.CurrentFile; each entry that names an existing
// path raises CurrentIndex and is scanned (a folder) or offered to AddInputFile; the others
// are kept in state.MissingListEntries for the front end to report. Stops when Running is
// cleared. Adds the number of files added to ResultCount.
void ListImportWorker(RunState& state, ProgressState& progress,
                      const AddedFileObserver& onAdded = {});

// The export worker: writes `listPath` anew as UTF-8 with a byte-order mark, then each row
// followed by CR LF, raising CurrentIndex per row and stopping when Running is cleared. Adds
// the number of rows written to ResultCount (0 when the file cannot be written).
void ListExportWorker(const std::string& listPath, const std::vector<std::string>& rows,
                      ProgressState& progress);

}  // namespace tessaro
