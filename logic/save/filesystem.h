// What a filesystem and a folder allow a save: their kinds, inode flags,
// the rules of shared folders, mount points, syncs; and giving a new file
// the old one's owner, mode and attributes.
#pragma once

#include <linux/fs.h>
#include <string>
#include <sys/stat.h>

namespace cohensf2::save {

enum class FileSystemKind { kStorage, kNoOwners, kPseudo };

// Filesystems whose files are views of the kernel or of devices, not
// stored bytes; and filesystems that store no owners or modes.
FileSystemKind KindOf(int fd);

// chattr flags that a new file does not inherit and that change how the
// file is kept; a file with any of them is rewritten in place.
constexpr int kKeptInodeFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_DAX_FL |
                                FS_PROJINHERIT_FL;

// The file's chattr flags; 0 where it has none or cannot tell.
int InodeFlags(int fd);

// Whether a folder is append-only or immutable: its names then stay as
// they are. Read through any descriptor `dir`, O_PATH included, so that a
// folder we may write but not list (chmod 733) is known too; else through
// FS_IOC_GETFLAGS on `readable`, the folder open for reading (or -1).
bool FolderRefusesNames(int dir, int readable);

// The kernel's rules for entries of sticky folders at their strictest
// level, applied even where they are switched off: a symbolic link is
// followed (fs.protected_symlinks=1) and a regular file is replaced or
// written (fs.protected_regular=2) only where it belongs to `us` or to the
// folder's owner, or where the folder is not sticky, or not writable by
// others (links: world; files: world or group).
//   folder 1777 root, link of uid 1000, us 1001    -> forbidden
//   folder 1777 uid 1000, file of uid 1000, us 0  -> allowed (the folder's owner)
//   folder 1770 root, file of uid 1000, us 1001    -> forbidden (files only)
enum class Entry { kLink, kFile };
bool StickyFolderForbids(const struct stat& folder, Entry entry, uid_t entry_owner, uid_t us);

// Whether the entry `name` of `dir` is a mount point (a bind-mounted
// file, say), which a rename cannot replace.
bool IsMountPoint(int dir, const std::string& name, const struct stat& folder, const struct stat& file);

// Makes a folder's names durable: fsync of the folder opened for reading
// (`readable`; EINVAL, a folder that cannot be synced, is no failure), or
// where it could not be opened (a folder we may write but not list),
// syncfs() through `fd`, any file open on the same filesystem.
bool SyncFolder(int readable, int fd);

// Makes `to` carry exactly the extended attributes of `from`, access
// lists (system.posix_acl_*) included; also drops what `to` inherited
// from a default access list of the folder.
bool CopyAttributes(int from, int to);

// Gives the new file `fd` the owner, group and mode of `old`, all before
// any name can show it: chown clears set-id bits, so mode follows it.
// A filesystem that cannot store owners or modes has none to keep.
bool GiveIdentity(int fd, const struct stat& old, FileSystemKind kind);

}  // namespace cohensf2::save
