#include "logic/save/filesystem.h"
#include "logic/save/naming.h"
#include "logic/table_file.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "logic/exceptions.h"
#include "logic/table.h"
#include "save_fixture.h"

namespace fs = std::filesystem;

namespace cohensf2 {
namespace {

bool SetImmutable(const fs::path& p, bool on) { return SetInodeFlag(p, FS_IMMUTABLE_FL, on); }

// A file-size limit of `bytes` with SIGXFSZ ignored, so that a write
// beyond it fails with EFBIG; both restored at the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit small = old_limit_;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*old_handler_)(int);
    rlimit old_limit_{};
};

// Saves in a child process under another user's identity, as setpriv would
// run it: real, effective and saved ids and the supplementary groups.
int SaveAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const fs::path& path, std::string_view bytes) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(9);
        }
        // Each user's private folder below one of their own.
        if (const char* state = std::getenv("XDG_STATE_HOME")) {
            const std::string own = std::string(state) + "/" + std::to_string(uid);
            ::mkdir(own.c_str(), 0700);
            ::setenv("XDG_STATE_HOME", own.c_str(), 1);
        }
        SaveAndExit(path, bytes);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(TableFileTest, UnchangedTableGivesThe916Bytes) {
    const fs::path file = dir_ / "tabel.txt";
    SaveTableFile(file, TableText());
    const std::string bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 916U);
    EXPECT_EQ(bytes.substr(0, 7), "       ");
    EXPECT_EQ(bytes.substr(50, 5), "\r\n \r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "99.000\r\n");
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"tabel.txt"}) << "a temporary file was left behind";
}

TEST_F(TableFileTest, AnyExtensionAndAnyLengthArePlainBytes) {
    SaveTableFile(dir_ / "t.rtf", TableText());
    EXPECT_EQ(ReadAll(dir_ / "t.rtf"), TableText());
    SaveTableFile(dir_ / "empty", "");
    EXPECT_EQ(fs::file_size(dir_ / "empty"), 0U);
}

TEST_F(TableFileTest, EditorLineBreaksBecomeCrLf) {
    EXPECT_EQ(WithCrLfLineBreaks("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(WithCrLfLineBreaks("a\r\nb"), "a\r\nb");
    EXPECT_EQ(WithCrLfLineBreaks("\n\næ"), "\r\n\r\næ");
    EXPECT_EQ(WithCrLfLineBreaks(""), "");
}

TEST_F(TableFileTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    const mode_t old_mask = ::umask(027);
    SaveTableFile(dir_ / "new.txt", "x");
    ::umask(old_mask);
    EXPECT_EQ(ModeOf(dir_ / "new.txt"), 0640U);

    WriteAll(dir_ / "kept.txt", "old");
    fs::permissions(dir_ / "kept.txt", fs::perms::owner_read | fs::perms::owner_write);
    SaveTableFile(dir_ / "kept.txt", "new");
    EXPECT_EQ(ModeOf(dir_ / "kept.txt"), 0600U);
    EXPECT_EQ(ReadAll(dir_ / "kept.txt"), "new");
}

// Every way the file cannot be created: the message names the path as
// given, and the folder is left exactly as it was.
TEST_F(TableFileTest, CannotCreateLeavesEverythingAsItWas) {
    WriteAll(dir_ / "readonly.txt", "keep me");
    fs::permissions(dir_ / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir_ / "sub");
    WriteAll(dir_ / "plain", "a file, not a folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socket_path = (dir_ / "socket").string();
        socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // An immutable file, where root may set the flag and the filesystem has it.
    WriteAll(dir_ / "immutable.txt", "keep me too");
    const bool immutable = SetImmutable(dir_ / "immutable.txt", true);
    const std::set<std::string> before = Listing(dir_);

    const std::string paths[] = {
        (dir_ / "missing" / "t.txt").string(),
        (dir_ / "plain" / "t.txt").string(),
        (dir_ / "readonly.txt").string(),  // read-only even for root
        (dir_ / "sub").string(),
        dir_.string() + "/",
        (dir_ / std::string(300, 'n')).string(),
        dir_.string() + "/nul" + std::string(1, '\0') + "x.txt",
        "",
        (dir_ / "fifo").string(),
        (dir_ / "socket").string(),
        (dir_ / "loop-a").string(),
        "/dev/null",
        immutable ? (dir_ / "immutable.txt").string() : "",
    };
    for (const std::string& path : paths) {
        try {
            SaveTableFile(path, TableText());
            ADD_FAILURE() << "saved to " << path;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path);
        }
    }
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_EQ(ReadAll(dir_ / "readonly.txt"), "keep me");
    EXPECT_EQ(ReadAll(dir_ / "immutable.txt"), "keep me too");
    if (immutable) SetImmutable(dir_ / "immutable.txt", false);
}

TEST_F(TableFileTest, CannotCreateInAFolderWithoutWriteAccess) {
    if (::geteuid() == 0) {
        // Root writes anywhere on a writable file system; a read-only mount is unwritable for all.
        const fs::path mnt = dir_ / "ro";
        fs::create_directory(mnt);
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        }
        EXPECT_THROW(SaveTableFile(mnt / "t.txt", "x"), EFCreateError);
        EXPECT_TRUE(fs::is_empty(mnt));
        ::umount(mnt.c_str());
        return;
    }
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(SaveTableFile(dir_ / "locked" / "t.txt", "x"), EFCreateError);
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
}

// A real full disk: a tiny tmpfs filled to the last block.
TEST_F(TableFileTest, FullDiskFailsAndKeepsTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tiny tmpfs needs root";
    const fs::path mnt = dir_ / "full";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here";
    }
    const std::string old(100, 'o');
    WriteAll(mnt / "t.txt", old);
    {
        const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(512, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    const std::set<std::string> before = Listing(mnt);
    try {
        SaveTableFile(mnt / "t.txt", TableText());
        ADD_FAILURE() << "a save onto a full disk reported success";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Failed to Save Stream");
    }
    EXPECT_EQ(ReadAll(mnt / "t.txt"), old);
    EXPECT_EQ(Listing(mnt), before);
    ::umount(mnt.c_str());
}

// A file-size limit below the table's size: write() fails with EFBIG.
TEST_F(TableFileTest, FileSizeLimitFailsAndKeepsTheOldFile) {
    WriteAll(dir_ / "t.txt", "old content");
    bool failed = false;
    try {
        const FileSizeLimit limit(100);
        SaveTableFile(dir_ / "t.txt", TableText());
    } catch (const EOutOfResources&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadAll(dir_ / "t.txt"), "old content");
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
}

// Files of other users and groups, saved as those users. Each case names
// the identity a rename would have lost.
class SharedFileTest : public TableFileTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
        TableFileTest::SetUp();
        fs::permissions(dir_, fs::perms::all);
    }
};

