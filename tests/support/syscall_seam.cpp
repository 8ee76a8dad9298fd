/*
 * Stands between a program and a set of system calls, so that a test can make a chosen call fail.
 * Each wrapper that can fail describes its call to the installed hook: zero lets the real function
 * run, and another value becomes errno with a result of -1. Opens that succeed are also checked
 * for special files, and the effective user id can be replaced without asking the hook. The hook,
 * counter and flags are globals shared by all wrappers.
 */
#include "syscall_seam.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace seam {
namespace {

Hook g_hook;
// Set while the hook runs, so wrapped calls the hook itself makes go to the real functions instead
// of asking it again.
bool g_in_hook = false;
bool g_active = false;
int g_special_opened = 0;
long g_euid_shown = -1;

// 0, or the errno the hook wants.
int Ask(const Event& event) {
    // Set even when no hook is installed, so Active() tells whether a wrapped call has come
    // through here at all.
    g_active = true;
    if (!g_hook || g_in_hook) return 0;
    g_in_hook = true;
    const int error = g_hook(event);
    g_in_hook = false;
    return error;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// Counts descriptors open on something other than a regular file or directory, such as a FIFO or
// device. O_PATH is left out because it does not open the file itself. A failed open skips fstat,
// so its errno reaches the caller intact.
int Opened(int fd, int flags) {
    struct stat info {};
    if (fd >= 0 && (flags & O_PATH) == 0 && ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        ++g_special_opened;
    }
    return fd;
}

}  // namespace

// An empty hook sends the calls straight through again.
void SetHook(Hook hook) { g_hook = std::move(hook); }
int SpecialFilesOpened() { return g_special_opened; }
bool Active() { return g_active; }
// A negative uid brings back the real one; 0 shows root.
void ShowEuid(long uid) { g_euid_shown = uid; }

}  // namespace seam

using seam::Call;

extern "C" {
// With the linker's --wrap option, calls to openat arrive at __wrap_openat, and __real_openat
// names the original. The names must match exactly, hence the C linkage.
int __real_openat(int dir, const char* path, int flags, ...);
int __real___openat_2(int dir, const char* path, int flags);
int __real_fsync(int fd);
int __real_syncfs(int fd);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_ftruncate(int fd, off_t length);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
ssize_t __real_pwrite64(int fd, const void* buffer, size_t count, off64_t offset);
int __real_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags);
uid_t __real_geteuid(void);

uid_t __wrap_geteuid(void) {
    return seam::g_euid_shown >= 0 ? static_cast<uid_t>(seam::g_euid_shown) : __real_geteuid();
}

int __wrap_openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode is read only when the flags say it was passed; otherwise 0 goes on, which the real
    // call ignores.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (const int error = seam::Ask({Call::kOpenat, dir, flags, path})) return seam::Fail(error);
    return seam::Opened(__real_openat(dir, path, flags, mode), flags);
}

// What a hardened (_FORTIFY_SOURCE) build calls for openat without a mode.
int __wrap___openat_2(int dir, const char* path, int flags) {
    if (const int error = seam::Ask({Call::kOpenat, dir, flags, path})) return seam::Fail(error);
    return seam::Opened(__real___openat_2(dir, path, flags), flags);
}

int __wrap_fsync(int fd) {
    // On an error the real call is not made, so nothing is synced.
    if (const int error = seam::Ask({Call::kFsync, fd, 0, {}})) return seam::Fail(error);
    return __real_fsync(fd);
}

int __wrap_syncfs(int fd) {
    if (const int error = seam::Ask({Call::kSyncfs, fd, 0, {}})) return seam::Fail(error);
    return __real_syncfs(fd);
}

int __wrap_fchown(int fd, uid_t uid, gid_t gid) {
    // kPretend reports success without changing the owner. Only this wrapper treats it so;
    // elsewhere it would end up in errno.
    if (const int error = seam::Ask({Call::kFchown, fd, 0, {}})) return error == seam::kPretend ? 0 : seam::Fail(error);
    return __real_fchown(fd, uid, gid);
}

int __wrap_ftruncate(int fd, off_t length) {
    if (const int error = seam::Ask({Call::kFtruncate, fd, 0, {}})) return seam::Fail(error);
    return __real_ftruncate(fd, length);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    // The hook sees the destination directory and name, not the source.
    if (const int error = seam::Ask({Call::kRenameat, to_dir, 0, to})) return seam::Fail(error);
    return __real_renameat(from_dir, from, to_dir, to);
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    // Shares its event kind with renameat, so a hook can tell the two apart only by nonzero flags.
    if (const int error = seam::Ask({Call::kRenameat, to_dir, static_cast<int>(flags), to})) return seam::Fail(error);
    return __real_renameat2(from_dir, from, to_dir, to, flags);
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    // The event carries neither count nor offset; a hook can refuse a write but not shorten it.
    if (const int error = seam::Ask({Call::kPwrite, fd, 0, {}})) return seam::Fail(error);
    return __real_pwrite(fd, buffer, count, offset);
}

// What pwrite() is called where off_t has 64 bits on a 32-bit system.
ssize_t __wrap_pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    if (const int error = seam::Ask({Call::kPwrite, fd, 0, {}})) return seam::Fail(error);
    return __real_pwrite64(fd, buffer, count, offset);
}

int __wrap_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    // The attribute's name travels in the field that holds the path for opens.
    if (const int error = seam::Ask({Call::kFsetxattr, fd, flags, name})) return seam::Fail(error);
    return __real_fsetxattr(fd, name, value, size, flags);
}
}
