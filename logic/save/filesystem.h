// What a filesystem and a folder allow a save: their kinds, inode flags,
// the rules of shared folders, mount points, syncs.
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

// The file's chattr flags (FS_IOC_GETFLAGS); 0 where it has none or
// cannot tell.
int InodeFlags(int fd);

// Whether a folder is append-only or immutable: its names then stay as
// they are. Read through any descriptor `dir`, O_PATH included, so that a
// folder we may write but not list (chmod 733) is known too; else through
// FS_IOC_GETFLAGS on `readable`, the folder open for reading (or -1).
bool FolderRefusesNames(int dir, int readable);

// The kernel's rules for sticky, world-writable folders such as /tmp
// (fs.protected_symlinks, fs.protected_regular), applied even where they
// are switched off: there, only entries of our own or of the folder's
// owner are followed or replaced.
bool IsSharedFolder(const struct stat& folder);

bool StickyFolderForbids(const struct stat& folder, uid_t entry_owner);

// Whether the entry `name` of `dir` is a mount point (a bind-mounted
// file, say), which a rename cannot replace.
bool IsMountPoint(int dir, const std::string& name, const struct stat& folder, const struct stat& file);

// Syncs a folder opened for reading (`readable`, or -1 with the reason the
// opening failed). A folder we may enter and write but not list cannot be
// synced, which is no failure.
bool SyncFolder(int readable, int open_error);

}  // namespace cohensf2::save
