#include "logic/save/backup.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "logic/save/filesystem.h"
#include "logic/save/naming.h"

namespace cohensf2::save {

namespace {

constexpr std::string_view kBackupSuffix = ".cohensf2-backup";
// Each name of the series still there is a killed save's backup nobody has
// looked at yet; a hundred of them means something keeps killing saves, and
// the save stops there rather than filling the folder.
constexpr int kSeriesLength = 100;

// The `n`th name of a backup series: "<prefix><name><key>.cohensf2-backup",
// then the same with "-1", "-2", ...; `name` is cut to fit.
std::string SeriesName(std::string_view prefix, const std::string& name, const std::string& key, int n) {
    std::string suffix = key + std::string(kBackupSuffix);
    if (n > 0) suffix.append("-").append(std::to_string(n));
    return DerivedName(prefix, name, suffix);
}

// The saver's own folder for backups that cannot sit beside their file:
// $XDG_STATE_HOME/cohensf2, else $HOME/.local/state/cohensf2, only where
// that base is a folder of the saver's own (root with another user's HOME,
// as sudo -E leaves it, makes nothing there). Missing levels are made 0700
// and synced in their parents before any backup is named in them; they
// stay, the standard state folders they are, so that no save ever sees
// one go from under it. The folder must be ours and closed to others.
Descriptor OpenPrivateFolder() {
    const auto absolute = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr && value[0] == '/' ? value : "");
    };
    std::string base = absolute("XDG_STATE_HOME");
    std::vector<std::string> levels{"cohensf2"};
    if (base.empty()) {
        base = absolute("HOME");
        levels = {".local", "state", "cohensf2"};
    }
    // The base as opened, not as named a moment before.
    Descriptor dir(base.empty() ? -1 : ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::geteuid()) return Descriptor();
    for (const std::string& level : levels) {
        if (::mkdirat(dir.get(), level.c_str(), 0700) == 0 && ::fsync(dir.get()) != 0) return Descriptor();
        // A linked ~/.local (a dotfile manager's) is followed; the folder itself is not.
        const int nofollow = &level == &levels.back() ? O_NOFOLLOW : 0;
        dir = ::openat(dir.get(), level.c_str(), O_RDONLY | O_DIRECTORY | nofollow | O_CLOEXEC);
    }
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return Descriptor();
    }
    return dir;
}

}  // namespace

bool Backup::Make(const Place& place, bool beside, int fd, const struct stat& file) {
    if (beside && MakeIn(place.dir.get(), place.readable.get(), ".", place.name, {}, fd, file)) return true;
    const Descriptor folder = OpenPrivateFolder();
    std::array<char, 48> key{};
    std::snprintf(key.data(), key.size(), ".%" PRIxMAX "-%" PRIxMAX, static_cast<uintmax_t>(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    return folder.valid() && MakeIn(folder.get(), folder.get(), "", place.name, key.data(), fd, file);
}

bool Backup::MakeIn(int folder, int readable, std::string_view prefix, const std::string& name,
                    const std::string& key, int fd, const struct stat& file) {
    std::string temporary;
    content_ = CreateNew(folder, 0600, name, temporary);
    MadeName made(folder, content_.get(), temporary);
    // No access list, inherited from the folder's default one or copied:
    // it would outlive a restore (mv) and a chmod. No one the file shuts out
    // may read it: the file's owner and group with its owner's read and
    // write bits where we may give them, else ours with 0600, as it was made.
    if (!content_.valid() ||
        (::fremovexattr(content_.get(), "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)) {
        return false;
    }
    if (::fchown(content_.get(), file.st_uid, file.st_gid) == 0) (void)::fchmod(content_.get(), file.st_mode & 0600);
    if (!CopyContent(fd, content_.get(), size_) || ::fsync(content_.get()) != 0) return false;
    for (int n = 0;; ++n) {
        name_ = SeriesName(prefix, name, key, n);
        if (NameNoReplace(content_.get(), folder, temporary, name_)) break;
        if (errno != EEXIST || n + 1 == kSeriesLength) return false;
    }
    made.Set(name_);
    if (!SyncFolder(readable, content_.get())) return false;
    made.Release();
    folder_ = Descriptor(::dup(folder));
    return true;
}

bool Backup::PutBack(int fd) const {
    off_t copied = 0;
    return CopyContent(content_.get(), fd, copied) && ::ftruncate(fd, size_) == 0 && ::fsync(fd) == 0;
}

void Backup::Remove() {
    if (folder_.valid()) RemoveIfStill(folder_.get(), name_, content_.get());
    folder_ = -1;
    content_ = -1;
}

}  // namespace cohensf2::save
