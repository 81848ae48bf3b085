#include "cli/interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/interrupt_undo.h"

namespace tessaro {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How often the scratch folder is emptied before it is given up, a millisecond apart.
constexpr int kRemoveAttempts = 200;

// Set up before the handlers are installed and only read by them.
volatile sig_atomic_t gFolderFd = -1;
char gFolderPath[PATH_MAX];
struct sigaction gPrevious[3];

void OnInterrupt(int signal) {
    // The external programs first, so that none of them writes into what is removed next.
    UndoForInterrupt();
    const int savedErrno = errno;
    const int fd = gFolderFd;
    if (fd >= 0) {
        // The workers of a batch keep their scratch files in folders of their own inside it.
        // They go on while this runs, so one may make its folder or a file just after the
        // folder was emptied: it is emptied again until it can be removed. Once it is gone,
        // nothing can be made inside it.
        for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
            lseek(fd, 0, SEEK_SET);
            EmptyFolderForInterrupt(fd, 2);
            if (rmdir(gFolderPath) == 0 || errno != ENOTEMPTY) {
                break;
            }
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    errno = savedErrno;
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
