// Saving seen through the system-call seam: failures and kills at exact
// steps, as an unprivileged user without strace (the package build).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "logic/exceptions.h"
#include "logic/table.h"
#include "logic/table_file.h"
#include "save_fixture.h"
#include "support/syscall_seam.h"

namespace cohensf2 {
namespace {

using seam::Call;

// The hook for one scope.
class Hooked {
public:
    explicit Hooked(seam::Hook hook) { seam::SetHook(std::move(hook)); }
    ~Hooked() { seam::SetHook({}); }
    Hooked(const Hooked&) = delete;
    Hooked& operator=(const Hooked&) = delete;
};

int InodeFlagsOf(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0) ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (fd >= 0) ::close(fd);
    return flags;
}

bool IsRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

ino_t InodeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Saves in a child process with `hook`; the hook may end the child.
SaveOutcome SaveInChild(const fs::path& path, std::string_view bytes, seam::Hook hook) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        seam::SetHook(std::move(hook));
        SaveAndExit(path, bytes);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return kKilled;
    return static_cast<SaveOutcome>(WEXITSTATUS(status));
}

int KillHere(const seam::Event&) {
    ::raise(SIGKILL);
    return 0;
}

// Kills the save where an in-place rewrite shortens the file: the backup
// holds the old bytes, the file is torn.
int KillWhileShortening(const seam::Event& e) { return e.call == Call::kFtruncate ? KillHere(e) : 0; }

