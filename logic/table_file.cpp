#include "logic/table_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <random>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "logic/exceptions.h"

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

namespace {

// The kernel's own limit on symbolic links in one lookup.
constexpr int kMaxLinks = 40;
// How long a save waits for another save of the same file.
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr std::string_view kTemporaryPrefix = ".cohensf2-";
constexpr std::size_t kTemporaryLetters = 8;
constexpr std::string_view kBackupSuffix = ".cohensf2-backup";
constexpr std::size_t kNameMax = 255;

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) *this = other.Release();
        return *this;
    }
    Descriptor& operator=(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // close() reports deferred write errors (NFS, quota), so it is checked.
    bool Close() { return ::close(Release()) == 0; }

private:
    int fd_;
};

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// Copies `from` (from its start up to its end) to `to` at offset 0.
bool CopyContent(int from, int to, off_t& copied) {
    std::array<char, 1 << 16> buffer;
    copied = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)), copied)) return false;
        copied += n;
    }
}

// The magic link through which the kernel reaches an open descriptor;
// short whatever the length of the file's own path.
std::string ProcFdPath(int fd) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "/proc/self/fd/%d", fd);
    return std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---------------------------------------------------------------------------
// Where a file lives.

enum class FileSystemKind { kStorage, kNoOwners, kPseudo };

// Filesystems whose files are views of the kernel or of devices, not
// stored bytes; and filesystems that store no owners or modes.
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

// chattr flags that a new file does not inherit and that change how the
// file is kept; a file with any of them is rewritten in place.
constexpr int kKeptInodeFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_DAX_FL |
                                FS_PROJINHERIT_FL;

