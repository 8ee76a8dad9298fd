#include "logic/save/backup.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "logic/save/filesystem.h"
#include "logic/save/naming.h"

namespace cohensf2::save {

namespace {

constexpr std::string_view kBackupSuffix = ".cohensf2-backup";
// Each name of the series still there is a killed save's backup nobody has
// looked at yet; a hundred of them means something keeps killing saves, and
// the save stops there rather than filling the folder.
constexpr int kSeriesLength = 100;
// How long a save waits for an earlier save of the same file: a table's
// save takes about a millisecond, a sync on a busy disk up to seconds; five
// seconds covers both and is still short for someone who has pressed Save.
constexpr auto kWait = std::chrono::seconds(5);

// The `n`th name of a backup series: "<prefix><name><key>.cohensf2-backup",
// then the same with "-1", "-2", ...; `name` is cut to fit.
std::string SeriesName(std::string_view prefix, const std::string& name, const std::string& key, int n) {
    std::string suffix = key + std::string(kBackupSuffix);
    if (n > 0) suffix.append("-").append(std::to_string(n));
    return DerivedName(prefix, name, suffix);
}

// The saver's own folder for backups that cannot sit beside their file:
// $XDG_STATE_HOME/cohensf2, else $HOME/.local/state/cohensf2. Its missing
// levels are made 0700 below a base that exists, never the base itself;
// `made` gets those, deepest last. It must be ours and closed to others.
Descriptor OpenPrivateFolder(std::vector<std::string>& made) {
    const auto absolute = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr && value[0] == '/' ? value : "");
    };
    std::string base = absolute("XDG_STATE_HOME");
    std::vector<std::string> levels{"cohensf2"};
    if (base.empty()) {
        base = absolute("HOME");
        levels = {".local", ".local/state", ".local/state/cohensf2"};
    }
    struct stat info {};
    if (base.empty() || ::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Descriptor();
    for (const std::string& level : levels) {
        const std::string path = base + "/" + level;
        if (::mkdir(path.c_str(), 0700) == 0) made.push_back(path);
    }
    Descriptor dir(::open((base + "/" + levels.back()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return Descriptor();
    }
    return dir;
}

// Whether the series name `name` in `folder` is the backup of a save
// still running: a file we may open that holds a write lock, which only a
// save can take (a backup is open to its owner alone, so readers of the
// file cannot). Whoever may add names to the folder could fake one; they
// could as well take every name of the series.
bool HeldByASave(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    const Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return fd.valid() && ::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

bool Backup::Make(const Place& place, bool beside, int fd, const struct stat& file) {
    // Another save of the file still at work beside it is no reason to go
    // elsewhere, where it would not be seen.
    const Outcome outcome = beside ? MakeIn(place.dir.get(), place.readable.get(), ".", place.name, {}, fd, file)
                                   : Outcome::kFailed;
    if (outcome != Outcome::kFailed) return outcome == Outcome::kMade;
    const Descriptor folder = OpenPrivateFolder(made_);
    std::array<char, 48> key{};
    std::snprintf(key.data(), key.size(), ".%" PRIxMAX "-%" PRIxMAX, static_cast<uintmax_t>(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    if (folder.valid() && MakeIn(folder.get(), folder.get(), "", place.name, key.data(), fd, file) == Outcome::kMade) {
        return true;
    }
    Remove();
    return false;
}

bool Backup::Fill(int fd) {
    return CopyContent(fd, content_.get(), size_) && ::fsync(content_.get()) == 0;
}

Backup::Outcome Backup::MakeIn(int folder, int readable, std::string_view prefix, const std::string& name,
                               const std::string& key, int fd, const struct stat& file) {
    const auto series = [&](int n) { return SeriesName(prefix, name, key, n); };
    std::string temporary;
    Descriptor copy(CreateNew(folder, 0600, name, temporary));
    MadeName made(folder, copy.get(), temporary);
    // Locked before it has its series name, so that a later save never
    // sees it unlocked.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (!copy.valid() || ::fcntl(copy.get(), F_OFD_SETLK, &lock) != 0) return Outcome::kFailed;
    content_ = std::move(copy);
    // No one the file shuts out may read it: the file's owner and group
    // with its owner's read and write bits where we may give them, else
    // ours with 0600, as it was made.
    if (::fchown(content_.get(), file.st_uid, file.st_gid) == 0) (void)::fchmod(content_.get(), file.st_mode & 0600);
    if (!Fill(fd)) return Outcome::kFailed;
    int n = 0;
    while (!NameNoReplace(content_.get(), folder, temporary, series(n))) {
        if (errno != EEXIST || ++n == kSeriesLength) return Outcome::kFailed;
    }
    name_ = series(n);
    made.Set(name_);
    if (!SyncFolder(readable, content_.get())) return Outcome::kFailed;
    // Waits while a save that named its backup earlier still runs; what
    // was copied meanwhile is stale then.
    bool waited = false;
    for (const auto deadline = std::chrono::steady_clock::now() + kWait;;) {
        int m = 0;
        while (m < n && !HeldByASave(folder, series(m))) ++m;
        if (m == n) break;
        if (std::chrono::steady_clock::now() >= deadline) return Outcome::kBusy;
        waited = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waited && (::ftruncate(content_.get(), 0) != 0 || !Fill(fd))) return Outcome::kFailed;
    made.Release();
    folder_ = Descriptor(::dup(folder));
    return Outcome::kMade;
}

bool Backup::PutBack(int fd) const {
    off_t copied = 0;
    return CopyContent(content_.get(), fd, copied) && ::ftruncate(fd, size_) == 0 && ::fsync(fd) == 0;
}

void Backup::Remove() {
    if (folder_.valid()) RemoveIfStill(folder_.get(), name_, content_.get());
    folder_ = -1;
    content_ = -1;
    for (auto level = made_.rbegin(); level != made_.rend(); ++level) {
        if (::rmdir(level->c_str()) != 0) break;
    }
    made_.clear();
}

}  // namespace cohensf2::save