// As a filesystem without O_TMPFILE (FUSE, NFS, exfat) answers.
int NoTmpfile(const seam::Event& e) {
    return e.call == Call::kOpenat && (e.flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
}

class SaveSeamTest : public TableFileTest {};

TEST_F(SaveSeamTest, TheSeamSeesTheSave) {
    int syncs = 0;
    const Hooked hook([&](const seam::Event& e) {
        syncs += e.call == Call::kFsync;
        return 0;
    });
    SaveTableFile(dir_ / "t.txt", "x");
    EXPECT_TRUE(seam::Active()) << "the link-time wrappers are not in effect";
    EXPECT_GE(syncs, 1);
}

// Every route a save can take, a row each: the folder, the file and its
// links, the filesystem's O_TMPFILE, and a failure at one step; against
// the route taken (told by the file's inode) or the message, what the
// name and the file's other link then hold, and the folder's names after.
TEST_F(SaveSeamTest, EachCaseTakesItsRoute) {
    enum class Folder { kOwn, kShut, kSticky };  // kShut: takes no new names
    enum class File { kNone, kOne, kTwoLinks, kLinkToOne, kDangling, kNoDump };
    enum class Fail { kNothing, kNewBytesSync, kEveryFileSync, kNaming, kFolderSync, kOwner };
    enum class Route { kNew, kRename, kInPlace, kRefused, kFailed };
    using Names = std::set<std::string>;
    struct Row {
        const char* what;
        Folder folder;
        File file;
        bool tmpfile;
        Fail fail;
        Route route;
        Names after;  // the folder's names afterwards
    };
    const Names one{"t.txt"}, two{"t.txt", "second"}, link_and_file{"link.txt", "t.txt"};
    const Row rows[] = {
        {"new file", Folder::kOwn, File::kNone, true, Fail::kNothing, Route::kNew, one},
        {"new file, no O_TMPFILE", Folder::kOwn, File::kNone, false, Fail::kNothing, Route::kNew, one},
        {"new file, its sync fails", Folder::kOwn, File::kNone, true, Fail::kNewBytesSync, Route::kFailed, {}},
        {"new file, no O_TMPFILE, naming fails", Folder::kOwn, File::kNone, false, Fail::kNaming, Route::kFailed, {}},
        {"new file, the folder's sync fails", Folder::kOwn, File::kNone, true, Fail::kFolderSync, Route::kFailed, {}},
        {"dangling link", Folder::kOwn, File::kDangling, true, Fail::kNothing, Route::kNew, link_and_file},
        {"dangling link, its sync fails", Folder::kOwn, File::kDangling, true, Fail::kNewBytesSync, Route::kFailed,
         {"link.txt"}},
        {"dangling link, the folder's sync fails", Folder::kOwn, File::kDangling, true, Fail::kFolderSync,
         Route::kFailed, {"link.txt"}},
        {"one link", Folder::kOwn, File::kOne, true, Fail::kNothing, Route::kRename, one},
        {"one link, no O_TMPFILE", Folder::kOwn, File::kOne, false, Fail::kNothing, Route::kRename, one},
        {"one link, its sync fails", Folder::kOwn, File::kOne, true, Fail::kNewBytesSync, Route::kFailed, one},
        {"one link, the rename fails", Folder::kOwn, File::kOne, true, Fail::kNaming, Route::kFailed, one},
        {"one link, the owner cannot be given", Folder::kOwn, File::kOne, true, Fail::kOwner, Route::kInPlace, one},
        {"one link, kept inode flags (chattr +d)", Folder::kOwn, File::kNoDump, true, Fail::kNothing, Route::kInPlace,
         one},
        {"through a link to it", Folder::kOwn, File::kLinkToOne, true, Fail::kNothing, Route::kRename, link_and_file},
        {"two links", Folder::kOwn, File::kTwoLinks, true, Fail::kNothing, Route::kInPlace, two},
        {"two links, no O_TMPFILE", Folder::kOwn, File::kTwoLinks, false, Fail::kNothing, Route::kInPlace, two},
        {"two links, its sync fails: the old bytes put back", Folder::kOwn, File::kTwoLinks, true,
         Fail::kNewBytesSync, Route::kFailed, two},
        {"two links, putting back fails too: the backup stays", Folder::kOwn, File::kTwoLinks, true,
         Fail::kEveryFileSync, Route::kFailed, {"t.txt", "second", ".t.txt.cohensf2-backup"}},
        {"two links in a sticky, world-writable folder", Folder::kSticky, File::kTwoLinks, true, Fail::kNothing,
         Route::kRename, two},
        {"one link, a folder that takes no names", Folder::kShut, File::kOne, true, Fail::kNothing, Route::kInPlace,
         one},
        {"two links, a folder that takes no names", Folder::kShut, File::kTwoLinks, false, Fail::kNothing,
         Route::kInPlace, two},
        {"new file, a folder that takes no names", Folder::kShut, File::kNone, true, Fail::kNothing,
         ::geteuid() == 0 ? Route::kNew : Route::kRefused, ::geteuid() == 0 ? one : Names{}},
    };
    const std::string old(5000, 'o'), bytes = "new";
    std::string skipped;  // rows this filesystem or user cannot set up
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = row.folder == Folder::kSticky ? StickyFolder(row.what) : dir_ / row.what;
        fs::create_directory(folder);
        const bool via_link = row.file == File::kLinkToOne || row.file == File::kDangling;
        const fs::path path = folder / (via_link ? "link.txt" : "t.txt"), file = folder / "t.txt";
        if (row.file != File::kNone && row.file != File::kDangling) WriteAll(file, old);
        if (row.file == File::kTwoLinks) fs::create_hard_link(file, folder / "second");
        if (via_link) fs::create_symlink("t.txt", folder / "link.txt");
        if ((row.file == File::kNoDump && !SetInodeFlag(file, FS_NODUMP_FL, true)) ||
            (row.folder == Folder::kShut && !ShutFolder(folder))) {
            skipped += std::string(skipped.empty() ? "" : "; ") + row.what;
            continue;
        }
        const bool existed = fs::exists(file);
        const ino_t inode = existed ? StatOf(file).st_ino : 0;
        const auto holds_new_bytes = [&](int fd) {
            char start[3] = {};
            return IsRegular(fd) && ::pread(fd, start, sizeof start, 0) == 3 && std::string(start, 3) == bytes;
        };
        bool failed = false;
        const auto failure = [&](const seam::Event& e) -> int {
            switch (row.fail) {
                case Fail::kNothing:
                    return 0;
                case Fail::kNewBytesSync:
                    if (failed || e.call != Call::kFsync || !holds_new_bytes(e.fd)) return 0;
                    failed = true;
                    return EIO;
                case Fail::kEveryFileSync:
                    return e.call == Call::kFsync && InodeOf(e.fd) == inode ? EIO : 0;
                case Fail::kNaming:
                    return e.call == Call::kRenameat ? EIO : 0;
                case Fail::kFolderSync: {
                    struct stat info {};
                    return e.call == Call::kFsync && ::fstat(e.fd, &info) == 0 && S_ISDIR(info.st_mode) ? EIO : 0;
                }
                case Fail::kOwner:
                    return e.call == Call::kFchown ? EPERM : 0;
            }
            return 0;
        };
        Route route = Route::kFailed;
        {
            const Hooked hook([&](const seam::Event& e) {
                if (const int error = row.tmpfile ? 0 : NoTmpfile(e)) return error;
                return failure(e);
            });
            try {
                SaveTableFile(path, bytes);
                route = !existed ? Route::kNew : StatOf(file).st_ino == inode ? Route::kInPlace : Route::kRename;
            } catch (const EFCreateError&) {
                route = Route::kRefused;
            } catch (const EOutOfResources&) {
                route = Route::kFailed;
            }
        }
        if (row.folder == Folder::kShut) OpenFolder(folder);
        if (row.file == File::kNoDump) {
            EXPECT_NE(InodeFlagsOf(file) & FS_NODUMP_FL, 0);
        }
        EXPECT_EQ(int(route), int(row.route));
        const bool saved = route == Route::kNew || route == Route::kRename || route == Route::kInPlace;
        if (saved || existed) {
            EXPECT_EQ(ReadAll(file), saved ? bytes : old);
        }
        if (row.file == File::kTwoLinks) {
            EXPECT_EQ(ReadAll(folder / "second"), route == Route::kInPlace ? bytes : old);
        }
        if (via_link) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
        EXPECT_EQ(Listing(folder), row.after);
        if (row.after.contains(".t.txt.cohensf2-backup")) {
            EXPECT_EQ(ReadAll(folder / ".t.txt.cohensf2-backup"), old);
        }
        EXPECT_TRUE(!fs::exists(PrivateFolder()) || fs::is_empty(PrivateFolder()));
    }
    if (!skipped.empty()) GTEST_SKIP() << "no chattr +d or +a, or a folder root can write: skipped " << skipped;
}

