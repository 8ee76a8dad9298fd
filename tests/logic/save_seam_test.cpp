// Saving seen through the system-call seam: failures and kills at exact
// steps, as an unprivileged user without strace (the package build).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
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

// Every route syncs the file's new bytes and reports a failed sync, with
// the old state kept. Skipping any of these syncs fails a case here.
TEST_F(SaveSeamTest, FailedSyncOfTheNewBytesIsReportedOnEveryRoute) {
    struct Case {
        const char* route;
        bool exists;
        bool hard_link;
    };
    for (const Case& c : {Case{"new file", false, false}, Case{"rename", true, false}, Case{"in place", true, true}}) {
        SCOPED_TRACE(c.route);
        const fs::path folder = dir_ / c.route;
        fs::create_directory(folder);
        if (c.exists) WriteAll(folder / "t.txt", "old");
        if (c.hard_link) fs::create_hard_link(folder / "t.txt", folder / "second");
        const std::set<std::string> before = Listing(folder);
        // Only the first sync of the new bytes fails: not the backup's
        // before it, nor the putting back after it.
        const ino_t old_inode = c.exists ? StatOf(folder / "t.txt").st_ino : 0;
        bool failed = false;
        const Hooked hook([&](const seam::Event& e) {
            if (failed || e.call != Call::kFsync || !IsRegular(e.fd)) return 0;
            if (c.hard_link && InodeOf(e.fd) != old_inode) return 0;
            failed = true;
            return EIO;
        });
        EXPECT_THROW(SaveTableFile(folder / "t.txt", TableText()), EOutOfResources);
        EXPECT_EQ(Listing(folder), before);
        if (c.exists) {
            EXPECT_EQ(ReadAll(folder / "t.txt"), "old");
        }
    }
}

// The route, pinned by the inode: our own file in our own folder is
// replaced by rename; where the new file cannot be given the old owner,
// the old file is rewritten in place, never replaced by another owner's.
TEST_F(SaveSeamTest, RouteIsRenameUnlessTheOwnerCannotBeGiven) {
    for (const bool owner_refused : {false, true}) {
        SCOPED_TRACE(owner_refused ? "fchown refused" : "own file");
        const fs::path file = dir_ / "t.txt";
        WriteAll(file, "old");
        const ino_t before = StatOf(file).st_ino;
        {
            const Hooked hook([&](const seam::Event& e) { return owner_refused && e.call == Call::kFchown ? EPERM : 0; });
            SaveTableFile(file, "new");
        }
        EXPECT_EQ(StatOf(file).st_ino == before, owner_refused);
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
    }
}

// A kill while the file is half rewritten: the old bytes are whole in the
// named backup beside it, and the next save tidies it away.
TEST_F(SaveSeamTest, KillDuringAnInPlaceRewriteLeavesTheOldBytesInABackup) {
    const fs::path file = dir_ / "t.txt";
    const std::string old(13000, 'o');
    WriteAll(file, old);
    fs::create_hard_link(file, dir_ / "second");
    EXPECT_EQ(SaveInChild(file, TableText(), [](const seam::Event& e) {
                  return e.call == Call::kFtruncate ? KillHere(e) : 0;
              }),
              kKilled);
    const std::string now = ReadAll(file);
    EXPECT_NE(now, old) << "the kill came before the rewrite";
    EXPECT_EQ(ReadAll(dir_ / ".t.txt.cohensf2-backup"), old);

    SaveTableFile(file, TableText());
    EXPECT_EQ(ReadAll(dir_ / "second"), TableText());
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"t.txt", "second"}));
}

// The same where the folder cannot take the backup: the private folder.
TEST_F(SaveSeamTest, BackupGoesToThePrivateFolderWhereTheFolderIsClosed) {
    const fs::path folder = dir_ / "closed";
    fs::create_directory(folder);
    const std::string old(3000, 'o');
    WriteAll(folder / "t.txt", old);
    fs::create_hard_link(folder / "t.txt", folder / "second");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "root writes any folder";
    EXPECT_EQ(SaveInChild(folder / "t.txt", "new", [](const seam::Event& e) {
                  return e.call == Call::kFtruncate ? KillHere(e) : 0;
              }),
              kKilled);
    const auto backups = Listing(PrivateFolder());
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_TRUE(backups.begin()->starts_with("t.txt.")) << *backups.begin();
    EXPECT_EQ(ReadAll(PrivateFolder() / *backups.begin()), old);
    SaveTableFile(folder / "t.txt", "new");
    EXPECT_FALSE(fs::exists(PrivateFolder())) << "the emptied private folder stayed";
    fs::permissions(folder, fs::perms::owner_all);
}