// A file of 1001:2000 keeps its owner, group and mode whoever saves it:
// a member of group 2000 cannot give a new file that identity, so the
// file is rewritten in place; root can, so it is replaced by rename.
TEST_F(SharedFileTest, OwnerGroupAndModeAreKeptOnBothRoutes) {
    struct Case {
        const char* saver;
        uid_t uid;
        std::vector<gid_t> groups;
        mode_t mode;
        bool same_inode;
    };
    for (const Case& c : {Case{"group member", 1002, {2000}, 0660, true}, Case{"root", 0, {}, 0640, false}}) {
        SCOPED_TRACE(c.saver);
        const fs::path file = dir_ / "shared.txt";
        WriteAll(file, "old");
        ASSERT_EQ(::chown(file.c_str(), 1001, 2000), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const struct stat before = StatOf(file);
        ASSERT_EQ(SaveAs(c.uid, c.uid, c.groups, file, "new"), kSaved);
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_uid, 1001U);
        EXPECT_EQ(after.st_gid, 2000U);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.same_inode);
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(Listing(dir_), std::set<std::string>{"shared.txt"});
    }
}

TEST_F(SharedFileTest, WritableFileInAFolderWeCannotWrite) {
    fs::create_directory(dir_ / "ro");
    WriteAll(dir_ / "ro" / "t.txt", "old");
    fs::permissions(dir_ / "ro" / "t.txt", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir_ / "ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(SaveAs(1002, 1002, {}, dir_ / "ro" / "t.txt", "new"), kSaved);
    EXPECT_EQ(ReadAll(dir_ / "ro" / "t.txt"), "new");
    EXPECT_EQ(SaveAs(1002, 1002, {}, dir_ / "ro" / "fresh.txt", "new"), kCannotCreate);
}

// In a sticky, world-writable folder only our own entries and the folder
// owner's are followed or replaced, whatever the kernel's settings.
TEST_F(SharedFileTest, StickyFolderRefusesOtherUsersLinksAndFiles) {
    const fs::path shared = StickyFolder("tmp");
    WriteAll(dir_ / "victim", "secret");
    fs::create_symlink(dir_ / "victim", shared / "planted.txt");
    ASSERT_EQ(::lchown((shared / "planted.txt").c_str(), 1001, 1001), 0);
    WriteAll(shared / "theirs.txt", "theirs");
    ASSERT_EQ(::chown((shared / "theirs.txt").c_str(), 1001, 1001), 0);
    fs::permissions(shared / "theirs.txt", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));

    EXPECT_THROW(SaveTableFile(shared / "planted.txt", "pwned"), EFCreateError);
    EXPECT_EQ(ReadAll(dir_ / "victim"), "secret");
    EXPECT_TRUE(fs::is_symlink(shared / "planted.txt"));
    EXPECT_EQ(SaveAs(1002, 1002, {}, shared / "theirs.txt", "mine"), kCannotCreate);
    EXPECT_EQ(ReadAll(shared / "theirs.txt"), "theirs");
    // The same in a sticky folder open to its group only, for a member.
    const fs::path team = dir_ / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chown(team.c_str(), 0, 2000), 0);
    fs::permissions(team, fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit);
    fs::copy_file(shared / "theirs.txt", team / "theirs.txt");
    ASSERT_EQ(::chown((team / "theirs.txt").c_str(), 1001, 2000), 0);
    ASSERT_EQ(::chmod((team / "theirs.txt").c_str(), 0664), 0);
    EXPECT_EQ(SaveAs(1002, 1002, {2000}, team / "theirs.txt", "mine"), kCannotCreate);
    EXPECT_EQ(ReadAll(team / "theirs.txt"), "theirs");

    // The link's owner may follow it to a file of theirs.
    WriteAll(shared / "own.txt", "old");
    ASSERT_EQ(::chown((shared / "own.txt").c_str(), 1001, 1001), 0);
    fs::create_symlink("own.txt", shared / "own-link.txt");
    ASSERT_EQ(::lchown((shared / "own-link.txt").c_str(), 1001, 1001), 0);
    EXPECT_EQ(SaveAs(1001, 1001, {}, shared / "own-link.txt", "new"), kSaved);
    EXPECT_EQ(ReadAll(shared / "own.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(shared / "own-link.txt"));
}

TEST_F(SharedFileTest, BindMountedFileIsWrittenInPlace) {
    WriteAll(dir_ / "source.txt", "old");
    WriteAll(dir_ / "bound", "");
    if (::mount((dir_ / "source.txt").c_str(), (dir_ / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here";
    }
    SaveTableFile(dir_ / "bound", "new");
    EXPECT_EQ(ReadAll(dir_ / "source.txt"), "new");
}

TEST_F(TableFileTest, RenameKeepsAccessListsAndAttributes) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (::setxattr(file.c_str(), "user.cohensf2.test", "kept", 4, 0) != 0) GTEST_SKIP() << "no user xattrs here";
    const bool acl = std::system(("setfacl -m u:1001:rw '" + file.string() + "' 2>/dev/null").c_str()) == 0;
    const struct stat before = StatOf(file);
    std::vector<char> acl_before(256);
    const ssize_t acl_size = ::getxattr(file.c_str(), "system.posix_acl_access", acl_before.data(), acl_before.size());

    SaveTableFile(file, "new");
    const struct stat after = StatOf(file);
    EXPECT_NE(after.st_ino, before.st_ino) << "expected the usual rename";
    EXPECT_EQ(after.st_mode, before.st_mode);
    char value[16] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.cohensf2.test", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    if (acl) {
        std::vector<char> acl_after(256);
        ASSERT_EQ(::getxattr(file.c_str(), "system.posix_acl_access", acl_after.data(), acl_after.size()), acl_size);
        EXPECT_EQ(acl_after, acl_before);
    }
    EXPECT_EQ(ReadAll(file), "new");
}

// A save killed half way (here by SIGXFSZ) leaves no temporary name.
TEST_F(TableFileTest, KilledSaveLeavesNothingBehind) {
    WriteAll(dir_ / "t.txt", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &small);
        SaveTableFile(dir_ / "t.txt", TableText());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
    EXPECT_EQ(ReadAll(dir_ / "t.txt"), "old");
}

// The folder path alone may take almost all of PATH_MAX.
TEST_F(TableFileTest, PathNearTheSystemLimitIsSaved) {
    fs::path deep = dir_;
    const std::string part(200, 'd');
    while (deep.string().size() + part.size() + 1 < 3900) {
        deep /= part;
        ASSERT_TRUE(fs::create_directory(deep));
    }
    // The last folder brings the whole path to 4091 bytes, 5 short of PATH_MAX.
    deep /= std::string(4084 - deep.string().size(), 'e');
    ASSERT_TRUE(fs::create_directory(deep));
    const fs::path file = deep / "t.txt";
    ASSERT_EQ(file.string().size(), 4091U);
    SaveTableFile(file, TableText());
    EXPECT_EQ(ReadAll(file), TableText());
    SaveTableFile(file, "again");
    EXPECT_EQ(ReadAll(file), "again");
    EXPECT_EQ(Listing(deep), std::set<std::string>{"t.txt"});
}


// procfs files look like regular files but are views of the kernel; our
// own /proc/self/comm is one any user may write.
TEST_F(TableFileTest, PseudoFilesAreRefused) {
    const std::string comm = ReadAll("/proc/self/comm");
    try {
        SaveTableFile("/proc/self/comm", "pwned\n");
        ADD_FAILURE() << "saved into procfs";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file /proc/self/comm");
    } catch (const EOutOfResources&) {
        ADD_FAILURE() << "wrote into procfs, then failed";
    }
    EXPECT_EQ(ReadAll("/proc/self/comm"), comm);
    EXPECT_THROW(SaveTableFile("/proc/self/new.txt", "x"), EFCreateError);
}

// Every hop of a link is resolved here: up to the kernel's 40 links.
TEST_F(TableFileTest, LinkChainsEndAtTheKernelsLimit) {
    WriteAll(dir_ / "end.txt", "old");
    std::string previous = "end.txt";
    for (int i = 1; i <= 41; ++i) {
        std::string name = "hop";  // not "hop" + ...: GCC 12 on s390x warns -Wrestrict wrongly
        name += std::to_string(i);
        fs::create_symlink(previous, dir_ / name);
        previous = name;
    }
    SaveTableFile(dir_ / "hop40", "new");
    EXPECT_EQ(ReadAll(dir_ / "end.txt"), "new");
    EXPECT_THROW(SaveTableFile(dir_ / "hop41", "newer"), EFCreateError);
    EXPECT_EQ(ReadAll(dir_ / "end.txt"), "new");
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("../sub/", dir_ / "sub" / "up");
    SaveTableFile(dir_ / "sub" / "up" / "up" / ".." / "sub" / "t.txt", "via links");
    EXPECT_EQ(ReadAll(dir_ / "sub" / "t.txt"), "via links");
    EXPECT_THROW(SaveTableFile(dir_.string() + "/end.txt/", "x"), EFCreateError);
}

// Links of another user in a sticky, world-writable folder are refused
// wherever they stand in the path and at any hop of a chain.
TEST_F(SharedFileTest, OtherUsersLinksInAStickyFolderAreRefusedAtEveryHop) {
    const fs::path shared = StickyFolder("s");
    fs::create_directory(dir_ / "secret");
    fs::permissions(dir_ / "secret", fs::perms::owner_all);
    WriteAll(dir_ / "secret" / "passwd", "x");
    const auto plant = [&](const fs::path& target, const std::string& name, uid_t owner) {
        fs::create_symlink(target, shared / name);
        ASSERT_EQ(::lchown((shared / name).c_str(), owner, owner), 0);
    };
    plant(dir_ / "secret", "report", 1001);             // a folder in the path
    plant(dir_ / "secret" / "passwd", "x", 1001);       // the second hop of root's own chain
    plant(shared / "x", "mine", 0);
    plant(shared / "report", "mine-dir", 0);            // root's link to another user's folder link
    for (const fs::path& path : {shared / "report" / "passwd", shared / "mine", shared / "mine-dir" / "passwd"}) {
        EXPECT_THROW(SaveTableFile(path, "table"), EFCreateError) << path;
    }
    EXPECT_EQ(ReadAll(dir_ / "secret" / "passwd"), "x");

    // Root's own links, and the folder owner's, are followed.
    plant(dir_ / "secret", "own-dir", 0);
    EXPECT_NO_THROW(SaveTableFile(shared / "own-dir" / "passwd", "table"));
    EXPECT_EQ(ReadAll(dir_ / "secret" / "passwd"), "table");
}

// chattr +a on the folder: names may be added but never removed or
// replaced. The file is rewritten in place and nothing is left behind.
TEST_F(SharedFileTest, AppendOnlyFolderIsWrittenInPlaceLeavingNothing) {
    const fs::path folder = dir_ / "log";
    fs::create_directory(folder);
    WriteAll(folder / "t.txt", "old");
    if (!SetInodeFlag(folder, FS_APPEND_FL, true)) GTEST_SKIP() << "no chattr +a here";
    EXPECT_NO_THROW(SaveTableFile(folder / "t.txt", TableText()));
    EXPECT_NO_THROW(SaveTableFile(folder / "new.txt", "new"));
    SetInodeFlag(folder, FS_APPEND_FL, false);
    EXPECT_EQ(ReadAll(folder / "t.txt"), TableText());
    EXPECT_EQ(ReadAll(folder / "new.txt"), "new");
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.txt", "new.txt"}));
    EXPECT_TRUE(!fs::exists(PrivateFolder()) || fs::is_empty(PrivateFolder()));
}

// The same where the saving user may write into the folder but not list
// it (chmod 733): its flags are still known, and nothing is left there.
TEST_F(SharedFileTest, AppendOnlyFolderWeCannotListKeepsNothingOfOurs) {
    const fs::path folder = dir_ / "drop";
    fs::create_directory(folder);
    WriteAll(folder / "t.txt", "old");
    ASSERT_EQ(::chown((folder / "t.txt").c_str(), 1002, 1002), 0);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                                fs::perms::others_write | fs::perms::others_exec);
    if (!SetInodeFlag(folder, FS_APPEND_FL, true)) GTEST_SKIP() << "no chattr +a here";
    const int first = SaveAs(1002, 1002, {}, folder / "t.txt", "new");
    const int second = SaveAs(1002, 1002, {}, folder / "t.txt", TableText());
    SetInodeFlag(folder, FS_APPEND_FL, false);
    EXPECT_EQ(first, kSaved);
    EXPECT_EQ(second, kSaved);
    EXPECT_EQ(ReadAll(folder / "t.txt"), TableText());
    EXPECT_EQ(Listing(folder), std::set<std::string>{"t.txt"});
}