// Whatever sequence of killed and failed in-place saves comes, some file
// holds the original bytes whole: a later save never replaces a backup an
// earlier one left, and takes the next free name instead.
TEST_F(SaveSeamTest, OriginalBytesOutliveKilledAndFailedSaves) {
    struct Case {
        const char* sequence;
        std::vector<SaveOutcome> outcomes;
    };
    for (const Case& c : {Case{"killed, killed", {kKilled, kKilled}},
                          Case{"killed, failed at the file's sync", {kKilled, kFailedToSave}},
                          Case{"killed, killed, saved", {kKilled, kKilled, kSaved}}}) {
        SCOPED_TRACE(c.sequence);
        const fs::path folder = dir_ / c.sequence;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        const std::string original(5000, 'O');
        WriteAll(file, original);
        fs::create_hard_link(file, folder / "second");
        const ino_t inode = StatOf(file).st_ino;
        for (const SaveOutcome outcome : c.outcomes) {
            seam::Hook hook;
            if (outcome == kKilled) hook = KillWhileShortening;
            if (outcome == kFailedToSave) {
                hook = [inode](const seam::Event& e) {
                    return e.call == Call::kFsync && InodeOf(e.fd) == inode ? EIO : 0;
                };
            }
            EXPECT_EQ(SaveInChild(file, TableText(), hook), outcome);
        }
        int whole_copies = 0;
        for (const std::string& name : Listing(folder)) whole_copies += ReadAll(folder / name) == original;
        EXPECT_GE(whole_copies, 1) << "the original bytes are nowhere";
        EXPECT_EQ(ReadAll(folder / ".t.txt.cohensf2-backup"), original);
        if (c.outcomes.back() == kSaved) {
            EXPECT_EQ(ReadAll(file), TableText());
            EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.txt", "second", ".t.txt.cohensf2-backup",
                                                               ".t.txt.cohensf2-backup-1"}));
        }
    }
}

