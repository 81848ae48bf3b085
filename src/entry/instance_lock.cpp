#include "entry/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessaro {

std::string InstanceLockPath(const std::string& title) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    std::string folder = runtime != nullptr && *runtime != '\0' ? runtime
                         : temp != nullptr && *temp != '\0'     ? temp
                                                                : "/tmp";
    if (folder.back() != '/') {
        folder += '/';
    }
    std::string name = title;
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    // Another user's lock in a shared temporary folder must not block this user.
    if (runtime == nullptr || *runtime == '\0') {
        name += "-" + std::to_string(getuid());
    }
    return folder + name + ".lock";
}

InstanceLock::InstanceLock(const std::string& title) {
    fd_ = open(InstanceLockPath(title).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Without a lock file nothing can be compared: the window starts all the same.
        held_ = true;
        return;
    }
    int result;
    do {
        result = flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace tessaro
