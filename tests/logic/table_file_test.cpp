#include "logic/table_file.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>
#include <iterator>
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

// chattr +<flag> / -<flag>; false where not permitted or not supported.
bool SetInodeFlag(const fs::path& p, int flag, bool on) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | flag) : (flags & ~flag);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool SetImmutable(const fs::path& p, bool on) { return SetInodeFlag(p, FS_IMMUTABLE_FL, on); }

int InodeFlagsOf(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0) ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (fd >= 0) ::close(fd);
    return flags;
}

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

TEST_F(TableFileTest, ReplacesALongerFileAndAnyExtensionGetsPlainText) {
    WriteAll(dir_ / "old.txt", std::string(5000, 'x'));
    SaveTableFile(dir_ / "old.txt", "kort\r\n");
    EXPECT_EQ(ReadAll(dir_ / "old.txt"), "kort\r\n");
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

TEST_F(TableFileTest, SymbolicLinksAreFollowed) {
    WriteAll(dir_ / "real.txt", "old");
    fs::create_symlink("real.txt", dir_ / "link.txt");
    SaveTableFile(dir_ / "link.txt", "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(ReadAll(dir_ / "real.txt"), "new");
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

TEST_F(TableFileTest, HardLinksShareTheNewText) {
    WriteAll(dir_ / "a.txt", "old");
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
    SaveTableFile(dir_ / "a.txt", TableText());
    EXPECT_EQ(ReadAll(dir_ / "b.txt"), TableText());
    EXPECT_EQ(StatOf(dir_ / "a.txt").st_ino, StatOf(dir_ / "b.txt").st_ino);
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

// In place, a failed write puts the old bytes back: here the second name
// of a hard link forces the in-place route and a file-size limit fails it.
TEST_F(TableFileTest, FailedInPlaceWritePutsTheOldBytesBack) {
    const std::string old(60, 'o');
    WriteAll(dir_ / "a.txt", old);
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
    {
        const FileSizeLimit limit(100);
        EXPECT_THROW(SaveTableFile(dir_ / "a.txt", TableText()), EOutOfResources);
    }
    EXPECT_EQ(ReadAll(dir_ / "b.txt"), old);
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


// A second name in a sticky, world-writable folder may have been planted
// by anyone: the file behind it is never written through it.
TEST_F(TableFileTest, HardLinkInAStickyFolderIsNeverWrittenThrough) {
    const fs::path shared = StickyFolder("s");
    WriteAll(dir_ / "secret", "secret");
    fs::create_hard_link(dir_ / "secret", shared / "report");
    try {
        SaveTableFile(shared / "report", "table");
        EXPECT_EQ(ReadAll(shared / "report"), "table");
    } catch (const EFCreateError&) {
        EXPECT_EQ(ReadAll(shared / "report"), "secret");
    }
    EXPECT_EQ(ReadAll(dir_ / "secret"), "secret");
    EXPECT_EQ(Listing(shared), std::set<std::string>{"report"});
}

// chattr flags that a renamed copy would lose keep the file in place.
TEST_F(TableFileTest, InodeFlagsAreKept) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    if (!SetInodeFlag(file, FS_NODUMP_FL, true) || !SetInodeFlag(file, FS_NOATIME_FL, true)) {
        GTEST_SKIP() << "this filesystem has no chattr +d +A";
    }
    SaveTableFile(file, TableText());
    EXPECT_EQ(InodeFlagsOf(file) & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
    EXPECT_EQ(ReadAll(file), TableText());
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
    EXPECT_TRUE(!fs::exists(PrivateFolder()) || fs::is_empty(PrivateFolder()));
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

// Through a dangling link the target is created, and only once complete.
TEST_F(TableFileTest, DanglingLinkGetsItsTargetOnlyWhenTheSaveSucceeds) {
    fs::create_symlink("target.txt", dir_ / "link.txt");
    {
        const FileSizeLimit limit(100);
        EXPECT_THROW(SaveTableFile(dir_ / "link.txt", TableText()), EOutOfResources);
    }
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"link.txt"});
    SaveTableFile(dir_ / "link.txt", TableText());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(ReadAll(dir_ / "target.txt"), TableText());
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
// Tidying removes only what it can prove is a leftover of ours.

// Files named like temporaries, each kept or removed by the next save into
// their folder according to what proves them leftovers.
TEST_F(TableFileTest, TidyingRemovesOnlyProvenLeftovers) {
    const std::string boot = KernelLine("/proc/sys/kernel/random/boot_id");
    const pid_t ended = EndedPid();
    const std::string here = StartOf(::getpid());
    // A save that has ended but is not yet reaped (its parent, strace say,
    // was killed with it): its process number and start still show.
    const pid_t unreaped = ::fork();
    if (unreaped == 0) ::_exit(0);
    const std::string stat_path = "/proc/" + std::to_string(unreaped) + "/stat";
    while (KernelLine(stat_path.c_str()).find(") Z ") == std::string::npos) ::usleep(1000);
    const std::string unreaped_start = StartOf(unreaped);
    // Each case a leftover of a save of its own file, f<i>.txt, at the
    // first name the next save of that file looks at.
    const auto Target = [](int i) {
        std::ostringstream name;
        name << 'f' << i << ".txt";
        return name.str();
    };
    const auto Slot = [&](int i) { return TemporaryNameFor(Target(i), 0); };
    struct Case {
        std::string name;
        std::function<bool(const fs::path&)> mark;  // false: no marks here
        bool removed;
    };
    const std::vector<Case> cases = {
        {Slot(0), [](const fs::path&) { return true; }, false},  // the user's own, unmarked
        {Slot(1), [&](const fs::path& f) { return MarkAs(f, boot, ended, "1", f.filename()); }, true},
        {Slot(2),
         [&](const fs::path& f) { return MarkAs(f, "another-boot", ::getpid(), here, f.filename()); }, true},
        {Slot(3), [&](const fs::path& f) { return MarkAs(f, boot, ::getpid(), here, f.filename()); },
         false},  // its save still runs
        {Slot(4), [&](const fs::path& f) { return MarkAs(f, boot, ended, "1", TemporaryNameFor(Target(4), 1)); },
         false},  // made under another name: a saved file whose mark stayed
        {Slot(5),
         [&](const fs::path& f) { return MarkAs(f, boot, ended, "1", f.filename(), "t.txt\0" "1-2"); },
         false},  // a backup's mark
        {Slot(6), [&](const fs::path& f) { return MarkAs(f, boot, ended, "", f.filename()); },
         false},  // no start to compare
        {Slot(8),
         [&](const fs::path& f) { return MarkAs(f, boot, unreaped, unreaped_start, f.filename()); }, true},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / c.name, "keep");
        if (!c.mark(dir_ / c.name)) GTEST_SKIP() << "no user extended attributes here";
    }
    // A leftover that a live process holds locked.
    WriteAll(dir_ / Slot(7), "keep");
    ASSERT_TRUE(MarkAs(dir_ / Slot(7), boot, ended, "1", Slot(7)));
    const int held = ::open((dir_ / Slot(7)).c_str(), O_RDONLY | O_CLOEXEC);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::flock(held, LOCK_EX);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    for (int i = 0; i <= 8; ++i) SaveTableFile(dir_ / Target(i), "x");
    ::waitpid(unreaped, nullptr, 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(held);
    ::close(ready[0]);
    ::close(ready[1]);
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir_ / c.name), c.removed) << c.name;
    EXPECT_TRUE(fs::exists(dir_ / Slot(7))) << "a locked leftover was removed";
    // Elsewhere in the folder nothing is looked at, a leftover or not.
    const fs::path elsewhere = dir_ / TemporaryNameFor("another.txt", 0);
    WriteAll(elsewhere, "keep");
    ASSERT_TRUE(MarkAs(elsewhere, boot, ended, "1", elsewhere.filename()));
    SaveTableFile(dir_ / "other.txt", "y");
    EXPECT_TRUE(fs::exists(elsewhere));
}

// Where a filesystem has no O_TMPFILE, a save claims its temporary's name
// with a symbolic link whose text names the save, and makes the file as
// that name plus ".new". The next save of the file removes a claim only
// when it is of an ended save, and its file only when that save made it.
TEST_F(TableFileTest, ClaimsAndTheirFilesGoOnlyWhenProvenLeftovers) {
    const std::string boot = KernelLine("/proc/sys/kernel/random/boot_id");
    const pid_t ended = EndedPid();
    const std::string here = StartOf(::getpid());
    const auto Claim = [](const std::string& on_boot, pid_t pid, const std::string& start) {
        std::ostringstream text;
        text << "cohensf2-claim:1:" << on_boot << ':' << pid << ':' << start;
        return text.str();
    };
    const std::string ended_claim = Claim(boot, ended, "1");
    enum class File { kNone, kEmpty, kWithBytes };
    struct Case {
        const char* what;
        std::string text;
        File file;
        std::string mark_pid;  // the file's mark: empty for none, else "ended" or "here"
        bool removed;
    };
    const std::vector<Case> cases = {
        {"the user's link", "elsewhere.txt", File::kNone, "", false},
        {"a claim of an ended save, its file never made", ended_claim, File::kNone, "", true},
        {"a claim of a save ended before it marked its file", ended_claim, File::kEmpty, "", true},
        {"a claim of an ended save and its marked file", ended_claim, File::kWithBytes, "ended", true},
        {"a claim of a save on another boot", Claim("another-boot", ::getpid(), here), File::kNone, "", true},
        {"a claim of a save that still runs", Claim(boot, ::getpid(), here), File::kEmpty, "", false},
        {"an unmarked file with bytes", ended_claim, File::kWithBytes, "", false},
        {"a file marked by another save", ended_claim, File::kWithBytes, "here", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::ostringstream name;
        name << 'c' << i << ".txt";
        const fs::path target = dir_ / name.str();
        const fs::path claim = dir_ / TemporaryNameFor(target.filename().string(), 0);
        const fs::path file = claim.string() + ".new";
        fs::create_symlink(c.text, claim);
        if (c.file != File::kNone) WriteAll(file, c.file == File::kEmpty ? "" : "keep");
        if (!c.mark_pid.empty()) {
            const bool marked = c.mark_pid == "ended" ? MarkAs(file, boot, ended, "1", file.filename())
                                                      : MarkAs(file, boot, ::getpid(), here, file.filename());
            if (!marked) GTEST_SKIP() << "no user extended attributes here";
        }
        SaveTableFile(target, "x");
        EXPECT_EQ(!fs::is_symlink(claim), c.removed) << "the claim";
        if (c.file != File::kNone) {
            EXPECT_EQ(!fs::exists(file), c.removed) << "its file";
        }
        EXPECT_EQ(ReadAll(target), "x");
    }
}

// A file the user names like a temporary is saved like any other, and
// stays; the saved file carries no mark of ours.
TEST_F(TableFileTest, SavedFileNamedLikeATemporaryStays) {
    const fs::path file = dir_ / ".cohensf2-abcdefgh";
    for (const char* bytes : {"new", "rewritten"}) {  // a new file, then by rename
        SaveTableFile(file, bytes);
        SaveTableFile(dir_ / "other.txt", "x");
        ASSERT_TRUE(fs::exists(file)) << "gone after saving " << bytes;
        EXPECT_EQ(ReadAll(file), bytes);
        EXPECT_LT(::getxattr(file.c_str(), "user.cohensf2.made-by", nullptr, 0), 0) << "the mark stayed";
    }
}

// A file of the user's under a backup's name is neither replaced nor
// removed, on either route; the backup then goes to the private folder.
TEST_F(TableFileTest, UsersFileNamedLikeABackupStays) {
    const fs::path file = dir_ / "t.txt", users = dir_ / ".t.txt.cohensf2-backup";
    WriteAll(file, "old");
    WriteAll(users, "mine");
    SaveTableFile(file, "by rename");
    fs::create_hard_link(file, dir_ / "second");
    SaveTableFile(file, "in place");
    EXPECT_EQ(ReadAll(users), "mine");
    EXPECT_EQ(ReadAll(dir_ / "second"), "in place");
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"t.txt", "second", ".t.txt.cohensf2-backup"}));
}

// A backup kept in the private folder (the name is too long for one beside
// the file) leaves no folder behind, and none is made above a home that
// does not exist; the levels above the folder that were there before stay.
TEST_F(TableFileTest, PrivateBackupLeavesNoFolderBehind) {
    const std::string name(240, 'n');
    struct Case {
        const char* what;
        std::function<fs::path()> home;  // made by the case
        std::set<std::string> left;       // what is then in the home
    };
    const std::vector<Case> cases = {
        {"no home", [&] { return dir_ / "nonexistent"; }, {}},
        {"an empty home", [&] { fs::create_directory(dir_ / "home1"); return dir_ / "home1"; }, {}},
        {"a home with the folder, left empty by a killed save",
         [&] {
             fs::create_directories(dir_ / "home2" / ".local" / "state" / "cohensf2");
             fs::permissions(dir_ / "home2" / ".local" / "state" / "cohensf2", fs::perms::owner_all);
             return dir_ / "home2";
         },
         {".local"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = c.home();
        const ScopedEnv home_env("HOME", home.c_str());
        const fs::path file = dir_ / name;
        WriteAll(file, "old");
        fs::create_hard_link(file, dir_ / "second");
        SaveTableFile(file, "new");
        EXPECT_EQ(ReadAll(dir_ / "second"), "new");
        if (home == dir_ / "nonexistent") {
            EXPECT_FALSE(fs::exists(home)) << "a home was made";
        } else {
            EXPECT_EQ(Listing(home), c.left);
            EXPECT_FALSE(fs::exists(home / ".local" / "state" / "cohensf2"));
        }
        EXPECT_FALSE(fs::exists(PrivateFolder())) << "the folder under TMPDIR stayed";
        fs::remove(dir_ / "second");
    }
}

// A leftover backup of the file, marked by an ended save, goes with the
// next save of that file, beside it or in the private folder.
TEST_F(TableFileTest, LeftoverBackupsOfTheFileGoWithItsNextSave) {
    const std::string boot = KernelLine("/proc/sys/kernel/random/boot_id");
    const pid_t ended = EndedPid();
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    const std::string key = KeyOf(file);
    const fs::path beside = dir_ / ".t.txt.cohensf2-backup";
    fs::create_directories(PrivateFolder());
    fs::permissions(PrivateFolder(), fs::perms::owner_all);
    const fs::path kept = PrivateFolder() / ("t.txt." + key + ".cohensf2-backup");
    for (const fs::path& backup : {beside, kept}) {
        WriteAll(backup, "old");
        if (!MarkAs(backup, boot, ended, "1", ".cohensf2-bbbbbbbb", backup.filename().string() + '\0' + key)) {
            GTEST_SKIP() << "no user extended attributes here";
        }
    }
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "by rename");
        if (in_place) fs::create_hard_link(file, dir_ / "second");
        SaveTableFile(file, "new");
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_FALSE(fs::exists(PrivateFolder())) << "the emptied private folder stayed";
        if (in_place) break;
        // The rename gave the file a new inode: mark the backups for it.
        const std::string now = KeyOf(file);
        fs::create_directories(PrivateFolder());
        fs::permissions(PrivateFolder(), fs::perms::owner_all);
        for (const fs::path& backup : {beside, fs::path(PrivateFolder() / ("t.txt." + now + ".cohensf2-backup"))}) {
            WriteAll(backup, "old");
            ASSERT_TRUE(MarkAs(backup, boot, ended, "1", ".cohensf2-bbbbbbbb", backup.filename().string() + '\0' + now));
        }
    }
}

// Root's save never tidies another user's leftovers: a backup may be the
// only copy of that user's old bytes.
TEST_F(TableFileTest, TidyingLeavesOtherUsersLeftoversAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const std::string boot = KernelLine("/proc/sys/kernel/random/boot_id");
    const pid_t ended = EndedPid();
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    const fs::path temporary = dir_ / TemporaryNameFor("t.txt", 0), backup = dir_ / ".t.txt.cohensf2-backup";
    WriteAll(temporary, "theirs");
    WriteAll(backup, "theirs");
    if (!MarkAs(temporary, boot, ended, "1", temporary.filename()) ||
        !MarkAs(backup, boot, ended, "1", ".cohensf2-dddddddd", backup.filename().string() + '\0' + KeyOf(file))) {
        GTEST_SKIP() << "no user extended attributes here";
    }
    for (const fs::path& theirs : {temporary, backup}) ASSERT_EQ(::chown(theirs.c_str(), 1002, 1002), 0);
    SaveTableFile(file, "new");
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(backup));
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

// Where TMPDIR's cohensf2-<uid> is someone else's, a backup that needs the
// private folder goes to a fresh one, which then goes too.
TEST_F(SharedFileTest, TakenPrivateFolderGivesWayToAFreshOne) {
    const fs::path folder = dir_ / "closed";
    fs::create_directory(folder);
    WriteAll(folder / "t.txt", "old");
    fs::create_hard_link(folder / "t.txt", folder / "second");
    for (const fs::path& p : {folder / "t.txt", folder}) ASSERT_EQ(::chown(p.c_str(), 1002, 1002), 0);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory(PrivateFolder(1002));  // root's, mode 0755
    EXPECT_EQ(SaveAs(1002, 1002, {}, folder / "t.txt", "new"), kSaved);
    EXPECT_EQ(ReadAll(folder / "second"), "new");
    EXPECT_EQ(Listing(PrivateFolder(1002).parent_path()), std::set<std::string>{PrivateFolder(1002).filename()});
    fs::permissions(folder, fs::perms::owner_all);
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

// Whoever may read a file can flock() it; that must not hold up, or fail,
// a save of it on either route.
TEST_F(TableFileTest, ReadersFlockNeverHoldsUpASave) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "by rename");
        const fs::path file = dir_ / (in_place ? "linked.txt" : "t.txt");
        WriteAll(file, "old");
        if (in_place) fs::create_hard_link(file, dir_ / "second");
        const HeldByAnother reader(file, O_RDONLY, [](int fd) { ::flock(fd, LOCK_EX); });
        ASSERT_TRUE(reader.held());
        EXPECT_NO_THROW(SaveTableFile(file, "new"));
        EXPECT_EQ(ReadAll(file), "new");
    }
}

// A save that rewrites a file in place waits for another that is doing so
// (it holds a write lock) and writes after it.
TEST_F(TableFileTest, InPlaceSaveWaitsForAnotherWriter) {
    const fs::path file = dir_ / "t.txt";
    WriteAll(file, "old");
    fs::create_hard_link(file, dir_ / "second");
    {
        HeldByAnother writer(file, O_RDWR, [](int fd) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &lock);
            std::thread([fd] {
                ::usleep(300000);
                (void)!::pwrite(fd, "the other writer's", 18, 0);
                ::_exit(0);  // the lock goes with the process
            }).detach();
        });
        ASSERT_TRUE(writer.held());
        EXPECT_NO_THROW(SaveTableFile(file, "new"));
        writer.WaitForEnd();
    }
    EXPECT_EQ(ReadAll(file), "new") << "the save did not wait for the other writer";
}

}  // namespace
}  // namespace cohensf2
