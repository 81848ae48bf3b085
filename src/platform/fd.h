// A POSIX file descriptor with one owner: closed exactly once, when its owner lets it go.
#pragma once

#include <unistd.h>

#include <utility>

namespace tessaro {

class Fd {
  public:
    Fd() = default;
    // Takes ownership of `fd`; a negative value makes an empty Fd.
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~Fd() { Reset(); }

    bool Valid() const { return fd_ >= 0; }
    explicit operator bool() const { return Valid(); }
    int Get() const { return fd_; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor (if any) and holds `fd` instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes the descriptor now; false when there was none or close() reported an error (for
    // a written file, a late write error).
    bool Close() {
        const int fd = Release();
        return fd >= 0 && ::close(fd) == 0;
    }

  private:
    int fd_ = -1;
};

}  // namespace tessaro
