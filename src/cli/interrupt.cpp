#include "cli/interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace tessaro {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set up before the handlers are installed and only read by them.
volatile sig_atomic_t gFolderFd = -1;
char gFolderPath[PATH_MAX];
struct sigaction gPrevious[3];

// How deep below the folder files are removed: the workers of a batch keep their scratch
// files in folders of their own inside it.
constexpr int kLevels = 2;

// Removes what the open folder `fd` holds, descending `level` more folders. Only
// async-signal-safe calls: the folder is read with the raw directory call on a descriptor,
// since opendir may allocate.
void RemoveEntries(int fd, int level) {
    alignas(8) static char buffers[kLevels][4096];
    char* buffer = buffers[level];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffers[level]);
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
                if (level + 1 < kLevels) {
                    const int inner =
                        openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                    if (inner >= 0) {
                        RemoveEntries(inner, level + 1);
                        close(inner);
                    }
                }
                unlinkat(fd, name, AT_REMOVEDIR);
            }
            at += entry->length;
        }
    }
}

void OnInterrupt(int signal) {
    const int fd = gFolderFd;
    if (fd >= 0) {
        RemoveEntries(fd, 0);
        rmdir(gFolderPath);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup(const std::string& folder) {
    if (folder.empty() || folder.size() >= sizeof gFolderPath) {
        return;
    }
    std::memcpy(gFolderPath, folder.c_str(), folder.size() + 1);
    gFolderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int i = 0; i < 3; ++i) {
        if (sigaction(kSignals[i], nullptr, &gPrevious[i]) == 0 &&
            gPrevious[i].sa_handler != SIG_IGN) {
            installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
}

InterruptCleanup::~InterruptCleanup() {
    for (int i = 0; i < 3; ++i) {
        if (installed_[i]) {
            sigaction(kSignals[i], &gPrevious[i], nullptr);
        }
    }
    if (gFolderFd >= 0) {
        close(gFolderFd);
        gFolderFd = -1;
    }
}

}  // namespace tessaro