// The same where the folder cannot take the backup: the private folder,
// where the next save's own backup goes again and the killed one's stays.
TEST_F(SaveSeamTest, BackupGoesToThePrivateFolderWhereTheFolderIsClosed) {
    const fs::path folder = dir_ / "closed";
    fs::create_directory(folder);
    const std::string old(3000, 'o');
    WriteAll(folder / "t.txt", old);
    fs::create_hard_link(folder / "t.txt", folder / "second");
    if (!ShutFolder(folder)) GTEST_SKIP() << "root writes any folder, and no chattr +a here";
    EXPECT_EQ(SaveInChild(folder / "t.txt", "new", KillWhileShortening), kKilled);
    const auto backups = Listing(PrivateFolder());
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_TRUE(backups.begin()->starts_with("t.txt.")) << *backups.begin();
    EXPECT_TRUE(backups.begin()->ends_with(".cohensf2-backup")) << *backups.begin();
    EXPECT_EQ(ReadAll(PrivateFolder() / *backups.begin()), old);
    SaveTableFile(folder / "t.txt", "new");
    EXPECT_EQ(ReadAll(folder / "second"), "new");
    EXPECT_EQ(Listing(PrivateFolder()), backups);
    OpenFolder(folder);
}

// What a kill leaves on each route, with and without O_TMPFILE: only a
// name ".t.txt.cohensf2-XXXXXX" (a whole new file, or a temporary on its
// way to one) or a backup holding the old bytes; and the next save leaves
// it as it is.
TEST_F(SaveSeamTest, KilledSavesLeaveOnlyRecognisableNames) {
    struct Case {
        const char* route;
        bool exists, in_place, tmpfile;
        Call kill_at;
        const char* left;  // what the kill leaves besides the user's files
    };
    const Case cases[] = {
        {"by rename, killed before the rename", true, false, true, Call::kRenameat, "temporary"},
        {"by rename, no O_TMPFILE, killed writing", true, false, false, Call::kPwrite, "temporary"},
        {"new file, no O_TMPFILE, killed writing", false, false, false, Call::kPwrite, "temporary"},
        {"new file, killed writing", false, false, true, Call::kPwrite, ""},
        {"in place, killed writing the backup", true, true, true, Call::kPwrite, ""},
        {"in place, no O_TMPFILE, killed writing the backup", true, true, false, Call::kPwrite, "temporary"},
        {"in place, killed shortening the file", true, true, true, Call::kFtruncate, "backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const fs::path folder = dir_ / c.route;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        const std::string old(3000, 'o');
        if (c.exists) WriteAll(file, old);
        if (c.in_place) fs::create_hard_link(file, folder / "second");
        const std::set<std::string> before = Listing(folder);
        EXPECT_EQ(SaveInChild(file, "new", [&](const seam::Event& e) {
                      if (e.call == c.kill_at) return KillHere(e);
                      return c.tmpfile ? 0 : NoTmpfile(e);
                  }),
                  kKilled);
        std::set<std::string> left = Listing(folder);
        for (const std::string& name : before) left.erase(name);
        if (std::string(c.left).empty()) {
            EXPECT_TRUE(left.empty()) << *left.begin();
        } else {
            ASSERT_EQ(left.size(), 1U);
            const std::string name = *left.begin();
            if (std::string(c.left) == "backup") {
                EXPECT_EQ(name, ".t.txt.cohensf2-backup");
                EXPECT_EQ(ReadAll(folder / name), old);
            } else {
                EXPECT_TRUE(name.starts_with(".t.txt.cohensf2-") && name.size() == 22) << name;
            }
        }
        const std::string left_bytes = left.empty() ? "" : ReadAll(folder / *left.begin());
        SaveTableFile(file, TableText());
        EXPECT_EQ(ReadAll(file), TableText());
        std::set<std::string> expected = before;
        expected.insert("t.txt");
        expected.insert(left.begin(), left.end());
        EXPECT_EQ(Listing(folder), expected);
        if (!left.empty()) {
            EXPECT_EQ(ReadAll(folder / *left.begin()), left_bytes);
        }
    }
}

// Save B fails late and puts the old bytes back; save A, started while B
// runs, succeeded. The file must end with A's content.
TEST_F(SaveSeamTest, RollbackNeverUndoesALaterSave) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old content");
    fs::create_hard_link(file, dir_ / "second");
    const ino_t inode = StatOf(file).st_ino;
    SaveOutcome b = kSaved;
    std::thread late([&] {
        b = SaveInChild(file, "B", [inode](const seam::Event& e) {
            if (e.call != Call::kFsync || InodeOf(e.fd) != inode) return 0;
            ::usleep(400000);
            return EIO;
        });
    });
    ::usleep(150000);
    const SaveOutcome a = SaveInChild(file, "A", {});
    late.join();
    EXPECT_EQ(b, kFailedToSave);
    EXPECT_EQ(a, kSaved);
    EXPECT_EQ(ReadAll(file), "A");
}

