// A file descriptor that closes itself.
#pragma once

#include <cerrno>
#include <unistd.h>

namespace qf {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now, so a failure to close (the last chance to hear of a failed
    // write on some file systems) is seen: 0, or the errno of the failure.
    int close() {
        int fd = fd_;
        fd_ = -1;
        if (fd < 0) return 0;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

} // namespace qf
