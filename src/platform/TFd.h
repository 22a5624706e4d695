// An open file descriptor that closes itself: the one way a descriptor leaves the platform
// layer. What lies outside the layer holds a TFd and hands it back to the layer's calls; it
// never sees the number, closes nothing and reads no errno.
#pragma once

class TFd {
  public:
    TFd() = default;
    explicit TFd(int fd) : fFd(fd) {}
    ~TFd() { reset(); }
    TFd(TFd&& other) noexcept : fFd(other.release()) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    bool isOpen() const { return fFd >= 0; }
    explicit operator bool() const { return isOpen(); }
    // The descriptor, for the platform layer's own calls; -1 when none is open.
    int get() const { return fFd; }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1);
    // The descriptor, no longer owned.
    int release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

  private:
    int fFd = -1;
};
