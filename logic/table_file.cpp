#include "logic/table_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "logic/exceptions.h"

namespace cohensf2 {

std::string WithCrLfLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += c;
    }
    return out;
}

std::string CannotCreateFileMessage(std::string_view path) {
    std::string message = "Cannot create file ";
    message += path;
    return message;
}

namespace {

// Old contents up to this size are kept in memory while a file is
// rewritten in place; larger ones go to a private temporary file.
constexpr off_t kBackupInMemory = off_t{1} << 20;

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // close() reports deferred write errors (NFS, quota), so it is checked.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// Hands `take` each chunk of `from`, from its start up to its end, with the
// chunk's offset; stops early when `take` returns false.
template <typename Take>
bool ReadChunks(int from, Take take) {
    std::array<char, 1 << 16> buffer;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(n)), offset)) return false;
        offset += n;
    }
}

// Copies `from` (from its start up to its end) to `to` at offset 0.
bool CopyContent(int from, int to, off_t& copied) {
    copied = 0;
    return ReadChunks(from, [&](std::string_view chunk, off_t offset) {
        copied = offset + static_cast<off_t>(chunk.size());
        return WriteAllAt(to, chunk, offset);
    });
}

// The magic link through which the kernel reaches an open descriptor;
// short whatever the length of the file's own path.
std::string ProcFdPath(int fd) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "/proc/self/fd/%d", fd);
    return std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The process umask, read without changing it where /proc allows.
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A fresh name for a temporary file in the folder: ".cohensf2-" and eight
// random letters or digits.
std::string TemporaryName() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string name = ".cohensf2-";
    for (int i = 0; i < 8; ++i) name += kAlphabet[pick(entropy)];
    return name;
}

constexpr int kNameAttempts = 100;