// The name is swapped to a FIFO between the type check and the open: the
// FIFO is never opened for reading or writing.
TEST_F(SaveSeamTest, NameSwappedToAFifoIsNeverOpened) {
    WriteAll(dir_ / "real.txt", "old");
    fs::create_symlink("real.txt", dir_ / "link.txt");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
    bool swapped = false;
    const int opened_before = seam::SpecialFilesOpened();
    {
        const Hooked hook([&](const seam::Event& e) {
            if (e.call == Call::kOpenat && (e.flags & O_PATH) == 0 && !swapped) {
                swapped = true;
                ::rename((dir_ / "fifo").c_str(), (dir_ / "real.txt").c_str());
            }
            return 0;
        });
        try {
            SaveTableFile(dir_ / "link.txt", "new");
        } catch (const Exception&) {
        }
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(seam::SpecialFilesOpened(), opened_before);
}

// Without O_TMPFILE a new file starts as a named temporary; it still gets
// the folder's default access list, as a file the kernel creates would.
TEST_F(SaveSeamTest, NamedTemporaryFallbackFollowsTheFoldersDefaultAcl) {
    // user::rw- group::rw- other::r--, in the kernel's xattr form.
    const std::vector<std::uint8_t> acl = {2, 0, 0, 0, 1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff, 4, 0, 6, 0,
                                           0xff, 0xff, 0xff, 0xff, 0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};
    if (::setxattr(dir_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists here";
    }
    const mode_t old_mask = ::umask(077);
    {
        const Hooked hook(NoTmpfile);
        SaveTableFile(dir_ / "new.txt", "x");
    }
    ::umask(old_mask);
    EXPECT_EQ(ModeOf(dir_ / "new.txt"), 0664U);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"new.txt"});
}

// The backup of an in-place rewrite is on disk before the first byte of the
// file changes: a power cut in between still leaves the old bytes.
TEST_F(SaveSeamTest, BackupIsSyncedBeforeTheFirstWriteIntoTheFile) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, std::string(5000, 'o'));
    fs::create_hard_link(file, dir_ / "second");
    const ino_t inode = StatOf(file).st_ino;
    std::vector<std::string> order;
    {
        const Hooked hooked([&](const seam::Event& e) {
            if (e.call == Call::kPwrite && InodeOf(e.fd) == inode) order.push_back("write into the file");
            if (e.call == Call::kFsync && IsRegular(e.fd) && InodeOf(e.fd) != inode) order.push_back("sync of the backup");
            return 0;
        });
        SaveTableFile(file, TableText());
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "sync of the backup");
    EXPECT_NE(std::find(order.begin(), order.end(), "write into the file"), order.end());
}

