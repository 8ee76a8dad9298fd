/*
 * Makes one open file carry another's attributes, owner and mode, and takes a write lock with a
 * time limit. Attribute lists and values are read in two calls, one for the size and one for the
 * bytes, and read again if they grew in between. CopyAttributes leaves the mark attribute alone on
 * both sides, so the target's own mark survives the copy.
 */
#include "logic/save/identity.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "logic/save/leftovers.h"

namespace cohensf2::save {

namespace {

// How long a save waits for another save of the same file.
constexpr auto kLockWait = std::chrono::seconds(5);

bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
        buffer.resize(static_cast<std::size_t>(size));
        // An empty list is not read again, because a call with size 0 would merely ask for the
        // size once more.
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
        // ERANGE means the list grew after it was measured, so the size is asked anew.
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
            const std::string name(buffer.data() + i);
            i += name.size() + 1;
            names.push_back(name);
        }
        return true;
    }
}

bool ReadAttribute(int fd, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        // The value may also have shrunk: measured at 20 bytes and read as 12, it is cut to 12 so
        // that no stale tail is copied.
        value.resize(static_cast<std::size_t>(n));
        return true;
    }
}

}  // namespace

bool CopyAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present)) return false;
    // Our mark is the new file's own, never the old one's.
    for (std::vector<std::string>* names : {&wanted, &present}) std::erase(*names, std::string(kMarkAttribute));
    for (const std::string& name : present) {
        bool keep = false;
        for (const std::string& w : wanted) keep = keep || w == name;
        if (!keep && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        // An attribute that vanished from `from` since it was listed fails the whole copy.
        if (!ReadAttribute(from, name, value) || ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool GiveIdentity(int fd, const struct stat& old, FileSystemKind kind) {
    const auto nothing_to_keep = [kind](int error) {
        return error == ENOSYS || (kind == FileSystemKind::kNoOwners && (error == EPERM || error == EOPNOTSUPP));
    };
    bool stored = true;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (!nothing_to_keep(errno)) return false;
        stored = false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        if (!nothing_to_keep(errno)) return false;
        stored = false;
    }
    // Where owners or modes are not stored, reading them back would show the filesystem's own
    // values, so the comparison is skipped.
    if (!stored || kind == FileSystemKind::kNoOwners) return true;
    struct stat made {};
    return ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == (old.st_mode & 07777) && made.st_uid == old.st_uid &&
           made.st_gid == old.st_gid;
}

bool LockFile(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // The zeroed start and length cover the whole file, however far it grows; an OFD lock also
        // requires the zero l_pid.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        // These two errors mean that another holder has the lock, which is worth waiting for;
        // other errors end the wait as if locked.
        if (errno != EAGAIN && errno != EACCES) return true;
        // The deadline is tested after a refused try, so the lock is tried at least once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace cohensf2::save
