// Preloaded into a program to make every filesystem look like one without
// O_TMPFILE (FUSE, NFS, exfat): such an open fails as they fail it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

typedef int (*openat_fn)(int, const char*, int, ...);

static int Refuse(int flags) {
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; a plain directory
    // open must not match.
    return (flags & O_TMPFILE) == O_TMPFILE;
}

static int Forward(const char* symbol, int dir, const char* path, int flags, mode_t mode) {
    // Finds the next definition after this library's; calling the function by name would come
    // straight back here.
    const openat_fn next = (openat_fn)dlsym(RTLD_NEXT, symbol);
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(dir, path, flags, mode);
}

static mode_t ModeOf(int flags, va_list args) {
    // The mode argument exists only with these flags, and reading an absent one is undefined. It
    // is fetched as int, the type it is passed as.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

static int OpenUnlessTmpfile(const char* symbol, int dir, const char* path, int flags, va_list args) {
    const mode_t mode = ModeOf(flags, args);
    if (Refuse(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Forward(symbol, dir, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenUnlessTmpfile("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

// Programs built for 64-bit file offsets may call this name instead.
int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenUnlessTmpfile("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}