// A private file with a name: the fallback where O_TMPFILE is missing.
int CreateNamedTemporary(int dir, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName();
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A file in `dir` that no one else can open: nameless (O_TMPFILE, with
// `mode`), or where the filesystem lacks that, named `name` with mode 0600.
// `name` stays empty for a nameless file. -1 when neither can be made.
int CreatePrivateFile(int dir, mode_t mode, std::string& name) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    return CreateNamedTemporary(dir, name);
}

// Gives the nameless (O_TMPFILE) file behind `fd` the name `name` in `dir`:
// through /proc, as any user may, else directly where /proc is missing
// (which needs CAP_DAC_READ_SEARCH).
bool LinkNameless(int fd, int dir, const std::string& name) {
    if (::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A temporary name for a nameless file, so that it can be renamed over
// the old one.
bool LinkTemporary(int fd, int dir, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName();
        if (LinkNameless(fd, dir, name)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes a temporary name unless the rename consumed it.
class NameGuard {
public:
    NameGuard(int dir, const std::string& name) : dir_(dir), name_(name) {}
    ~NameGuard() {
        if (armed_ && !name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;
    void Release() { armed_ = false; }

private:
    int dir_;
    const std::string& name_;
    bool armed_ = true;
};

bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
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
        value.resize(static_cast<std::size_t>(n));
        return true;
    }
}

// Makes `to` carry exactly the extended attributes of `from`, access
// lists (system.posix_acl_*) included; also drops what `to` inherited
// from a default access list of the folder.
bool CopyAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present)) return false;
    for (const std::string& name : present) {
        bool keep = false;
        for (const std::string& w : wanted) keep = keep || w == name;
        if (!keep && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        if (!ReadAttribute(from, name, value) || ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The kernel's rules for sticky, world-writable folders such as /tmp
// (fs.protected_symlinks, fs.protected_regular), applied even where they
// are switched off: there, only entries of our own or of the folder's
// owner are followed or replaced.
bool StickyFolderForbids(const struct stat& folder, uid_t entry_owner) {
    if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0) return false;
    return entry_owner != ::geteuid() && entry_owner != folder.st_uid;
}

bool IsMountPoint(int dir, const std::string& name, const struct stat& folder, const struct stat& file) {
    if (file.st_dev != folder.st_dev) return true;
    struct statx info {};
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return true;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The old content of a file being rewritten in place.
class OldContent {
public:
    bool Keep(int fd, off_t size) {
        if (size <= kBackupInMemory) {
            memory_.clear();
            const bool read = ReadChunks(fd, [&](std::string_view chunk, off_t) {
                memory_.append(chunk);
                return true;
            });
            size_ = static_cast<off_t>(memory_.size());
            return read;
        }
        const char* folder = std::getenv("TMPDIR");
        if (folder == nullptr || *folder == '\0') folder = "/tmp";
        spill_ = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (!spill_.valid()) {
            std::string name = std::string(folder) + "/cohensf2-backup-XXXXXX";
            spill_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (!spill_.valid()) return false;
            ::unlink(name.c_str());
        }
        return CopyContent(fd, spill_.get(), size_);
    }

    // Best effort: the caller reports the failure either way.
    void PutBack(int fd) const {
        bool ok = true;
        if (spill_.valid()) {
            off_t copied = 0;
            ok = CopyContent(spill_.get(), fd, copied);
        } else {
            ok = WriteAllAt(fd, memory_, 0);
        }
        if (ok && ::ftruncate(fd, size_) == 0) (void)::fsync(fd);
    }

private:
    std::string memory_;
    Descriptor spill_;
    off_t size_ = 0;
};

// Writes the file behind `fd` in place: it keeps its inode, owner, group,
// mode, access lists, attributes and links. On failure the old content is
// put back.
void RewriteInPlace(Descriptor& fd, const struct stat& old, std::string_view bytes) {
    OldContent backup;
    if (!backup.Keep(fd.get(), old.st_size)) ThrowFailedToSave();
    if (WriteAllAt(fd.get(), bytes, 0) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
        ::fsync(fd.get()) == 0) {
        if (!fd.Close()) ThrowFailedToSave();
        return;
    }
    backup.PutBack(fd.get());
    ThrowFailedToSave();
}

bool SyncFolder(int dir) { return ::fsync(dir) == 0 || errno == EINVAL; }

// A new file: written while it has no name, then linked under its name.
void SaveNewFile(int dir, bool dir_syncable, const std::string& name, std::string_view bytes,
                 const std::string& path) {
    // Mode 0666 lets the kernel apply the umask or the folder's default
    // access list, as for any new file; without a name nobody can open it.
    std::string temp_name;
    const NameGuard guard(dir, temp_name);
    Descriptor fd(CreatePrivateFile(dir, 0666, temp_name));
    if (!fd.valid()) ThrowCannotCreate(path);
    if (!temp_name.empty() && ::fchmod(fd.get(), 0666 & ~CurrentUmask()) != 0) ThrowCannotCreate(path);
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    if (temp_name.empty()) {
        if (!LinkNameless(fd.get(), dir, name)) ThrowCannotCreate(path);
    } else {
        // Someone else's file appearing meanwhile is not ours to replace.
        if (::renameat2(dir, temp_name.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0 &&
            (errno != EINVAL || ::renameat(dir, temp_name.c_str(), dir, name.c_str()) != 0)) {
            ThrowCannotCreate(path);
        }
        temp_name.clear();
    }
    if (!fd.Close() || (dir_syncable && !SyncFolder(dir))) ThrowFailedToSave();
}

// Replaces the regular file `name` by a new one renamed over it, if the
// new file can be all that the old one was. Returns false, having changed
// nothing, where it cannot; the caller then rewrites the file in place.
bool TryReplaceByRename(int dir, bool dir_syncable, const std::string& name, const struct stat& old,
                        std::string_view bytes) {
    const Descriptor old_fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (!old_fd.valid() || ::fstat(old_fd.get(), &opened) != 0 || !SameFile(opened, old)) return false;

    std::string temp_name;
    NameGuard guard(dir, temp_name);
    Descriptor fd(CreatePrivateFile(dir, 0600, temp_name));
    if (!fd.valid()) return false;
    // The old identity first, then its attributes, all before any name
    // can show the file: chown clears set-id bits, so mode follows it.
    struct stat made {};
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 || ::fchmod(fd.get(), old.st_mode & 07777) != 0 ||
        !CopyAttributes(old_fd.get(), fd.get()) || ::fstat(fd.get(), &made) != 0 ||
        (made.st_mode & 07777) != (old.st_mode & 07777) || made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        return false;
    }
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    if (temp_name.empty() && !LinkTemporary(fd.get(), dir, temp_name)) {
        temp_name.clear();
        ThrowFailedToSave();
    }
    if (::renameat(dir, temp_name.c_str(), dir, name.c_str()) != 0) ThrowFailedToSave();
    guard.Release();
    // A failed sync after the rename is still a failed save.
    if (!fd.Close() || (dir_syncable && !SyncFolder(dir))) ThrowFailedToSave();
    return true;
}

}  // namespace

void SaveTableFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.find('\0') != std::string::npos) ThrowCannotCreate(path);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") ThrowCannotCreate(path);

    // Everything below is relative to the folder's descriptor: any path the
    // system accepts works, and the folder cannot change under us.
    bool dir_syncable = true;
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() && errno == EACCES) {
        // A folder we may enter and write but not list cannot be synced.
        dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        dir_syncable = false;
    }
    struct stat folder_info {};
    if (!dir.valid() || ::fstat(dir.get(), &folder_info) != 0) ThrowCannotCreate(path);

    struct stat entry {};
    if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) ThrowCannotCreate(path);
        SaveNewFile(dir.get(), dir_syncable, name, bytes, path);
        return;
    }
    if (StickyFolderForbids(folder_info, entry.st_uid)) ThrowCannotCreate(path);

    if (S_ISLNK(entry.st_mode)) {
        // The kernel follows the link; the file it points to gets the
        // table in place, created if it does not exist yet.
        struct stat target {};
        const bool exists = ::fstatat(dir.get(), name.c_str(), &target, 0) == 0;
        if (!exists && errno != ENOENT) ThrowCannotCreate(path);
        if (exists && (!S_ISREG(target.st_mode) || (target.st_mode & 0222) == 0)) ThrowCannotCreate(path);
        Descriptor fd(::openat(dir.get(), name.c_str(),
                               O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (exists ? 0 : O_CREAT), 0666));
        struct stat opened {};
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            (exists && !SameFile(opened, target))) {
            ThrowCannotCreate(path);
        }
        RewriteInPlace(fd, opened, bytes);
        return;
    }

    // Root could write a file without write bits; honour the bits anyway.
    if (!S_ISREG(entry.st_mode) || (entry.st_mode & 0222) == 0 ||
        ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowCannotCreate(path);
    }
    if (entry.st_nlink == 1 && !IsMountPoint(dir.get(), name, folder_info, entry) &&
        TryReplaceByRename(dir.get(), dir_syncable, name, entry, bytes)) {
        return;
    }
    Descriptor fd(::openat(dir.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !SameFile(opened, entry)) ThrowCannotCreate(path);
    RewriteInPlace(fd, opened, bytes);
}

}  // namespace cohensf2
