// Open files, and the plain reads and writes a save makes through them
// (defined in naming.cpp).
#pragma once

#include <cstddef>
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
bool WriteAllAt(int fd, std::string_view bytes, off_t offset);

// Copies `from` (from its start up to its end) to `to` at offset 0.
bool CopyContent(int from, int to, off_t& copied);

// The magic link through which the kernel reaches an open descriptor;
// short whatever the length of the file's own path.
std::string ProcFdPath(int fd);

// Whether two stats are of the same inode.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace cohensf2::save
