#include "logic/save/place.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <vector>

#include "logic/save/filesystem.h"

namespace cohensf2::save {

namespace {

// The kernel's own limit on symbolic links in one lookup.
constexpr int kMaxLinks = 40;

// Splits `text` at '/' and pushes the names onto `pending` so that the
// first name is on top. Empty names are kept: a trailing "/" leaves one,
// and a file cannot have it.
void PushNames(std::string_view text, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    std::size_t start = text.empty() || text.front() != '/' ? 0 : 1;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        names.emplace_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
        while (start < text.size() && text[start] == '/' && start + 1 < text.size()) ++start;
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

std::string ReadLink(int link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool Resolve(const std::string& path, Place& place) {
    constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    Descriptor dir(::open(path.front() == '/' ? "/" : ".", kPathFlags | O_DIRECTORY));
    std::vector<std::string> pending;
    PushNames(path, pending);
    int links = 0;
    while (dir.valid() && !pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == "." || (name.empty() && !last)) continue;
        if (name.empty() || (last && name == "..")) return false;
        if (name == "..") {
            dir = ::openat(dir.get(), "..", kPathFlags | O_DIRECTORY);
            continue;
        }
        Descriptor entry(::openat(dir.get(), name.c_str(), kPathFlags));
        struct stat info {};
        if (!entry.valid()) {
            if (errno != ENOENT || !last) return false;
            place.dir = std::move(dir);
            place.name = std::move(name);
            return ::fstat(place.dir.get(), &place.folder) == 0;
        }
        if (::fstat(entry.get(), &info) != 0) return false;
        if (S_ISLNK(info.st_mode)) {
            // A link of /proc (fd/N, cwd, root, exe, self) names an open
            // file or another process's view, not a path: its text would
            // lead to some other file of that name.
            struct stat folder {};
            if (++links > kMaxLinks || ::fstat(dir.get(), &folder) != 0 || StickyFolderForbids(folder, Entry::kLink, info.st_uid, ::geteuid()) ||
                KindOf(dir.get()) == FileSystemKind::kPseudo) {
                return false;
            }
            const std::string target = ReadLink(entry.get());
            if (target.empty()) return false;
            if (target.front() == '/') dir = ::open("/", kPathFlags | O_DIRECTORY);
            PushNames(target, pending);
            continue;
        }
        if (last) {
            place.dir = std::move(dir);
            place.name = std::move(name);
            place.file = std::move(entry);
            place.info = info;
            return ::fstat(place.dir.get(), &place.folder) == 0;
        }
        if (!S_ISDIR(info.st_mode)) return false;
        dir = std::move(entry);
    }
    return false;
}

int Reopen(const Place& place, int flags) {
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const std::string same_inode = ProcFdPath(place.file.get());
    int fd = ::openat(AT_FDCWD, same_inode.c_str(), flags);
    // A lease (F_SETLEASE, Samba's oplocks, nfsd's delegations): wait for
    // its holder to let go, as any writer does, for at most the kernel's
    // lease-break-time. Through /proc it is the same regular file, so the
    // blocking open cannot wait on a FIFO.
    if (fd < 0 && errno == EWOULDBLOCK) fd = ::openat(AT_FDCWD, same_inode.c_str(), flags & ~O_NONBLOCK);
    if (fd >= 0 || errno != ENOENT) return fd;
    Descriptor by_name(::openat(place.dir.get(), place.name.c_str(), flags | O_NOFOLLOW));
    struct stat info {};
    if (!by_name.valid() || ::fstat(by_name.get(), &info) != 0 || !SameFile(info, place.info)) return -1;
    return by_name.Release();
}

}  // namespace cohensf2::save
