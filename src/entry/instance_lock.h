// The single-instance lock of the window front end: one window of a version at a time.
#pragma once

#include <string>

namespace tessaro {

// An advisory lock (flock) on a file named after the program title in $XDG_RUNTIME_DIR, or
// the temporary folder when that is unset. The kernel releases it when the process ends.
class InstanceLock {
  public:
    // Tries to take the lock for `title`; Held() tells whether it was taken.
    explicit InstanceLock(const std::string& title);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock of this title.
    bool Held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

// Path of the lock file for a program title (the title's "/" and NUL-free, with spaces
// kept: "Tessaro 2.4" gives ".../Tessaro 2.4.lock").
std::string InstanceLockPath(const std::string& title);

}  // namespace tessaro
