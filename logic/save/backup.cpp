#include "logic/save/backup.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "logic/save/filesystem.h"
#include "logic/save/leftovers.h"

namespace cohensf2::save {

namespace {

constexpr std::string_view kBackupSuffix = ".cohensf2-backup";

// A private folder for backups: `below` (one or more levels) under
// `base`, which must exist already.
struct PrivateFolder {
    std::string base;
    std::string below;  // for a fresh folder, a mkdtemp() pattern
    bool base_must_be_ours = false;
    bool fresh = false;
    std::string Path() const { return base + "/" + below; }
};

// Opens a private folder, creating the levels of it that are missing, all
// 0700, below its base; never the base itself (a HOME of /nonexistent
// stays so). The folder must be ours and closed to others. `made` gets
// the folders this call created, deepest last.
Descriptor OpenPrivateFolder(const PrivateFolder& folder, std::vector<std::string>& made) {
    made.clear();
    struct stat base {};
    if (folder.base.empty() || folder.base.front() != '/' || ::stat(folder.base.c_str(), &base) != 0 ||
        !S_ISDIR(base.st_mode) || (folder.base_must_be_ours && base.st_uid != ::geteuid())) {
        return Descriptor();
    }
    std::string path = folder.Path();
    if (folder.fresh) {
        if (::mkdtemp(path.data()) == nullptr) return Descriptor();
        made.push_back(path);
    } else {
        for (std::size_t slash = folder.below.find('/');; slash = folder.below.find('/', slash + 1)) {
            const std::string level = folder.base + "/" + folder.below.substr(0, slash);
            if (::mkdir(level.c_str(), 0700) == 0) made.push_back(level);
            if (slash == std::string::npos) break;
        }
    }
    Descriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        return Descriptor();
    }
    return dir;
}

// Removes the folders a save created, deepest first, where they are empty
// again.
void RemoveMadeFolders(std::vector<std::string>& made) {
    for (auto level = made.rbegin(); level != made.rend(); ++level) {
        if (::rmdir(level->c_str()) != 0 && errno != ENOENT) break;
    }
    made.clear();
}

std::vector<PrivateFolder> PrivateFolderCandidates() {
    std::vector<PrivateFolder> folders;
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr && value[0] == '/' ? value : "");
    };
    if (const std::string state = env("XDG_STATE_HOME"); !state.empty()) folders.push_back({state, "cohensf2"});
    if (const std::string home = env("HOME"); !home.empty()) folders.push_back({home, ".local/state/cohensf2", true});
    std::string temp = env("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    const std::string ours = "cohensf2-" + std::to_string(::geteuid());
    folders.push_back({temp, ours});
    // Where someone else took that name: a fresh folder of our own, which
    // goes with the backup (a backup a kill leaves there stays for the
    // user).
    folders.push_back({temp, ours + "-XXXXXX", false, true});
    return folders;
}

// ".<name>.cohensf2-backup", or empty where that name would be too long.
std::string BesideBackupName(const std::string& name) {
    std::string beside = "." + name + std::string(kBackupSuffix);
    return beside.size() <= kNameMax ? beside : std::string();
}

