#include "logic/save/leftovers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "logic/table_file.h"

namespace cohensf2::save {

namespace {

constexpr std::string_view kMarkVersion = "1";
constexpr std::string_view kTemporaryPrefix = ".cohensf2-";
constexpr std::size_t kTemporaryLetters = 8;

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

}  // namespace

void Unmark(int fd) { (void)::fremovexattr(fd, kMarkAttribute); }

int CreateTemporary(int dir, mode_t mode, const std::string& target, std::string& name, std::string& claim,
                    std::string_view backup) {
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

bool LinkNameless(int fd, int dir, const std::string& name) {
    if (::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool LinkTemporary(int fd, int dir, const std::string& target, std::string& name, std::string_view backup) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName(target, attempt);
        Mark(fd, name, backup);
        if (LinkNameless(fd, dir, name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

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

bool TidyTemporaries(int dir, const std::string& target, std::string_view key) {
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

}  // namespace cohensf2::save

namespace cohensf2 {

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
    std::string temporary(save::kTemporaryPrefix);
    for (std::size_t i = 0; i < save::kTemporaryLetters; ++i) {
        temporary += save::kAlphabet[hash % (sizeof save::kAlphabet - 1)];
        hash /= sizeof save::kAlphabet - 1;
    }
    return temporary;
}

}  // namespace cohensf2
