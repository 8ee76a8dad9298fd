#include "logic/table_file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <thread>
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

// Why a save goes as it does. A rename swaps in a whole file at once: a
// reader or a crash sees the old bytes or the new, never a mix. So that
// is the route wherever the new file can be all the old one was (its only
// link, not a mount point, in a folder that takes names, with its owner,
// group, mode, attributes and inode flags). Elsewhere only writing the
// file itself keeps what it is: its old bytes go first to a synced backup
// under a name that was free, so that a kill mid-write leaves them whole,
// and the saves of one file take turns, so that their bytes never mix. No
// name that was there is ever removed or replaced but the target; the
// route table in tests/logic/save_seam_test.cpp shows every case.

using namespace save;

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

// The turn of an in-place rewrite: an OFD write lock on the file's last
// possible byte, past any content, so that the file itself stays unlocked.
// Only a descriptor open for writing can hold a write lock: every save
// that may write the file can take the turn, whichever user, and no reader
// can. It goes with the descriptor, so a kill never leaves it taken. A
// reader's read lock that reaches that byte (an open-ended one) is not
// waited for, nor a writer's held past `wait`: the save then goes on
// without its turn.
void TakeTurn(int fd, std::chrono::milliseconds wait) {
    struct flock turn {};
    turn.l_type = F_WRLCK;
    turn.l_whence = SEEK_SET;
    turn.l_start = std::numeric_limits<off_t>::max();
    turn.l_len = 1;
    for (const auto deadline = std::chrono::steady_clock::now() + wait;;) {
        if (::fcntl(fd, F_OFD_SETLK, &turn) == 0 || (errno != EAGAIN && errno != EACCES)) return;
        struct flock holder = turn;
        if (::fcntl(fd, F_OFD_GETLK, &holder) != 0 || holder.l_type == F_RDLCK) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RewriteInPlace(const Place& place, bool backup_beside, const std::string& path, std::string_view bytes,
                    std::chrono::milliseconds turn_wait) {
    Descriptor fd(Reopen(place, O_RDWR));
    if (!fd.valid()) ThrowCannotCreate(path);
    // Copied, written, shortened and synced in this save's turn only.
    TakeTurn(fd.get(), turn_wait);
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0) ThrowCannotCreate(path);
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

void SaveByRoute(const Place& place, const std::string& path, std::string_view bytes,
                 std::chrono::milliseconds turn_wait) {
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
    RewriteInPlace(place, folder_takes_names, path, bytes, turn_wait);
}

}  // namespace

void SaveTableFile(const std::string& path, std::string_view bytes, std::chrono::milliseconds turn_wait) {
    Place place;
    if (path.empty() || path.find('\0') != std::string::npos || !Resolve(path, place) ||
        place.name.size() > kNameMax) {
        ThrowCannotCreate(path);
    }
    place.readable = ::openat(place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SaveByRoute(place, path, bytes, turn_wait);
}

}  // namespace cohensf2
