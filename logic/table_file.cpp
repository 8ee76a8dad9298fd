#include "logic/table_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "logic/exceptions.h"
#include "logic/save/backup.h"
#include "logic/save/descriptor.h"
#include "logic/save/filesystem.h"
#include "logic/save/naming.h"
#include "logic/save/place.h"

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

// How a save goes. The path is resolved one name at a time, following a
// link only where the kernel's strictest sticky-folder rules would. Where
// no file has the name, a new file is written nameless (O_TMPFILE; else
// under a fresh ".<name>.cohensf2-XXXXXX" made with O_EXCL), synced, and
// given the name, never over a file that took it meanwhile where the
// filesystem can refuse that. Where a regular file is
// there, it is replaced by rename when the replacement can be all the old
// file was: one link (or a sticky, world-writable folder, where a second
// link may have been planted and the name is what we save), not a mount
// point, a folder that takes new names, and a new file that takes the
// old one's owner, group, mode, extended attributes and inode flags. The
// new file is written nameless, synced, given a fresh temporary name, and
// renamed over the file; the folder is then synced. Otherwise the file is
// rewritten in place, keeping its inode: first its bytes go to a backup
// made by this save under a name that was free (beside the file, or in
// the saver's private folder where the folder takes no new names), synced
// with its name; then the file is written, shortened and synced, and the
// backup removed. If the rewrite fails, the old bytes are put back and the
// backup removed; if that fails too, the backup stays. No name that was
// there when the save began is ever removed or replaced, except the
// target; a name the save made is removed only while it is still that
// file. No lock a reader can take holds a save up: two in-place saves of
// one file take turns through their backups' locks, which only a save can
// hold (see Backup::Make); rename saves need none, each swapping in a
// whole file.

using namespace save;

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

void RewriteInPlace(const Place& place, bool backup_beside, const std::string& path, std::string_view bytes) {
    Descriptor fd(Reopen(place, O_RDWR));
    struct stat now {};
    if (!fd.valid() || ::fstat(fd.get(), &now) != 0) ThrowCannotCreate(path);
    Backup backup;
    if (!backup.Make(place, backup_beside, fd.get(), now)) ThrowCannotCreate(path);
    // Shortening only where needed: some filesystems (FUSE vfat) refuse it.
    const auto size = static_cast<off_t>(bytes.size());
    if (WriteAllAt(fd.get(), bytes, 0) && (size >= backup.size() || ::ftruncate(fd.get(), size) == 0) &&
        ::fsync(fd.get()) == 0) {
        // The bytes are synced: a failing close() has nothing left to lose.
        backup.Remove();
        return;
    }
    if (backup.PutBack(fd.get())) backup.Remove();
    ThrowFailedToSave();
}

// Returns false, having changed nothing, where the new file cannot be all
// the old one was; the caller then rewrites the file in place.
bool TryReplaceByRename(const Place& place, FileSystemKind kind, std::string_view bytes) {
    // The old file stays open until the rename: some FUSE filesystems
    // (fusefat) cannot rename over an existing file, and work only because
    // libfuse first moves an open one aside.
    Descriptor old_fd(Reopen(place, O_RDONLY));
    if (!old_fd.valid()) return false;
    const int dir = place.dir.get();
    std::string temporary;
    Descriptor fd(CreateNew(dir, 0600, place.name, temporary));
    MadeName made(dir, fd.get(), temporary);
    if (!fd.valid() || !GiveIdentity(fd.get(), place.info, kind) || !CopyAttributes(old_fd.get(), fd.get()) ||
        (InodeFlags(old_fd.get()) & kKeptInodeFlags) != (InodeFlags(fd.get()) & kKeptInodeFlags)) {
        return false;
    }
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    if (temporary.empty()) {
        if (!NameTemporary(fd.get(), dir, place.name, temporary)) {
            // A folder that takes no new names (append-only, say) still
            // lets the file be written in place.
            if (errno == EPERM || errno == EACCES) return false;
            ThrowFailedToSave();
        }
        made.Set(temporary);
    }
    if (::renameat(dir, temporary.c_str(), dir, place.name.c_str()) != 0) {
        if (errno == EPERM || errno == EACCES) return false;
        ThrowFailedToSave();
    }
    made.Release();
    // A failed sync after the rename is still a failed save.
    if (!SyncFolder(place.readable.get(), fd.get())) ThrowFailedToSave();
    return true;
}

void SaveNewFile(const Place& place, const std::string& path, std::string_view bytes) {
    const int dir = place.dir.get();
    // Mode 0666 lets the kernel apply the umask or the folder's default
    // access list, as for any new file.
    std::string temporary;
    Descriptor fd(CreateNew(dir, 0666, place.name, temporary));
    if (!fd.valid()) ThrowCannotCreate(path);
    MadeName made(dir, fd.get(), temporary);
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    // The name is the target, ours to replace where the filesystem cannot
    // refuse a file that appeared meanwhile.
    const char* from = temporary.c_str();
    const char* to = place.name.c_str();
    if (temporary.empty() ? !NameNoReplace(fd.get(), dir, {}, place.name)
                          : ::renameat2(dir, from, dir, to, RENAME_NOREPLACE) != 0 &&
                                (errno != EINVAL || ::renameat(dir, from, dir, to) != 0)) {
        ThrowFailedToSave();
    }
    made.Set(place.name);
    if (!SyncFolder(place.readable.get(), fd.get())) ThrowFailedToSave();
    made.Release();
}

void SaveByRoute(const Place& place, const std::string& path, std::string_view bytes) {
    const int dir = place.dir.get();
    if (!place.file.valid()) {
        if (KindOf(dir) == FileSystemKind::kPseudo) ThrowCannotCreate(path);
        SaveNewFile(place, path, bytes);
        return;
    }
    // Root could write a file without write bits; honour the bits anyway.
    const struct stat& file = place.info;
    const FileSystemKind kind = KindOf(place.file.get());
    if (!S_ISREG(file.st_mode) || (file.st_mode & 0222) == 0 || kind == FileSystemKind::kPseudo ||
        StickyFolderForbids(place.folder, Entry::kFile, file.st_uid, ::geteuid()) ||
        ::faccessat(dir, place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowCannotCreate(path);
    }
    const bool folder_takes_names = !FolderRefusesNames(dir, place.readable.get());
    // In a sticky, world-writable folder a second link may have been planted.
    const bool planted = (place.folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && file.st_nlink > 1;
    if ((file.st_nlink == 1 || planted) && folder_takes_names &&
        !IsMountPoint(dir, place.name, place.folder, file) && TryReplaceByRename(place, kind, bytes)) {
        return;
    }
    if (planted) ThrowCannotCreate(path);
    RewriteInPlace(place, folder_takes_names, path, bytes);
}

}  // namespace

void SaveTableFile(const std::string& path, std::string_view bytes) {
    Place place;
    if (path.empty() || path.find('\0') != std::string::npos || !Resolve(path, place) ||
        place.name.size() > kNameMax) {
        ThrowCannotCreate(path);
    }
    place.readable = ::openat(place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SaveByRoute(place, path, bytes);
}

}  // namespace cohensf2
