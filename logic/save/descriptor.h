// Open files, and the plain reads and writes a save makes through them.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace cohensf2::save {

// The longest name a folder may hold (NAME_MAX).
inline constexpr std::size_t kNameMax = 255;

// An open file descriptor, closed when its owner goes (or on Close).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) *this = other.Release();
        return *this;
    }
    Descriptor& operator=(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes all of `bytes` at `offset`, through short writes and EINTR.
inline bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// Copies `from` (from its start up to its end) to `to` at offset 0.
inline bool CopyContent(int from, int to, off_t& copied) {
    std::array<char, 1 << 16> buffer;
    copied = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)), copied)) return false;
        copied += n;
    }
}

// The magic link through which the kernel reaches an open descriptor;
// short whatever the length of the file's own path.
inline std::string ProcFdPath(int fd) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "/proc/self/fd/%d", fd);
    return std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Whether two stats are of the same inode.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace cohensf2::save