// After the rename that replaces the file, its folder is synced: else a
// power cut may bring back the old name's old bytes, or neither.
TEST_F(SaveSeamTest, FolderIsSyncedAfterTheRename) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    bool renamed = false, synced_after = false;
    {
        const Hooked hooked([&](const seam::Event& e) {
            if (e.call == Call::kRenameat && e.path == "t.txt") renamed = true;
            struct stat info {};
            if (e.call == Call::kFsync && renamed && ::fstat(e.fd, &info) == 0 && S_ISDIR(info.st_mode)) {
                synced_after = true;
            }
            return 0;
        });
        SaveTableFile(file, "new");
    }
    EXPECT_TRUE(renamed) << "not the rename route";
    EXPECT_TRUE(synced_after);
}

// Where the folder cannot be opened to be synced (one we may write but
// not list), its new names are made durable through the filesystem
// instead; a failure there is a failed save. On every route that names.
TEST_F(SaveSeamTest, FolderWeCannotListIsSyncedThroughItsFilesystem) {
    struct Case {
        const char* route;
        bool exists, in_place, fails;
    };
    for (const Case& c : {Case{"new file", false, false, false}, Case{"by rename", true, false, false},
                          Case{"in place", true, true, false}, Case{"by rename, failing", true, false, true}}) {
        SCOPED_TRACE(c.route);
        const fs::path folder = dir_ / c.route;
        fs::create_directory(folder);
        if (c.exists) WriteAll(folder / "t.txt", "old");
        if (c.in_place) fs::create_hard_link(folder / "t.txt", folder / "second");
        int syncs = 0;
        const Hooked hook([&](const seam::Event& e) {
            if (e.call == Call::kOpenat && e.path == "." && (e.flags & (O_PATH | O_TMPFILE)) == O_DIRECTORY) {
                return EACCES;
            }
            if (e.call != Call::kSyncfs) return 0;
            ++syncs;
            return c.fails ? EIO : 0;
        });
        if (c.fails) {
            EXPECT_THROW(SaveTableFile(folder / "t.txt", "new"), EOutOfResources);
        } else {
            SaveTableFile(folder / "t.txt", "new");
        }
        EXPECT_GE(syncs, 1);
    }
}

// Root rewriting another user's file in place keeps the old bytes in a
// backup that user may read, and no one else.
TEST_F(SaveSeamTest, BackupBelongsToTheFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, std::string(5000, 'o'));  // longer than the new bytes: it is shortened
    fs::create_hard_link(file, dir_ / "second");
    ASSERT_EQ(::chown(file.c_str(), 1002, 1003), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(SaveInChild(file, "new", KillWhileShortening), kKilled);
    const fs::path backup = dir_ / ".t.txt.cohensf2-backup";
    ASSERT_TRUE(fs::exists(backup));
    const struct stat st = StatOf(backup);
    EXPECT_EQ(st.st_uid, 1002U);
    EXPECT_EQ(st.st_gid, 1003U);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
}

