#include "platform/interrupt_undo.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tessaro {
namespace {

// More than the files and programs a batch ever has at once: up to 64 workers, each writing
// an output and staging an input for an external decoder, which it waits for.
constexpr int kScratchSlots = 160;
constexpr int kChildSlots = 80;

enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct ScratchSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

ScratchSlot gScratch[kScratchSlots];
// The private folders of running batches.
constexpr int kFolderSlots = 4;
ScratchSlot gFolders[kFolderSlots];

int Register(ScratchSlot* slots, int count, const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < count; ++slot) {
        int expected = kFree;
        if (slots[slot].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
            slots[slot].state.store(kHeld);
            return slot;
        }
    }
    return -1;
}
std::atomic<pid_t> gChildren[kChildSlots];

}  // namespace

int RegisterScratchFile(const std::string& path) { return Register(gScratch, kScratchSlots, path); }

void ReleaseScratchFile(int slot) {
    if (slot >= 0 && slot < kScratchSlots) {
        gScratch[slot].state.store(kFree);
    }
}

int RegisterScratchFolder(const std::string& folder) {
    return Register(gFolders, kFolderSlots, folder);
}

void ReleaseScratchFolder(int slot) {
    if (slot >= 0 && slot < kFolderSlots) {
        gFolders[slot].state.store(kFree);
    }
}

void EmptyFolderForInterrupt(int fd, int levels) {
    if (levels <= 0 || levels > kFolderLevels) {
        return;
    }
    // One buffer per level; the raw directory call, since opendir may allocate.
    alignas(8) static char buffers[kFolderLevels][4096];
    char* buffer = buffers[levels - 1];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffers[0]);
        if (n <= 0) {
            break;
        }
        for (long at = 0; at < n;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            const char* name = entry->name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                unlinkat(fd, name, 0) != 0) {
                const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                if (inner >= 0) {
                    EmptyFolderForInterrupt(inner, levels - 1);
                    close(inner);
                }
                unlinkat(fd, name, AT_REMOVEDIR);
            }
            at += entry->length;
        }
    }
}

void RegisterChildGroup(pid_t group) {
    for (std::atomic<pid_t>& child : gChildren) {
        pid_t expected = 0;
        if (child.compare_exchange_strong(expected, group)) {
            return;
        }
    }
}

void ReleaseChildGroup(pid_t group) {
    for (std::atomic<pid_t>& child : gChildren) {
        pid_t expected = group;
        if (child.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

void UndoForInterrupt() {
    for (std::atomic<pid_t>& child : gChildren) {
        const pid_t group = child.load();
        if (group > 0) {
            kill(-group, SIGKILL);
        }
    }
    for (ScratchSlot& slot : gScratch) {
        if (slot.state.load() == kHeld) {
            unlink(slot.path);
        }
    }
    // Workers may still be writing into a batch's folder while this runs: try a few times.
    for (ScratchSlot& slot : gFolders) {
        if (slot.state.load() != kHeld) {
            continue;
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int fd = open(slot.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                break;
            }
            EmptyFolderForInterrupt(fd, kFolderLevels);
            close(fd);
            if (rmdir(slot.path) == 0) {
                break;
            }
        }
    }
}

}  // namespace tessaro