// A kill after a temporary got its name, before the rename: the new
// file's temporary (by rename), or the backup's (in place, beside the file
// or in the private folder). The killed save runs in a child forked after
// a save of the parent's own (by rename, which marks a temporary): the
// child's mark must name the child, which has ended, not the parent.
TEST_F(SaveSeamTest, TemporaryLeftByAKillIsTidiedByTheNextSaveOfTheFile) {
    struct Case {
        const char* temporary;
        bool in_place;
        bool folder_closed;
    };
    for (const Case& c : {Case{"the new file's", false, false}, Case{"the backup's, beside the file", true, false},
                          Case{"the backup's, in the private folder", true, true}}) {
        SCOPED_TRACE(c.temporary);
        const fs::path folder = dir_ / c.temporary;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        WriteAll(file, "older");
        SaveTableFile(file, "old");
        std::set<std::string> kept{"t.txt"};
        if (c.in_place) {
            fs::create_hard_link(file, folder / "second");
            kept.insert("second");
        }
        if (c.folder_closed) {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            if (::access(folder.c_str(), W_OK) == 0) {
                fs::permissions(folder, fs::perms::owner_all);
                continue;  // root writes any folder
            }
        }
        EXPECT_EQ(SaveInChild(file, "new", [](const seam::Event& e) {
                      return e.call == Call::kRenameat ? KillHere(e) : 0;
                  }),
                  kKilled);
        EXPECT_EQ(ReadAll(file), "old");
        const fs::path left_in = c.folder_closed ? PrivateFolder() : folder;
        ASSERT_EQ(Listing(left_in).size(), c.folder_closed ? 1U : kept.size() + 1) << "no temporary name to tidy";
        SaveTableFile(file, "new");
        EXPECT_EQ(Listing(folder), kept);
        EXPECT_FALSE(fs::exists(PrivateFolder())) << "the private folder stayed";
        fs::permissions(folder, fs::perms::owner_all);
    }
}