// "<dev>-<inode>" of a file, in hexadecimal.
std::string FileKey(const struct stat& file) {
    std::array<char, 48> key{};
    std::snprintf(key.data(), key.size(), "%" PRIxMAX "-%" PRIxMAX, static_cast<uintmax_t>(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    return key.data();
}

std::string PrivateBackupName(const std::string& name, const struct stat& file) {
    std::string tail(".");
    tail.append(FileKey(file)).append(kBackupSuffix);
    return name.substr(0, kNameMax - tail.size()).append(tail);
}

// The two fields a backup's mark adds: its name and the file it keeps.
std::string BackupMark(const std::string& backup_name, const struct stat& file) {
    std::string mark = backup_name;
    mark.push_back('\0');
    return mark.append(FileKey(file));
}

// Removes `backup` from `folder` if it is provably a leftover backup of
// `file`.
bool RemoveLeftoverBackup(int folder, const std::string& backup, const struct stat& file) {
    const std::string key = FileKey(file);
    return RemoveLeftover(folder, backup, {backup, key});
}

// Renames `from` to `to` in `dir` unless `to` exists (errno EEXIST then).
// Where the filesystem cannot do that at once, `to` is looked up first.
bool RenameNoReplace(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    struct stat there {};
    if (::fstatat(dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

}  // namespace

void TidyBackups(int dir, const std::string& name, const struct stat& file) {
    if (const std::string beside = BesideBackupName(name); !beside.empty()) {
        RemoveLeftoverBackup(dir, beside, file);
        TidyTemporaries(dir, beside, FileKey(file));
    }
    const std::string kept_as = PrivateBackupName(name, file);
    for (const PrivateFolder& folder : PrivateFolderCandidates()) {
        if (folder.fresh) continue;
        const Descriptor fd(::open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) continue;
        bool removed = RemoveLeftoverBackup(fd.get(), kept_as, file);
        removed = TidyTemporaries(fd.get(), kept_as, FileKey(file)) || removed;
        // The folder goes too once nothing else is in it.
        if (removed) (void)::rmdir(folder.Path().c_str());
    }
}

bool Backup::Make(const Place& place, bool use_folder, int fd, const struct stat& file) {
    const std::string beside = BesideBackupName(place.name);
    if (use_folder && !beside.empty() &&
        MakeIn(Descriptor(::dup(place.dir.get())), place.readable.get(), place.readable_error, beside, fd, file)) {
        return true;
    }
    for (const PrivateFolder& folder : PrivateFolderCandidates()) {
        Descriptor private_folder = OpenPrivateFolder(folder, made_);
        const int readable = private_folder.get();
        if (MakeIn(std::move(private_folder), readable, 0, PrivateBackupName(place.name, file), fd, file)) {
            private_path_ = folder.fresh ? made_.back() : folder.Path();
            return true;
        }
        RemoveMadeFolders(made_);
    }
    return false;
}

bool Backup::PutBack(int fd) const {
    off_t copied = 0;
    return CopyContent(content_.get(), fd, copied) && ::ftruncate(fd, size_) == 0 && ::fsync(fd) == 0;
}

void Backup::Remove() {
    if (folder_.valid()) ::unlinkat(folder_.get(), name_.c_str(), 0);
    folder_ = -1;
    if (!private_path_.empty()) (void)::rmdir(private_path_.c_str());
    RemoveMadeFolders(made_);
}

bool Backup::MakeIn(Descriptor folder, int readable, int readable_error, const std::string& backup_name, int fd,
                    const struct stat& file) {
    if (!folder.valid()) return false;
    std::string temp_name, claim;
    const NameGuard guard(folder.get(), temp_name, claim);
    const std::string mark = BackupMark(backup_name, file);
    Descriptor copy(CreateTemporary(folder.get(), 0600, backup_name, temp_name, claim, mark));
    if (!copy.valid()) return false;
    // The old bytes stay the file owner's, no more open than the file:
    // given to its owner and group where we may (root, a saver of the
    // file's own), else kept to ourselves; no set-id or execute bits.
    if (::fchown(copy.get(), file.st_uid, file.st_gid) == 0) (void)::fchmod(copy.get(), file.st_mode & 0666);
    if (!CopyContent(fd, copy.get(), size_) || ::fsync(copy.get()) != 0) return false;
    if (temp_name.empty() && !LinkTemporary(copy.get(), folder.get(), backup_name, temp_name, mark)) return false;
    if (!RenameNoReplace(folder.get(), temp_name, backup_name) &&
        (errno != EEXIST || !RemoveLeftoverBackup(folder.get(), backup_name, file) ||
         !RenameNoReplace(folder.get(), temp_name, backup_name))) {
        return false;
    }
    temp_name.clear();
    if (!SyncFolder(readable, readable_error)) {
        ::unlinkat(folder.get(), backup_name.c_str(), 0);
        return false;
    }
    folder_ = std::move(folder);
    name_ = backup_name;
    content_ = std::move(copy);
    return true;
}

}  // namespace cohensf2::save