int InodeFlags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Whether a folder is append-only or immutable: its names then stay as
// they are. Read through any descriptor `dir`, O_PATH included, so that a
// folder we may write but not list (chmod 733) is known too; else through
// FS_IOC_GETFLAGS on `readable`, the folder open for reading (or -1).
bool FolderRefusesNames(int dir, int readable) {
    struct statx info {};
    constexpr std::uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if (::statx(dir, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
        (info.stx_attributes_mask & kFixed) == kFixed) {
        return (info.stx_attributes & kFixed) != 0;
    }
    return readable >= 0 && (InodeFlags(readable) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The kernel's rules for sticky, world-writable folders such as /tmp
// (fs.protected_symlinks, fs.protected_regular), applied even where they
// are switched off: there, only entries of our own or of the folder's
// owner are followed or replaced.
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

// ---------------------------------------------------------------------------
// Resolving the path one name at a time.

// The folder that holds the file, the file's name there, and the file
// itself as an O_PATH descriptor (invalid where no file has that name yet).
struct Place {
    Descriptor dir;
    struct stat folder {};
    std::string name;
    Descriptor file;
    struct stat info {};
    // The folder opened for reading, for its flags, its listing and its
    // sync; invalid, with the reason in `readable_error`, where that failed.
    Descriptor readable;
    int readable_error = 0;
};

// Splits `text` at '/' and pushes the names onto `pending` so that the
// first name is on top. Empty names are kept: a trailing "/" leaves one,
// and a file cannot have it.
void PushNames(std::string_view text, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    std::size_t start = text.empty() || text.front() != '/' ? 0 : 1;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        names.emplace_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
        while (start < text.size() && text[start] == '/' && start + 1 < text.size()) ++start;
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

std::string ReadLink(int link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// Resolves `path` as the kernel would, but with the link rules of shared
// folders applied at every link. False where it may not or cannot.
bool Resolve(const std::string& path, Place& place) {
    constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    Descriptor dir(::open(path.front() == '/' ? "/" : ".", kPathFlags | O_DIRECTORY));
    std::vector<std::string> pending;
    PushNames(path, pending);
    int links = 0;
    while (dir.valid() && !pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == "." || (name.empty() && !last)) continue;
        if (name.empty() || (last && name == "..")) return false;
        if (name == "..") {
            dir = ::openat(dir.get(), "..", kPathFlags | O_DIRECTORY);
            continue;
        }
        Descriptor entry(::openat(dir.get(), name.c_str(), kPathFlags));
        struct stat info {};
        if (!entry.valid()) {
            if (errno != ENOENT || !last) return false;
            place.dir = std::move(dir);
            place.name = std::move(name);
            return ::fstat(place.dir.get(), &place.folder) == 0;
        }
        if (::fstat(entry.get(), &info) != 0) return false;
        if (S_ISLNK(info.st_mode)) {
            // A link of /proc (fd/N, cwd, root, exe, self) names an open
            // file or another process's view, not a path: its text would
            // lead to some other file of that name.
            struct stat folder {};
            if (++links > kMaxLinks || ::fstat(dir.get(), &folder) != 0 || StickyFolderForbids(folder, info.st_uid) ||
                KindOf(dir.get()) == FileSystemKind::kPseudo) {
                return false;
            }
            const std::string target = ReadLink(entry.get());
            if (target.empty()) return false;
            if (target.front() == '/') dir = ::open("/", kPathFlags | O_DIRECTORY);
            PushNames(target, pending);
            continue;
        }
        if (last) {
            place.dir = std::move(dir);
            place.name = std::move(name);
            place.file = std::move(entry);
            place.info = info;
            return ::fstat(place.dir.get(), &place.folder) == 0;
        }
        if (!S_ISDIR(info.st_mode)) return false;
        dir = std::move(entry);
    }
    return false;
}

// Opens the file behind an O_PATH descriptor for I/O: the same inode,
// whatever its name now points to. Where /proc is missing, by name, and
// only if the name still leads to the same file.
int Reopen(const Place& place, int flags) {
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::openat(AT_FDCWD, ProcFdPath(place.file.get()).c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    Descriptor by_name(::openat(place.dir.get(), place.name.c_str(), flags | O_NOFOLLOW));
    struct stat info {};
    if (!by_name.valid() || ::fstat(by_name.get(), &info) != 0 || !SameFile(info, place.info)) return -1;
    return by_name.Release();
}

// ---------------------------------------------------------------------------
// Temporary files.

// What proves a named temporary or backup ours: an extended attribute,
// which no one makes by naming a file (see table_file.h for its value).
// Where a filesystem keeps no such attribute, nothing there is proven
// ours and nothing is ever tidied.
constexpr char kMarkAttribute[] = "user.cohensf2.made-by";
constexpr std::string_view kMarkVersion = "1";

// The first line of a small file of the kernel's; empty if unreadable.
std::string ReadKernelLine(const std::string& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 1024> buffer{};
    const ssize_t n = fd.valid() ? ::read(fd.get(), buffer.data(), buffer.size() - 1) : -1;
    if (n <= 0) return std::string();
    std::string line(buffer.data(), static_cast<std::size_t>(n));
    return line.substr(0, line.find('\n'));
}

std::string BootId() { return ReadKernelLine("/proc/sys/kernel/random/boot_id"); }

// When process `pid` started, in clock ticks since boot (field 22 of its
// stat, after the command name, which may hold anything); empty if it
// cannot be read, with errno saying why. `state` gets field 3 (Z: ended,
// not yet reaped).
std::string ProcessStart(long long pid, char* state = nullptr) {
    const std::string stat = ReadKernelLine("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || close + 2 >= stat.size()) return std::string();
    if (state != nullptr) *state = stat[close + 2];
    std::size_t at = close + 2;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return std::string();
    return stat.substr(at, stat.find(' ', at) - at);
}

std::string JoinFields(std::initializer_list<std::string_view> fields) {
    std::string joined;
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) joined.push_back('\0');
        joined.insert(joined.end(), field.begin(), field.end());
        first = false;
    }
    return joined;
}

// The first fields of every mark of this process: version, boot, process
// and its start.
const std::string& Maker() {
    // Worked out again in a forked child, which is another process.
    static long long maker_pid = 0;
    static std::string maker;
    if (const long long pid = ::getpid(); pid != maker_pid) {
        maker = JoinFields({kMarkVersion, BootId(), std::to_string(pid), ProcessStart(pid)});
        maker_pid = pid;
    }
    return maker;
}

// The fields of a mark, in order: version, boot, process, its start, the
// name the file was made under, and for a backup its name and the file it
// keeps ("<dev>-<inode>" in hexadecimal).
std::string MarkValue(const std::string& made_as, std::string_view backup) {
    const std::string& maker = Maker();
    return backup.empty() ? JoinFields({maker, made_as}) : JoinFields({maker, made_as, backup});
}

void Mark(int fd, const std::string& made_as, std::string_view backup) {
    const std::string value = MarkValue(made_as, backup);
    (void)::fsetxattr(fd, kMarkAttribute, value.data(), value.size(), 0);
}

// A file that keeps its name drops the mark; where that fails, the mark
// names another name, so the file is still never taken for a leftover.
void Unmark(int fd) { (void)::fremovexattr(fd, kMarkAttribute); }

std::vector<std::string> SplitFields(std::string_view rest, char separator) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t end = rest.find(separator);
        fields.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) return fields;
        rest.remove_prefix(end + 1);
    }
}

std::vector<std::string> MarkFields(int fd) {
    std::array<char, 2 * 256 + 256> value{};
    const ssize_t n = ::fgetxattr(fd, kMarkAttribute, value.data(), value.size());
    if (n <= 0) return {};
    return SplitFields(std::string_view(value.data(), static_cast<std::size_t>(n)), '\0');
}

// A claim on a temporary's name, for filesystems without O_TMPFILE: a
// symbolic link whose text, made in the same step as the link, holds
// kClaimPrefix and the maker's fields separated by ':' (none holds one).
// The file itself is the claim's name plus kClaimedSuffix.
constexpr std::string_view kClaimPrefix = "cohensf2-claim:";
constexpr std::string_view kClaimedSuffix = ".new";

std::string ClaimText() {
    std::string text(kClaimPrefix);
    for (const char c : Maker()) text.push_back(c == '\0' ? ':' : c);
    return text;
}

// The maker's fields of `claim` in `dir`, if it is a claim of ours (`link`
// gets its stat); else empty.
std::vector<std::string> ClaimFields(int dir, const std::string& claim, struct stat& link) {
    if (::fstatat(dir, claim.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode) ||
        link.st_uid != ::geteuid()) {
        return {};
    }
    std::array<char, 256> text{};
    const ssize_t n = ::readlinkat(dir, claim.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return {};
    std::string_view rest(text.data(), static_cast<std::size_t>(n));
    if (!rest.starts_with(kClaimPrefix)) return {};
    rest.remove_prefix(kClaimPrefix.size());
    return SplitFields(rest, ':');
}

// What a leftover must be marked as besides its maker: a temporary of a
// file (`backup_name` empty), or the backup `backup_name` of the file
// `key` ("<dev>-<inode>"), at that name or still at its temporary name.
struct Purpose {
    std::string_view backup_name;
    std::string_view key;
};

// Whether the save whose maker fields (see Maker) begin `f` has provably
// ended: another boot, no process of that number started at that time, or
// only its unreaped remains.
bool MakerEnded(const std::vector<std::string>& f) {
    if (f.size() < 4 || f[0] != kMarkVersion || f[1].empty() || f[3].empty()) return false;
    const std::string boot = BootId();
    if (boot.empty()) return false;
    if (f[1] != boot) return true;
    char* end = nullptr;
    errno = 0;
    const long long pid = std::strtoll(f[2].c_str(), &end, 10);
    if (errno != 0 || end == f[2].c_str() || *end != '\0' || pid <= 0) return false;
    char state = '?';
    const std::string start = ProcessStart(pid, &state);
    return start.empty() ? errno == ENOENT : start != f[3] || state == 'Z' || state == 'X';
}

// Whether the file behind `fd`, named `name`, is provably the leftover of
// an ended save of ours: marked by a save that made it for `purpose` under
// that very name (a backup: under that name or as that backup); that
// save's process gone (another boot, no process of that number started at
// that time, or only its unreaped remains); and no live save holding it
// locked.
bool IsLeftover(int fd, const std::string& name, Purpose purpose) {
    const std::vector<std::string> f = MarkFields(fd);
    const bool named = purpose.backup_name.empty()
                           ? f.size() == 5 && f[4] == name
                           : f.size() == 7 && f[5] == purpose.backup_name && f[6] == purpose.key &&
                                 (f[4] == name || name == purpose.backup_name);
    return named && MakerEnded(f) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A fresh name for a temporary file in the folder: ".cohensf2-" and eight
// random letters or digits.
std::string RandomTemporaryName() {
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kAlphabet[pick(entropy)];
    return name;
}

// The name of the `attempt`th try at a temporary that is to become
// `target`: first the slots the next save of `target` looks at, then
// random names (where others hold all the slots).
std::string TemporaryName(const std::string& target, int attempt) {
    return attempt < kTemporarySlots ? TemporaryNameFor(target, attempt) : RandomTemporaryName();
}

constexpr int kNameAttempts = 100;

// A file in `dir` that is to become `target` there, nameless (O_TMPFILE)
// or where the filesystem lacks that, named `name` (O_EXCL) under the
// claim `claim` (see ClaimText), or where it has no symbolic links either,
// unclaimed. A named one is marked as ours (with `backup`, see MarkValue)
// by the very next call; either way it is then flock()ed, so that tidying
// never takes a live save's file for a leftover. `name` and `claim` stay
// empty where not needed. -1 when no file can be made.
int CreateTemporary(int dir, mode_t mode, const std::string& target, std::string& name, std::string& claim,
                    std::string_view backup = {}) {
    const std::string text = ClaimText();  // read before anything shows
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        bool claims = true;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            name = TemporaryName(target, attempt);
            if (claims && ::symlinkat(text.c_str(), dir, name.c_str()) == 0) {
                claim = name;
                name.append(kClaimedSuffix);
            } else if (claims && errno == EEXIST) {
                continue;
            } else if (claims && errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
                break;
            } else {
                claims = false;  // no symbolic links here (vfat, exfat)
            }
            fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0) break;
            const int error = errno;
            if (!claim.empty()) ::unlinkat(dir, claim.c_str(), 0);
            claim.clear();
            if (error != EEXIST) break;
        }
        if (fd < 0) name.clear();
    }
    if (fd >= 0 && !name.empty()) Mark(fd, name, backup);
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the nameless (O_TMPFILE) file behind `fd` the name `name` in `dir`:
// through /proc, as any user may, else directly where /proc is missing
// (which needs CAP_DAC_READ_SEARCH).
bool LinkNameless(int fd, int dir, const std::string& name) {
    if (::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A temporary name for a nameless file, so that it can be renamed over
// `target`; marked as ours before it shows.
bool LinkTemporary(int fd, int dir, const std::string& target, std::string& name, std::string_view backup = {}) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName(target, attempt);
        Mark(fd, name, backup);
        if (LinkNameless(fd, dir, name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// Removes a temporary's name unless a rename consumed it, then its claim
// if it had one.
class NameGuard {
public:
    NameGuard(int dir, const std::string& name, const std::string& claim) : dir_(dir), name_(name), claim_(claim) {}
    ~NameGuard() {
        if (armed_ && !name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
        if (!claim_.empty()) ::unlinkat(dir_, claim_.c_str(), 0);
    }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;
    void Release() { armed_ = false; }

private:
    int dir_;
    const std::string& name_;
    const std::string& claim_;
    bool armed_ = true;
};

// Removes `name` from the folder `dir` (any descriptor of it, O_PATH too)
// if it is provably a leftover (IsLeftover, for `purpose`): a regular
// file of ours by owner, looked up before anything is opened, and still
// the same file when it is removed.
bool RemoveLeftover(int dir, const std::string& name, Purpose purpose) {
    struct stat named {}, opened {};
    if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
        return false;
    }
    const Descriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return fd.valid() && ::fstat(fd.get(), &opened) == 0 && SameFile(opened, named) &&
           IsLeftover(fd.get(), name, purpose) && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named) && ::unlinkat(dir, name.c_str(), 0) == 0;
}

// Removes the claim `claim` from `dir` if it is a leftover: ours, of a
// save that has ended, together with its file where that is a regular
// file of ours, not `target`, unlocked, and either marked by that save or
// unmarked and empty (the save ended before marking it).
bool RemoveLeftoverClaim(int dir, const std::string& claim, const std::string& target) {
    struct stat link {}, named {}, opened {};
    const std::vector<std::string> maker = ClaimFields(dir, claim, link);
    if (maker.size() != 4 || !MakerEnded(maker)) return false;
    const std::string file = claim + std::string(kClaimedSuffix);
    if (file == target) return false;
    if (::fstatat(dir, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) return false;
        const Descriptor fd(::openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !SameFile(opened, named)) return false;
        const std::vector<std::string> f = MarkFields(fd.get());
        const bool its_own = f.empty() ? opened.st_size == 0
                                       : f.size() >= 5 && std::equal(maker.begin(), maker.end(), f.begin()) &&
                                             f[4] == file;
        if (!its_own || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(dir, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named) ||
            ::unlinkat(dir, file.c_str(), 0) != 0) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    struct stat again {};
    return ::fstatat(dir, claim.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, link) &&
           ::unlinkat(dir, claim.c_str(), 0) == 0;
}

// Removes the temporaries that killed saves of `target` left in the folder
// `dir`: only at the names such a save tries first, so that the cost never
// grows with what else the folder holds, and only provable leftovers.
// `key` names the file whose backup `target` is, if it is one. True if any
// went.
bool TidyTemporaries(int dir, const std::string& target, std::string_view key = {}) {
    if (dir < 0 || target.empty()) return false;
    const Purpose purpose{key.empty() ? std::string_view() : std::string_view(target), key};
    bool removed = false;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        if (const std::string name = TemporaryNameFor(target, slot); name != target) {
            removed = RemoveLeftover(dir, name, purpose) || RemoveLeftoverClaim(dir, name, target) || removed;
        }
    }
    return removed;
}

// ---------------------------------------------------------------------------
// Identity and attributes.

bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
            const std::string name(buffer.data() + i);
            i += name.size() + 1;
            names.push_back(name);
        }
        return true;
    }
}

bool ReadAttribute(int fd, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        value.resize(static_cast<std::size_t>(n));
        return true;
    }
}