// A backup is open to no one the file shuts out: its owner's read and
// write bits only, so neither execute bits nor what an access list on the
// file denies someone (here user 65534: ---, on a 0644 file); and no
// access list of its own, not even one the folder's default would give it.
TEST_F(SaveSeamTest, BackupIsOpenOnlyToTheFilesOwner) {
    // user::rw- user:65534:--- group::r-- mask::r-- other::r--, in the
    // kernel's xattr form.
    const std::vector<std::uint8_t> denying = {2, 0, 0, 0, 1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0,
                                               0xfe, 0xff, 0, 0, 4, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,
                                               0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff, 0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};
    // user::rw- user:65534:rwx group::r-- mask::rwx other::r--, as a
    // folder's default: what the kernel gives every file made in it.
    const std::vector<std::uint8_t> inherited = {2, 0, 0, 0, 1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff, 2, 0, 7, 0,
                                                 0xfe, 0xff, 0, 0, 4, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,
                                                 0x10, 0, 7, 0, 0xff, 0xff, 0xff, 0xff, 0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};
    struct Case {
        const char* file;
        mode_t mode;
        bool acl;
        bool folder_default_acl;
    };
    for (const Case& c : {Case{"0755", 0755, false, false}, Case{"0644 with an access list", 0644, true, false},
                          Case{"0644 in a folder with a default access list", 0644, false, true}}) {
        SCOPED_TRACE(c.file);
        const fs::path folder = dir_ / c.file;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        WriteAll(file, std::string(5000, 'o'));
        fs::create_hard_link(file, folder / "second");
        if ((c.acl && ::setxattr(file.c_str(), "system.posix_acl_access", denying.data(), denying.size(), 0) != 0) ||
            (c.folder_default_acl &&
             ::setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)) {
            GTEST_SKIP() << "no access lists here";
        }
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(SaveInChild(file, "new", KillWhileShortening), kKilled);
        const fs::path backup = folder / ".t.txt.cohensf2-backup";
        ASSERT_TRUE(fs::exists(backup));
        EXPECT_EQ(StatOf(backup).st_mode & 07777, 0600U);
        EXPECT_LT(::getxattr(backup.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "an access list";
    }
}

// Files of the user's named like what a save makes, and a link whose text
// looks like an old save's claim, stay byte for byte on every route, with
// and without O_TMPFILE (where every file a save makes starts named).
TEST_F(SaveSeamTest, UsersLookAlikeFilesStayAsTheyWere) {
    const std::map<std::string, std::string> look_alikes = {{".cohensf2-abcdefgh", "mine 1"},
                                                             {".t.txt.cohensf2-backup", "mine 2"},
                                                             {".t.txt.cohensf2-backup-1", "mine 3"},
                                                             {".t.txt.cohensf2-Ab12Cd", "mine 4"}};
    const std::string claim_text = "cohensf2-claim:1:0c4a5c2b-4a8e-4b53-9d0b-5a0f9d1c2e3f:1:1";
    for (const bool tmpfile : {true, false}) {
        for (const std::string route : {"new file", "by rename", "in place"}) {
            SCOPED_TRACE(route + (tmpfile ? "" : ", no O_TMPFILE"));
            const fs::path folder = dir_ / (route + (tmpfile ? "" : " named"));
            fs::create_directory(folder);
            for (const auto& [name, bytes] : look_alikes) WriteAll(folder / name, bytes);
            fs::create_symlink(claim_text, folder / ".cohensf2-ijklmnop");
            if (route != "new file") WriteAll(folder / "t.txt", "old");
            if (route == "in place") fs::create_hard_link(folder / "t.txt", folder / "second");
            const std::set<std::string> before = Listing(folder);
            {
                const Hooked hook(tmpfile ? seam::Hook() : seam::Hook(NoTmpfile));
                SaveTableFile(folder / "t.txt", "new");
            }
            EXPECT_EQ(ReadAll(folder / "t.txt"), "new");
            std::set<std::string> expected = before;
            expected.insert("t.txt");
            EXPECT_EQ(Listing(folder), expected);
            for (const auto& [name, bytes] : look_alikes) EXPECT_EQ(ReadAll(folder / name), bytes) << name;
            EXPECT_EQ(fs::read_symlink(folder / ".cohensf2-ijklmnop"), claim_text);
        }
    }
}

// A file the user renames onto the backup's name while the save runs is
// the user's: a save removes a name only while it is still its own file.
TEST_F(SaveSeamTest, UsersFileRenamedOverTheBackupStays) {
    const fs::path file = dir_ / "t.txt", backup = dir_ / ".t.txt.cohensf2-backup";
    WriteAll(file, "old");
    fs::create_hard_link(file, dir_ / "second");
    WriteAll(dir_ / "mine", "mine");
    const ino_t inode = StatOf(file).st_ino;
    bool moved = false;
    {
        const Hooked hook([&](const seam::Event& e) {
            if (!moved && e.call == Call::kPwrite && InodeOf(e.fd) == inode) {
                moved = true;
                fs::rename(dir_ / "mine", backup);
            }
            return 0;
        });
        SaveTableFile(file, "new");
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_EQ(ReadAll(backup), "mine");
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"t.txt", "second", ".t.txt.cohensf2-backup"}));
}

