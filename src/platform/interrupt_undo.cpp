#include "platform/interrupt_undo.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tessaro {
namespace {

// More than the files a batch ever writes at once.
constexpr int kScratchSlots = 32;
constexpr int kChildSlots = 32;

enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct ScratchSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

ScratchSlot gScratch[kScratchSlots];
std::atomic<pid_t> gChildren[kChildSlots];

}  // namespace

int RegisterScratchFile(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < kScratchSlots; ++slot) {
        int expected = kFree;
        if (gScratch[slot].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(gScratch[slot].path, path.c_str(), path.size() + 1);
            gScratch[slot].state.store(kHeld);
            return slot;
        }
    }
    return -1;
}

void ReleaseScratchFile(int slot) {
    if (slot >= 0 && slot < kScratchSlots) {
        gScratch[slot].state.store(kFree);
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
}

}  // namespace tessaro