// Makes `to` carry exactly the extended attributes of `from`, access
// lists (system.posix_acl_*) included; also drops what `to` inherited
// from a default access list of the folder.
bool CopyAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present)) return false;
    // Our mark is the new file's own, never the old one's.
    for (std::vector<std::string>* names : {&wanted, &present}) std::erase(*names, std::string(kMarkAttribute));
    for (const std::string& name : present) {
        bool keep = false;
        for (const std::string& w : wanted) keep = keep || w == name;
        if (!keep && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        if (!ReadAttribute(from, name, value) || ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Gives the new file `fd` the owner, group and mode of `old`, all before
// any name can show it: chown clears set-id bits, so mode follows it.
// A filesystem that cannot store owners or modes has none to keep.
bool GiveIdentity(int fd, const struct stat& old, FileSystemKind kind) {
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
    return ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == (old.st_mode & 07777) && made.st_uid == old.st_uid &&
           made.st_gid == old.st_gid;
}

// Waits up to kLockWait for a write lock on the whole file, an open file
// description (OFD) lock, which only a descriptor open for writing can
// take: whoever may only read the file cannot hold its owner's save up
// with a flock(). A filesystem without such locks counts as locked.
bool LockFile(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Syncs a folder opened for reading (`readable`, or -1 with the reason the
// opening failed). A folder we may enter and write but not list cannot be
// synced, which is no failure.
bool SyncFolder(int readable, int open_error) {
    if (readable < 0) return open_error == EACCES;
    return ::fsync(readable) == 0 || errno == EINVAL;
}

// ---------------------------------------------------------------------------
// The backup of an in-place rewrite.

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

class Backup {
public:
    // Copies the content of `fd` into a named, synced backup, in the same
    // folder where it can take one, else in the private folder.
    bool Make(const Place& place, bool use_folder, int fd, const struct stat& file) {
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

    // Puts the old bytes back into `fd` and syncs them.
    bool PutBack(int fd) const {
        off_t copied = 0;
        return CopyContent(content_.get(), fd, copied) && ::ftruncate(fd, size_) == 0 && ::fsync(fd) == 0;
    }

    // Removes the backup, the private folder where it lay once that is
    // empty (a killed save may have made it), and the levels above it that
    // this save made.
    void Remove() {
        if (folder_.valid()) ::unlinkat(folder_.get(), name_.c_str(), 0);
        folder_ = -1;
        if (!private_path_.empty()) (void)::rmdir(private_path_.c_str());
        RemoveMadeFolders(made_);
    }

private:
    // `readable` and `readable_error` are the folder opened for reading, for SyncFolder.
    // `file` is the file backed up. A file already under the backup's name
    // is replaced only if it is provably a leftover backup of that file.
    bool MakeIn(Descriptor folder, int readable, int readable_error, const std::string& backup_name, int fd,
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

    Descriptor folder_;
    std::string name_;
    std::vector<std::string> made_;
    std::string private_path_;
    Descriptor content_;
    off_t size_ = 0;
};

// Removes the backups that a killed in-place save of this file left,
// beside it and in the private folder, once the file holds a complete new
// content: only those provably its leftover backups.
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

// ---------------------------------------------------------------------------
// The two routes.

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
    // opened.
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
    // The old file is closed before the rename: FUSE renames over a file
    // that is open in two steps, with no file under its name between them.
    (void)old_fd.Close();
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

std::string TemporaryNameFor(std::string_view name, int slot) {
    // FNV-1a: the same names on every architecture and in every version.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const char c : name) mix(static_cast<unsigned char>(c));
    mix(0);
    mix(static_cast<unsigned char>(slot));
    std::string temporary(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
        temporary += kAlphabet[hash % (sizeof kAlphabet - 1)];
        hash /= sizeof kAlphabet - 1;
    }
    return temporary;
}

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