// A filesystem may answer chown with success and keep the file ours: the
// save checks what took, and where the owner did not, rewrites the file
// in place rather than hand it over to a new owner.
TEST_F(SaveSeamTest, OwnerThatDidNotTakeKeepsTheFileInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 1002, 1003), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const ino_t inode = StatOf(file).st_ino;
    {
        const Hooked hook([](const seam::Event& e) { return e.call == Call::kFchown ? seam::kPretend : 0; });
        SaveTableFile(file, "new");
    }
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, 1002U);
    EXPECT_EQ(after.st_gid, 1003U);
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
}

// Saves of one file at once take turns. One is held inside its turn, at
// the first write of its backup, while two others start; each then
// copies, writes and shortens alone. The file ends as exactly one save's
// bytes, whether the held save succeeds or fails (and so puts back what
// the file held when its turn began).
TEST_F(SaveSeamTest, OverlappingSavesTakeTurns) {
    for (const bool held_fails : {false, true}) {
        SCOPED_TRACE(held_fails ? "the held save fails" : "the held save succeeds");
        const fs::path folder = dir_ / (held_fails ? "fails" : "succeeds");
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        WriteAll(file, std::string(100, 'O'));
        fs::create_hard_link(file, folder / "second");
        const ino_t inode = StatOf(file).st_ino;
        int inside[2], go[2];
        ASSERT_EQ(::pipe(inside), 0);
        ASSERT_EQ(::pipe(go), 0);
        SaveOutcome held_outcome = kSaved;
        std::thread held([&] {
            bool paused = false, failed = false;
            held_outcome = SaveInChild(file, std::string(2000, 'A'), [&](const seam::Event& e) {
                if (!paused && e.call == Call::kPwrite && IsRegular(e.fd) && InodeOf(e.fd) != inode) {
                    paused = true;
                    char byte = 'i';
                    (void)!::write(inside[1], &byte, 1);
                    (void)!::read(go[0], &byte, 1);
                }
                if (held_fails && !failed && e.call == Call::kFsync && InodeOf(e.fd) == inode) {
                    failed = true;
                    return EIO;
                }
                return 0;
            });
        });
        char byte = 0;
        ASSERT_EQ(::read(inside[0], &byte, 1), 1);
        const std::vector<std::string> others = {std::string(3000, 'B'), std::string(2500, 'C')};
        std::vector<SaveOutcome> outcomes(others.size(), kKilled);
        std::vector<std::thread> savers;
        for (std::size_t i = 0; i < others.size(); ++i) {
            savers.emplace_back([&, i] { outcomes[i] = SaveInChild(file, others[i], {}); });
        }
        ::usleep(300000);  // time for both to reach the turn
        (void)!::write(go[1], &byte, 1);
        held.join();
        for (std::thread& saver : savers) saver.join();
        for (const int fd : {inside[0], inside[1], go[0], go[1]}) ::close(fd);
        EXPECT_EQ(held_outcome, held_fails ? kFailedToSave : kSaved);
        for (const SaveOutcome outcome : outcomes) EXPECT_EQ(outcome, kSaved);
        const std::string result = ReadAll(file);
        EXPECT_TRUE(result == others[0] || result == others[1])
            << result.size() << " bytes: " << result.front() << " ... " << result.back();
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.txt", "second"}));
    }
}

}  // namespace
}  // namespace cohensf2