// A filesystem without owners or modes, through FUSE: fusefat answers
// ENOSYS to fchmod and fchown and has no O_TMPFILE. Whatever cp can do
// there, a save can.
TEST_F(SharedFileTest, FuseVfatTakesNewAndReplacedFiles) {
    const fs::path image = dir_ / "fat.img", mnt = dir_ / "fat";
    fs::create_directory(mnt);
    WriteAll(image, "");
    fs::resize_file(image, 4 << 20);
    if (std::system(("mkfs.vfat '" + image.string() + "' >/dev/null 2>&1 && fusefat -o rw+ '" + image.string() +
                     "' '" + mnt.string() + "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        GTEST_SKIP() << "no mkfs.vfat, fusefat or /dev/fuse here";
    }
    EXPECT_NO_THROW(SaveTableFile(mnt / "new.txt", TableText()));
    EXPECT_EQ(ReadAll(mnt / "new.txt"), TableText());
    WriteAll(mnt / "short.txt", "short");
    EXPECT_NO_THROW(SaveTableFile(mnt / "short.txt", TableText()));
    EXPECT_EQ(ReadAll(mnt / "short.txt"), TableText());
    EXPECT_NO_THROW(SaveTableFile(mnt / "new.txt", "shorter"));
    EXPECT_EQ(ReadAll(mnt / "new.txt"), "shorter");
    EXPECT_EQ(Listing(mnt), (std::set<std::string>{"new.txt", "short.txt"}));
    ::umount2(mnt.c_str(), MNT_DETACH);
}

// ---------------------------------------------------------------------------
// Files of the user's named like what a save makes stay as they are.

// A file the user names like a temporary is saved like any other, and
// stays.
TEST_F(TableFileTest, SavedFileNamedLikeATemporaryStays) {
    const fs::path file = dir_ / ".cohensf2-abcdefgh";
    for (const char* bytes : {"new", "rewritten"}) {  // a new file, then by rename
        SaveTableFile(file, bytes);
        SaveTableFile(dir_ / "other.txt", "x");
        ASSERT_TRUE(fs::exists(file)) << "gone after saving " << bytes;
        EXPECT_EQ(ReadAll(file), bytes);
    }
}

// A backup that cannot sit beside its file (the folder takes no new
// names) goes to ~/.local/state/cohensf2. Its missing levels are made in a
// home of the saver's own and stay; a home that is missing or another
// user's is never written, and a private folder that is another user's
// or open to others is never used: the save is then refused, the file
// as it was.
TEST_F(TableFileTest, PrivateFolderIsTheSaversOwnOrTheSaveIsRefused) {
    const ScopedEnv no_state_home("XDG_STATE_HOME", nullptr);
    const bool root = ::geteuid() == 0;
    // user::rwx user:65534:rwx group::--- mask::rwx other::---, in the
    // kernel's xattr form: 0700 but for a named user, whose entry shows in
    // the group bits.
    const std::vector<std::uint8_t> named_user = {2, 0, 0, 0, 1, 0, 7, 0, 0xff, 0xff, 0xff, 0xff, 2, 0, 7, 0,
                                                  0xfe, 0xff, 0, 0, 4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,
                                                  0x10, 0, 7, 0, 0xff, 0xff, 0xff, 0xff, 0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    struct Case {
        const char* home;
        bool needs_root;
        std::function<void(const fs::path&)> make;  // the home, made by the case
        bool saved;
    };
    const auto private_folder = [](const fs::path& home) { return home / ".local" / "state" / "cohensf2"; };
    const auto with_folder = [&](mode_t mode) {
        return [&, mode](const fs::path& home) {
            fs::create_directories(private_folder(home));
            ASSERT_EQ(::chmod(private_folder(home).c_str(), mode), 0);
        };
    };
    const std::vector<Case> cases = {
        {"missing", false, [](const fs::path&) {}, false},
        {"empty", false, [](const fs::path& home) { fs::create_directory(home); }, true},
        {"with the folder, left empty by a killed save", false, with_folder(0700), true},
        {"another user's", true,
         [](const fs::path& home) {
             fs::create_directory(home);
             ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
         },
         false},
        {"with another user's folder", true,
         [&](const fs::path& home) {
             with_folder(0700)(home);
             ASSERT_EQ(::chown(private_folder(home).c_str(), 65534, 65534), 0);
         },
         false},
        {"whose .local is a link (a dotfile manager's)", false,
         [&](const fs::path& home) {
             fs::create_directories(home);
             fs::create_directory(dir_ / "dotfiles-local");
             fs::create_directory_symlink(dir_ / "dotfiles-local", home / ".local");
         },
         true},
        {"whose folder is a link", false,
         [&](const fs::path& home) {
             fs::create_directories(home / ".local" / "state");
             fs::create_directory(dir_ / "elsewhere");
             fs::permissions(dir_ / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(dir_ / "elsewhere", private_folder(home));
         },
         false},
        {"with a folder of mode 0750", false, with_folder(0750), false},
        {"with a folder open to a named user", false,
         [&](const fs::path& home) {
             with_folder(0700)(home);
             ASSERT_EQ(::setxattr(private_folder(home).c_str(), "system.posix_acl_access", named_user.data(),
                                  named_user.size(), 0),
                       0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        if (c.needs_root && !root) continue;
        const fs::path home = dir_ / (std::string("home ") + c.home);
        c.make(home);
        const bool existed = fs::exists(home);
        const std::set<std::string> home_before = existed ? Listing(home) : std::set<std::string>{};
        const ScopedEnv home_env("HOME", home.c_str());
        const fs::path folder = dir_ / (std::string("closed ") + c.home);
        fs::create_directory(folder);
        WriteAll(folder / "t.txt", "old");
        fs::create_hard_link(folder / "t.txt", folder / "second");
        if (!ShutFolder(folder)) GTEST_SKIP() << "root writes any folder, and no chattr +a here";
        if (c.saved) {
            SaveTableFile(folder / "t.txt", "new");
            EXPECT_EQ(ReadAll(folder / "second"), "new");
            EXPECT_EQ(Listing(home), std::set<std::string>{".local"});
            EXPECT_TRUE(fs::is_empty(private_folder(home)));
            EXPECT_EQ(ModeOf(private_folder(home)), 0700U);
        } else {
            EXPECT_THROW(SaveTableFile(folder / "t.txt", "new"), EFCreateError);
            EXPECT_EQ(ReadAll(folder / "second"), "old");
            EXPECT_EQ(fs::exists(home), existed) << "a home was made";
            if (existed) {
                EXPECT_EQ(Listing(home), home_before);
            }
            if (fs::exists(private_folder(home))) {
                EXPECT_TRUE(fs::is_empty(private_folder(home)));
            }
        }
        OpenFolder(folder);
    }
}

// A file whose owner may not write it (mode 0464: only its group may) is
// not replaced by its owner's save, even where the folder would allow it.
TEST_F(SharedFileTest, OwnerWithoutWritePermissionCannotReplace) {
    const fs::path folder = dir_ / "open";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    WriteAll(folder / "t.txt", "old");
    ASSERT_EQ(::chown((folder / "t.txt").c_str(), 1002, 1002), 0);
    ASSERT_EQ(::chmod((folder / "t.txt").c_str(), 0464), 0);
    EXPECT_EQ(SaveAs(1002, 1002, {}, folder / "t.txt", "new"), kCannotCreate);
    EXPECT_EQ(ReadAll(folder / "t.txt"), "old");
}

// The same for a user saving their own file of mode 0464 in their own
// folder, which could take a rename: no root needed, so it runs in any
// package build. Root may write such a file, so it is skipped there.
TEST_F(TableFileTest, OwnFileWithoutWritePermissionIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write a file with any write bit";
    WriteAll(dir_ / "t.txt", "old");
    ASSERT_EQ(::chmod((dir_ / "t.txt").c_str(), 0464), 0);
    EXPECT_THROW(SaveTableFile(dir_ / "t.txt", "new"), EFCreateError);
    EXPECT_EQ(ReadAll(dir_ / "t.txt"), "old");
    EXPECT_EQ(ModeOf(dir_ / "t.txt") & 0777, 0464U);
}

// Links of /proc name open files and other processes' views; their text
// would lead to some other file. They are refused, never followed.
TEST_F(TableFileTest, ProcLinksAreNeverFollowedAsText) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    const int open_file = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open_file, 0);
    for (const std::string& path : {"/proc/self/fd/" + std::to_string(open_file),
                                    "/proc/" + std::to_string(::getpid()) + "/root" + file.string(),
                                    "/proc/self/cwd/" + file.string().substr(1)}) {
        SCOPED_TRACE(path);
        const fs::path cwd = fs::current_path();
        fs::current_path("/");
        EXPECT_THROW(SaveTableFile(path, "new"), EFCreateError);
        fs::current_path(cwd);
        EXPECT_EQ(ReadAll(file), "old");
    }
    ::close(open_file);
}

// Holds a lock on `file` in a child process until this guard goes (or the
// child ends by itself); `lock` runs in the child on a descriptor opened
// with `flags`.
class HeldByAnother {
public:
    HeldByAnother(const fs::path& file, int flags, const std::function<void(int)>& lock) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
            lock(fd);
            (void)!::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        held_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HeldByAnother() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // For a child that ends by itself.
    void WaitForEnd() {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    HeldByAnother(const HeldByAnother&) = delete;
    HeldByAnother& operator=(const HeldByAnother&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Whoever may read a file can lock it for reading: flock(), a POSIX
// record lock or an open file description's lock (each over the whole
// file and beyond), or take a lease on it. None of them may hold up, or
// fail, a save of it on either route; a lease is broken, as for any writer.
TEST_F(TableFileTest, ReadersLocksNeverHoldUpASave) {
    const auto record_lock = [](int command) {
        return [command](int fd) {
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            ::fcntl(fd, command, &lock);
        };
    };
    struct Case {
        const char* lock;
        std::function<void(int)> take;
    };
    const std::vector<Case> cases = {{"flock, exclusive", [](int fd) { ::flock(fd, LOCK_EX); }},
                                     {"flock, shared", [](int fd) { ::flock(fd, LOCK_SH); }},
                                     {"POSIX read lock", record_lock(F_SETLK)},
                                     {"OFD read lock", record_lock(F_OFD_SETLK)},
                                     {"read lease", [](int fd) {
                                          // Let go when the kernel asks, as a lease holder does.
                                          static int lease = -1;
                                          lease = fd;
                                          std::signal(SIGIO, [](int) { ::fcntl(lease, F_SETLEASE, F_UNLCK); });
                                          ::fcntl(fd, F_SETLEASE, F_RDLCK);
                                      }}};
    for (const Case& c : cases) {
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(std::string(c.lock) + (in_place ? ", in place" : ", by rename"));
            const fs::path folder = dir_ / (std::string(c.lock) + (in_place ? " in place" : ""));
            fs::create_directory(folder);
            const fs::path file = folder / "t.txt";
            WriteAll(file, "old");
            if (in_place) fs::create_hard_link(file, folder / "second");
            const HeldByAnother reader(file, O_RDONLY, c.take);
            ASSERT_TRUE(reader.held());
            EXPECT_NO_THROW(SaveTableFile(file, "new"));
            EXPECT_EQ(ReadAll(file), "new");
        }
    }
}

// The turn of an in-place save: a write lock on the file's last possible
// byte. A save waits while another holds it, and writes after it; a
// writer that never lets go delays a save by the wait, and no more.
TEST_F(TableFileTest, InPlaceSaveWaitsForTheTurnAndNoLonger) {
    struct Case {
        const char* holder;
        bool lets_go;
        std::chrono::milliseconds wait;
    };
    for (const Case& c : {Case{"an earlier save that ends", true, kTurnWait},
                          Case{"a writer that never lets go", false, std::chrono::milliseconds(200)}}) {
        SCOPED_TRACE(c.holder);
        const fs::path folder = dir_ / (c.lets_go ? "ends" : "never");
        fs::create_directory(folder);
        const fs::path file = folder / "t.txt";
        WriteAll(file, "old");
        fs::create_hard_link(file, folder / "second");
        {
            HeldByAnother holder(file, O_RDWR, [&](int fd) {
                struct flock turn {};
                turn.l_type = F_WRLCK;
                turn.l_whence = SEEK_SET;
                turn.l_start = std::numeric_limits<off_t>::max();
                turn.l_len = 1;
                ::fcntl(fd, F_OFD_SETLK, &turn);
                if (!c.lets_go) return;
                std::thread([&] {
                    ::usleep(300000);
                    WriteAll(file, "the earlier save's");
                    ::_exit(0);  // the turn goes with the process
                }).detach();
            });
            ASSERT_TRUE(holder.held());
            EXPECT_NO_THROW(SaveTableFile(file, "new", c.wait));
            if (c.lets_go) holder.WaitForEnd();
        }
        EXPECT_EQ(ReadAll(file), "new") << "the save did not wait for the earlier one";
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.txt", "second"}));
    }
}

// The kernel's sticky-folder rules at their strictest level
// (fs.protected_symlinks=1, fs.protected_regular=2), from stat values
// alone, so that no case needs root.
TEST(StickyFolderRuleTest, FollowsTheKernelsStrictestLevel) {
    using save::Entry;
    constexpr uid_t kUs = 1001, kFolderOwner = 1000, kOther = 1002;
    struct Case {
        mode_t folder_mode;
        Entry entry;
        uid_t entry_owner;
        bool forbidden;
    };
    const Case cases[] = {
        {01777, Entry::kFile, kOther, true},         // /tmp: another user's file
        {01777, Entry::kLink, kOther, true},         // and link
        {01777, Entry::kFile, kUs, false},           // our own
        {01777, Entry::kFile, kFolderOwner, false},  // the folder owner's
        {01777, Entry::kLink, kFolderOwner, false},
        {01770, Entry::kFile, kOther, true},         // group-writable: files only
        {01770, Entry::kLink, kOther, false},
        {01755, Entry::kFile, kOther, false},        // sticky, writable by its owner only
        {00777, Entry::kFile, kOther, false},        // not sticky
        {00777, Entry::kLink, kOther, false},
    };
    for (const Case& c : cases) {
        struct stat folder {};
        folder.st_mode = S_IFDIR | c.folder_mode;
        folder.st_uid = kFolderOwner;
        SCOPED_TRACE(testing::Message() << std::oct << c.folder_mode << std::dec << " entry of " << c.entry_owner
                                        << (c.entry == Entry::kLink ? " (link)" : " (file)"));
        EXPECT_EQ(save::StickyFolderForbids(folder, c.entry, c.entry_owner, kUs), c.forbidden);
    }
    // Where we own the folder, another user's file is still refused, as
    // the kernel does; our own is not.
    struct stat ours {};
    ours.st_mode = S_IFDIR | 01777;
    ours.st_uid = kUs;
    EXPECT_TRUE(save::StickyFolderForbids(ours, Entry::kFile, kOther, kUs));
    EXPECT_FALSE(save::StickyFolderForbids(ours, Entry::kFile, kUs, kUs));
}

// Names derived from a file's are cut to the system's limit at a character
// boundary, never inside a UTF-8 sequence.
TEST(DerivedNameTest, CutsAtACharacterBoundary) {
    const std::string suffix = ".cohensf2-backup";
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
    std::string many_e, many_euro, many_clef;
    for (int i = 0; i < 130; ++i) many_e += e_acute;
    for (int i = 0; i < 90; ++i) many_euro += euro;
    for (int i = 0; i < 70; ++i) many_clef += clef;
    const std::size_t room = 255 - 1 - suffix.size();  // 238
    const Case cases[] = {
        {"t.txt", "t.txt"},
        {std::string(300, 'n'), std::string(room, 'n')},
        {many_e, many_e.substr(0, 238)},                   // 119 whole characters
        {"x" + many_e, ("x" + many_e).substr(0, 237)},     // the 119th would be cut
        {many_euro, many_euro.substr(0, 237)},             // 79 whole characters
        {"xy" + many_clef, ("xy" + many_clef).substr(0, 238)},
        {"x" + many_clef, ("x" + many_clef).substr(0, 237)},
    };
    for (const Case& c : cases) {
        const std::string derived = save::DerivedName(".", c.name, suffix);
        EXPECT_LE(derived.size(), 255U);
        EXPECT_EQ(derived, "." + c.kept + suffix) << c.name.size() << " bytes";
    }
}

}  // namespace
}  // namespace cohensf2
