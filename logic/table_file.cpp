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
#include "logic/save/identity.h"
#include "logic/save/leftovers.h"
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

// The one decision of a save, and its three routes, from the parts in
// logic/save/.
using save::Backup;
using save::CopyAttributes;
using save::CreateTemporary;
using save::Descriptor;
using save::FileSystemKind;
using save::FolderRefusesNames;
using save::GiveIdentity;
using save::InodeFlags;
using save::IsMountPoint;
using save::IsSharedFolder;
using save::KindOf;
using save::kKeptInodeFlags;
using save::kNameMax;
using save::LinkNameless;
using save::LinkTemporary;
using save::LockFile;
using save::NameGuard;
using save::Place;
using save::Reopen;
using save::Resolve;
using save::SameFile;
using save::StickyFolderForbids;
using save::SyncFolder;
using save::TidyBackups;
using save::TidyTemporaries;
using save::Unmark;
using save::WriteAllAt;

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

// Writes the file in place: it keeps its inode, owner, group, mode, access
// lists, attributes and links. The old bytes sit in a named backup from
// before the first write until the new ones are synced.
void RewriteInPlace(const Place& place, bool backup_beside, const std::string& path, std::string_view bytes) {
    Descriptor fd(Reopen(place, O_RDWR));
    if (!fd.valid() || !LockFile(fd.get())) ThrowCannotCreate(path);
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0) ThrowCannotCreate(path);
    Backup backup;
    if (!backup.Make(place, backup_beside, fd.get(), now)) ThrowCannotCreate(path);
    // Shortening only where needed: some filesystems (FUSE vfat) refuse it.
    const auto size = static_cast<off_t>(bytes.size());
    if (WriteAllAt(fd.get(), bytes, 0) && (size >= now.st_size || ::ftruncate(fd.get(), size) == 0) &&
        ::fsync(fd.get()) == 0) {
        backup.Remove();
        if (!fd.Close()) ThrowFailedToSave();
        TidyBackups(place.dir.get(), place.name, now);
        return;
    }
    if (backup.PutBack(fd.get())) backup.Remove();
    ThrowFailedToSave();
}

// Why a file cannot be replaced by rename, before anything is made.
bool RenameCanKeepAll(const Place& place, bool folder_takes_names) {
    return folder_takes_names && !IsMountPoint(place.dir.get(), place.name, place.folder, place.info);
}

// Replaces the regular file by a new one renamed over it, if the new file
// can be all that the old one was. Returns false, having changed nothing,
// where it cannot; the caller then rewrites the file in place.
bool TryReplaceByRename(const Place& place, FileSystemKind kind, std::string_view bytes) {
    // No lock: the rename swaps whole files, and readers keep the one they
    // opened. The old file stays open until the rename: some FUSE
    // filesystems (fusefat) cannot rename over an existing file, and work
    // only because libfuse first moves an open one aside.
    Descriptor old_fd(Reopen(place, O_RDONLY));
    if (!old_fd.valid()) return false;
    const int dir = place.dir.get();
    const struct stat& old = place.info;

    std::string temp_name, claim;
    NameGuard guard(dir, temp_name, claim);
    Descriptor fd(CreateTemporary(dir, 0600, place.name, temp_name, claim));
    if (!fd.valid() || !GiveIdentity(fd.get(), old, kind) || !CopyAttributes(old_fd.get(), fd.get()) ||
        (InodeFlags(old_fd.get()) & kKeptInodeFlags) != (InodeFlags(fd.get()) & kKeptInodeFlags)) {
        return false;
    }
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    if (temp_name.empty() && !LinkTemporary(fd.get(), dir, place.name, temp_name)) {
        // A folder that takes no new names (append-only, say) still lets
        // the file be written in place.
        if (errno == EPERM || errno == EACCES) return false;
        ThrowFailedToSave();
    }
    if (::renameat(dir, temp_name.c_str(), dir, place.name.c_str()) != 0) {
        if (errno == EPERM || errno == EACCES) return false;
        ThrowFailedToSave();
    }
    guard.Release();
    Unmark(fd.get());
    // A failed sync after the rename is still a failed save.
    if (!fd.Close() || !SyncFolder(place.readable.get(), place.readable_error)) ThrowFailedToSave();
    TidyBackups(dir, place.name, old);
    return true;
}

// A new file: written while it has no name, then linked under its name.
// If the save fails after that, the name is removed again.
void SaveNewFile(const Place& place, const std::string& path, std::string_view bytes) {
    const int dir = place.dir.get();
    // Mode 0666 lets the kernel apply the umask or the folder's default
    // access list, as for any new file.
    std::string temp_name, claim;
    NameGuard guard(dir, temp_name, claim);
    Descriptor fd(CreateTemporary(dir, 0666, place.name, temp_name, claim));
    if (!fd.valid()) ThrowCannotCreate(path);
    if (!WriteAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0) ThrowFailedToSave();
    if (temp_name.empty()) {
        if (!LinkNameless(fd.get(), dir, place.name)) ThrowCannotCreate(path);
    } else {
        // Someone else's file appearing meanwhile is not ours to replace.
        if (::renameat2(dir, temp_name.c_str(), dir, place.name.c_str(), RENAME_NOREPLACE) != 0 &&
            (errno != EINVAL || ::renameat(dir, temp_name.c_str(), dir, place.name.c_str()) != 0)) {
            ThrowCannotCreate(path);
        }
        temp_name.clear();
        Unmark(fd.get());
    }
    struct stat made {};
    (void)::fstat(fd.get(), &made);
    if (!fd.Close() || !SyncFolder(place.readable.get(), place.readable_error)) {
        struct stat named {};
        if (::fstatat(dir, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, made)) {
            ::unlinkat(dir, place.name.c_str(), 0);
        }
        ThrowFailedToSave();
    }
}

// Saves by the route the file calls for: a new file, a replacement by
// rename, or a rewrite in place.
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
        StickyFolderForbids(place.folder, file.st_uid) ||
        ::faccessat(dir, place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowCannotCreate(path);
    }
    const bool folder_takes_names = !FolderRefusesNames(place.dir.get(), place.readable.get());
    const bool planted = IsSharedFolder(place.folder) && file.st_nlink > 1;
    if ((file.st_nlink == 1 || planted) && RenameCanKeepAll(place, folder_takes_names) &&
        TryReplaceByRename(place, kind, bytes)) {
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
    place.readable_error = place.readable.valid() ? 0 : errno;
    SaveByRoute(place, path, bytes);
    TidyTemporaries(place.dir.get(), place.name);
}

}  // namespace cohensf2