// Where the filesystem has no O_TMPFILE, a temporary has a name from its
// creation: a kill before its mark (the very next call) leaves it unmarked,
// but its claim proves it ours, and the next save removes both. Each route
// that makes a temporary: a new file, a replacement by rename, and the
// backup of an in-place rewrite.
TEST_F(SaveSeamTest, TemporaryKilledBeforeItsMarkGoesWithItsClaim) {
    const auto no_tmpfile = [](const seam::Event& e) {
        return e.call == Call::kOpenat && (e.flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
    };
    struct Case {
        const char* route;
        bool exists;
        bool in_place;
    };
    for (const Case& c : {Case{"new file", false, false}, Case{"by rename", true, false},
                          Case{"in place", true, true}}) {
        SCOPED_TRACE(c.route);
        const fs::path folder = dir_ / c.route;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        std::set<std::string> kept{"t.txt"};
        if (c.exists) WriteAll(file, "old");
        if (c.in_place) {
            fs::create_hard_link(file, folder / "second");
            kept.insert("second");
        }
        EXPECT_EQ(SaveInChild(file, "new", [&](const seam::Event& e) {
                      if (e.call == Call::kFsetxattr && e.path == "user.cohensf2.made-by") return KillHere(e);
                      return no_tmpfile(e);
                  }),
                  kKilled);
        ASSERT_GT(Listing(folder).size(), kept.size() - (c.exists ? 0 : 1)) << "nothing left to tidy";
        const Hooked hook(no_tmpfile);
        SaveTableFile(file, "new");
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(Listing(folder), kept);
    }
}

// Tidying removes only leftovers that are ours by owner, whatever else
// proves them: a root save must never remove a user's backup, which may be
// their only copy. Here a save that sees itself as another user (as root
// sees a user's files) meets proven leftovers of ours: a temporary, a
// backup beside the file and a claim, all of an ended save. The same
// leftovers go when it sees itself as their owner.
TEST_F(SaveSeamTest, TidyingKeepsLeftoversOfAnotherOwner) {
    const std::string boot = KernelLine("/proc/sys/kernel/random/boot_id");
    const pid_t ended = EndedPid();
    const uid_t us = ::geteuid();
    struct Case {
        const char* saver;
        long shown_uid;
        bool removed;
    };
    for (const Case& c : {Case{"another user", static_cast<long>(us) + 1, false}, Case{"their owner", -1, true}}) {
        SCOPED_TRACE(c.saver);
        const fs::path folder = dir_ / c.saver;
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        WriteAll(file, "old");
        const fs::path temporary = folder / TemporaryNameFor("t.txt", 0);
        const fs::path backup = folder / ".t.txt.cohensf2-backup";
        const fs::path claim = folder / TemporaryNameFor("t.txt", 1);
        WriteAll(temporary, "left");
        WriteAll(backup, "old");
        std::string backup_of = backup.filename().string();
        backup_of.push_back('\0');
        backup_of += KeyOf(file);
        if (!MarkAs(temporary, boot, ended, "1", temporary.filename()) ||
            !MarkAs(backup, boot, ended, "1", ".cohensf2-made-as", backup_of)) {
            GTEST_SKIP() << "no user extended attributes here";
        }
        std::ostringstream claim_text;
        claim_text << "cohensf2-claim:1:" << boot << ':' << ended << ":1";
        fs::create_symlink(claim_text.str(), claim);
        seam::ShowEuid(c.shown_uid);
        SaveTableFile(file, "new");
        seam::ShowEuid(-1);
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(!fs::exists(temporary), c.removed) << "the temporary";
        EXPECT_EQ(!fs::exists(backup), c.removed) << "the backup";
        EXPECT_EQ(!fs::is_symlink(claim), c.removed) << "the claim";
    }
}

// A temporary that a live save still holds is not tidied.
TEST_F(SaveSeamTest, TemporaryOfALiveSaveIsLeftAlone) {
    WriteAll(dir_ / "t.txt", "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        seam::SetHook([&](const seam::Event& e) {
            if (e.call == Call::kRenameat) {
                // Should the byte not go, the parent's read sees the end
                // of the pipe when this child exits.
                if (::write(ready[1], "r", 1) != 1) ::_exit(127);
                ::usleep(300000);
            }
            return 0;
        });
        SaveAndExit(dir_ / "t.txt", "new");
    }
    ::close(ready[1]);
    ready[1] = -1;
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the live save never reached its rename";
    SaveTableFile(dir_ / "other.txt", "x");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kSaved) << "the tidying broke a live save";
    EXPECT_EQ(ReadAll(dir_ / "t.txt"), "new");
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
        const Hooked hook([](const seam::Event& e) {
            return e.call == Call::kOpenat && (e.flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
        });
        SaveTableFile(dir_ / "new.txt", "x");
    }
    ::umask(old_mask);
    EXPECT_EQ(ModeOf(dir_ / "new.txt"), 0664U);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"new.txt"});
}

// A new name whose folder cannot be synced afterwards is a failed save,
// and the name it created is removed again.
TEST_F(SaveSeamTest, NewNameIsRemovedWhenTheSaveFailsAfterIt) {
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a dangling link" : "a new name");
        const fs::path folder = dir_ / (through_link ? "link" : "plain");
        fs::create_directory(folder);
        if (through_link) fs::create_symlink("target.txt", folder / "t.txt");
        const std::set<std::string> before = Listing(folder);
        {
            const Hooked hook([](const seam::Event& e) {
                struct stat info {};
                return e.call == Call::kFsync && ::fstat(e.fd, &info) == 0 && S_ISDIR(info.st_mode) ? EIO : 0;
            });
            EXPECT_THROW(SaveTableFile(folder / "t.txt", "x"), EOutOfResources);
        }
        EXPECT_EQ(Listing(folder), before);
    }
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

// Root rewriting another user's file in place keeps the old bytes in a
// backup that user may read, and no one else more than the file allows.
TEST_F(SaveSeamTest, BackupBelongsToTheFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, std::string(5000, 'o'));  // longer than the new bytes: it is shortened
    fs::create_hard_link(file, dir_ / "second");
    ASSERT_EQ(::chown(file.c_str(), 1002, 1003), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(SaveInChild(file, "new", [](const seam::Event& e) {
                  return e.call == Call::kFtruncate ? KillHere(e) : 0;
              }),
              kKilled);
    const fs::path backup = dir_ / ".t.txt.cohensf2-backup";
    ASSERT_TRUE(fs::exists(backup));
    const struct stat st = StatOf(backup);
    EXPECT_EQ(st.st_uid, 1002U);
    EXPECT_EQ(st.st_gid, 1003U);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
}

}  // namespace
}  // namespace cohensf2
