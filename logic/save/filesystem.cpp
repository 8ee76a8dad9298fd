/*
 * Asks the kernel what a filesystem, a folder or an entry permits, and carries metadata from one
 * open file to another. The kind that KindOf reports is what GiveIdentity takes to decide which
 * failed chown or chmod may be excused. Queries that fail fall back differently: KindOf assumes
 * plain storage, InodeFlags no flags, IsMountPoint a mount point. The copying functions stop at
 * the first error, which can leave the target partly changed.
 */
#include "logic/save/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdint>
#include <string>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace cohensf2::save {

// Views of the kernel or of devices, not stored bytes: procfs, sysfs,
// debugfs, tracefs, securityfs, selinuxfs, smackfs, cgroup (1, 2), bpf,
// pstore, efivarfs, binfmt_misc, devpts, nsfs, hugetlbfs, configfs,
// fusectl, mqueue.
constexpr unsigned long kPseudoKinds[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC, SECURITYFS_MAGIC, SELINUX_MAGIC, SMACK_MAGIC,
    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC, EFIVARFS_MAGIC, BINFMTFS_MAGIC,
    DEVPTS_SUPER_MAGIC, NSFS_MAGIC, HUGETLBFS_MAGIC, 0x62656570UL, 0x65735543UL, 0x19800202UL};

FileSystemKind KindOf(int fd) {
    struct statfs info {};
    // An unknown kind is treated as storage, so GiveIdentity stays strict about owners and modes
    // there.
    if (::fstatfs(fd, &info) != 0) return FileSystemKind::kStorage;
    const auto kind = static_cast<unsigned long>(info.f_type);
    if (std::ranges::find(kPseudoKinds, kind) != std::end(kPseudoKinds)) return FileSystemKind::kPseudo;
    if (kind == MSDOS_SUPER_MAGIC || kind == 0x2011BAB0UL /* exfat */) return FileSystemKind::kNoOwners;
    return FileSystemKind::kStorage;
}

int InodeFlags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

bool FolderRefusesNames(int dir, int readable) {
    struct statx info {};
    constexpr std::uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    // The attributes mask tells which bits the filesystem reports at all. Unless both are in it, a
    // clear bit may just mean "not known", and the inode flags are asked instead.
    if (::statx(dir, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
        (info.stx_attributes_mask & kFixed) == kFixed) {
        return (info.stx_attributes & kFixed) != 0;
    }
    return readable >= 0 && (InodeFlags(readable) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool StickyFolderForbids(const struct stat& folder, Entry entry, uid_t entry_owner, uid_t us) {
    // With mode 1775 the group bit alone is set, so files are restrained and links are not.
    const mode_t open_to = entry == Entry::kLink ? S_IWOTH : S_IWOTH | S_IWGRP;
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & open_to) != 0 && entry_owner != us &&
           entry_owner != folder.st_uid;
}

bool IsMountPoint(int dir, const std::string& name, const struct stat& folder, const struct stat& file) {
    // A different device number proves a mount. A bind mount from the same filesystem keeps the
    // number, so it takes the statx attribute below to find it.
    if (file.st_dev != folder.st_dev) return true;
    struct statx info {};
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return true;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool SyncFolder(int readable, int fd) {
    if (readable < 0) return ::syncfs(fd) == 0;
    return ::fsync(readable) == 0 || errno == EINVAL;
}

namespace {

// The kernel's own limits (XATTR_LIST_MAX, XATTR_SIZE_MAX) make one call
// enough.
constexpr std::size_t kAttributesMax = 65536;

bool ListAttributes(int fd, std::vector<std::string>& names) {
    std::vector<char> list(kAttributesMax);
    const ssize_t n = ::flistxattr(fd, list.data(), list.size());
    if (n < 0) return errno == ENOTSUP || errno == ENOSYS;
    // The list is names ended by NUL, back to back: for "user.a" and "user.bc" the steps are 7 and
    // 8 bytes, which ends exactly at n = 15.
    for (const char* name = list.data(); name < list.data() + n; name += names.back().size() + 1) {
        names.emplace_back(name);
    }
    return true;
}

}  // namespace

bool CopyAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present)) return false;
    // Extra names go first, so an access list inherited from the folder is dropped even where
    // `from` has none.
    for (const std::string& name : present) {
        if (std::ranges::find(wanted, name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    std::vector<char> value(kAttributesMax);
    for (const std::string& name : wanted) {
        const ssize_t n = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (n < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) return false;
    }
    return true;
}

bool GiveIdentity(int fd, const struct stat& old, FileSystemKind kind) {
    // ENOSYS is excused on any filesystem, EPERM and EOPNOTSUPP just where no owners are stored.
    // On plain storage, EPERM for giving the file to another user is a real failure.
    const auto nothing_to_keep = [kind](int error) {
        return error == ENOSYS || (kind == FileSystemKind::kNoOwners && (error == EPERM || error == EOPNOTSUPP));
    };
    bool stored = true;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (!nothing_to_keep(errno)) return false;
        stored = false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        if (!nothing_to_keep(errno)) return false;
        stored = false;
    }
    if (!stored || kind == FileSystemKind::kNoOwners) return true;
    struct stat made {};
    // Success of the calls is not enough: chmod may quietly drop the set-group-id bit when the
    // caller is not in the file's group. Reading the result back turns that into a failure.
    return ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == (old.st_mode & 07777) && made.st_uid == old.st_uid &&
           made.st_gid == old.st_gid;
}

}  // namespace cohensf2::save
