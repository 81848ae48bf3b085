// What an interrupted process must undo before it ends: the scratch files it is writing and the
// external programs it is waiting for. Registration is lock-free and cheap; UndoForInterrupt is
// async-signal-safe, so a signal handler may call it.
#pragma once

#include <sys/types.h>

#include <string>

namespace tessaro {

// Marks `path` as a scratch file to remove when the process is interrupted; returns a slot
// for ReleaseScratchFile, or -1 when every slot is taken (then it is not removed).
int RegisterScratchFile(const std::string& path);
// The file at `slot` no longer needs removing (renamed into place, or removed). -1 is ignored.
void ReleaseScratchFile(int slot);

// Marks process group `group` as one to kill when the process is interrupted.
void RegisterChildGroup(pid_t group);
void ReleaseChildGroup(pid_t group);

// Marks `folder` as a private folder to remove with everything in it (kFolderLevels deep) when
// the process is interrupted; returns a slot for ReleaseScratchFolder, or -1 when every slot
// is taken.
constexpr int kFolderLevels = 8;
int RegisterScratchFolder(const std::string& folder);
void ReleaseScratchFolder(int slot);

// Removes what the open folder `fd` holds, descending `levels` - 1 folders deep. Only
// async-signal-safe calls, so a signal handler may call it.
void EmptyFolderForInterrupt(int fd, int levels);

// Kills every registered process group and removes every registered scratch file and folder.
void UndoForInterrupt();

// Scoped registration of a scratch file.
class ScratchFileGuard {
  public:
    explicit ScratchFileGuard(const std::string& path) : slot_(RegisterScratchFile(path)) {}
    ~ScratchFileGuard() { ReleaseScratchFile(slot_); }
    ScratchFileGuard(const ScratchFileGuard&) = delete;
    ScratchFileGuard& operator=(const ScratchFileGuard&) = delete;

  private:
    int slot_;
};

}  // namespace tessaro
