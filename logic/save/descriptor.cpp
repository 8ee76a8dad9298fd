/*
 * Reads and writes go through pread and pwrite at explicit offsets, so the descriptors' own file
 * positions are neither used nor moved.
 */
#include "logic/save/descriptor.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace cohensf2::save {

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 for a non-empty request counts as failure; retrying it could loop for
        // ever.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool CopyContent(int from, int to, off_t& copied) {
    std::array<char, 1 << 16> buffer;
    copied = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // `copied` is both the read and the write offset, and after a failure counts just the
        // blocks written in full.
        if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)), copied)) return false;
        copied += n;
    }
}

std::string ProcFdPath(int fd) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "/proc/self/fd/%d", fd);
    return std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace cohensf2::save
