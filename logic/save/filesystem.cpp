#include "logic/save/filesystem.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace cohensf2::save {

FileSystemKind KindOf(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return FileSystemKind::kStorage;
    switch (static_cast<unsigned long>(info.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
        case BINFMTFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case NSFS_MAGIC:
        case HUGETLBFS_MAGIC:
        case 0x62656570UL:  // configfs
        case 0x65735543UL:  // fusectl
        case 0x19800202UL:  // mqueue
            return FileSystemKind::kPseudo;
        case MSDOS_SUPER_MAGIC:
        case 0x2011BAB0UL:  // exfat
            return FileSystemKind::kNoOwners;
        default:
            return FileSystemKind::kStorage;
    }
}

int InodeFlags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

bool FolderRefusesNames(int dir, int readable) {
    struct statx info {};
    constexpr std::uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if (::statx(dir, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
        (info.stx_attributes_mask & kFixed) == kFixed) {
        return (info.stx_attributes & kFixed) != 0;
    }
    return readable >= 0 && (InodeFlags(readable) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool IsSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool StickyFolderForbids(const struct stat& folder, uid_t entry_owner) {
    return IsSharedFolder(folder) && entry_owner != ::geteuid() && entry_owner != folder.st_uid;
}

bool IsMountPoint(int dir, const std::string& name, const struct stat& folder, const struct stat& file) {
    if (file.st_dev != folder.st_dev) return true;
    struct statx info {};
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return true;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool SyncFolder(int readable, int open_error) {
    if (readable < 0) return open_error == EACCES;
    return ::fsync(readable) == 0 || errno == EINVAL;
}

}  // namespace cohensf2::save
