#include "logic/save/naming.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "logic/save/descriptor.h"

namespace cohensf2::save {

namespace {

constexpr std::string_view kTemporaryMark = ".cohensf2-";
// Six of 62 letters give 62^6 (about 5.7e10) names: even with a million
// taken, 100 draws all hit a taken one with a chance of (1e6/5.7e10)^100,
// nil. So the limit is only ever reached where every name is refused.
constexpr int kNameAttempts = 100;

std::string FreshTemporaryName(const std::string& target) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string letters(6, 'X');
    for (char& c : letters) c = kAlphabet[pick(entropy)];
    return DerivedName(".", target, std::string(kTemporaryMark) + letters);
}

}  // namespace

std::string DerivedName(std::string_view prefix, std::string_view name, std::string_view suffix) {
    std::size_t keep = name.size();
    if (keep > kNameMax - prefix.size() - suffix.size()) {
        // Cut before the character the first dropped byte belongs to.
        keep = kNameMax - prefix.size() - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    std::string derived(prefix);
    return derived.append(name.substr(0, keep)).append(suffix);
}

namespace {

// Tries fresh temporary names for `target` until `take` takes one.
template <class Take>
bool TakeFreshName(const std::string& target, std::string& name, Take take) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = FreshTemporaryName(target);
        if (take(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

int CreateNew(int dir, mode_t mode, const std::string& target, std::string& name) {
    name.clear();
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    TakeFreshName(target, name, [&](const std::string& fresh) {
        fd = ::openat(dir, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        return fd >= 0;
    });
    return fd;
}

bool NameTemporary(int fd, int dir, const std::string& target, std::string& name) {
    return TakeFreshName(target, name, [&](const std::string& fresh) { return NameNoReplace(fd, dir, {}, fresh); });
}

bool NameNoReplace(int fd, int dir, const std::string& from, const std::string& to) {
    if (from.empty()) {
        // Through /proc, as any user may; without /proc only with
        // CAP_DAC_READ_SEARCH.
        if (::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        return errno == ENOENT && ::linkat(fd, "", dir, to.c_str(), AT_EMPTY_PATH) == 0;
    }
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A filesystem without RENAME_NOREPLACE: a link never replaces either.
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
    RemoveIfStill(dir, from, fd);
    return true;
}

void RemoveIfStill(int dir, const std::string& name, int fd) {
    struct stat named {}, made {};
    if (!name.empty() && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &made) == 0 &&
        SameFile(named, made)) {
        ::unlinkat(dir, name.c_str(), 0);
    }
}

}  // namespace cohensf2::save
