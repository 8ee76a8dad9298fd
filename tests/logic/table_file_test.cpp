#include "logic/table_file.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logic/exceptions.h"
#include "logic/table.h"

namespace fs = std::filesystem;

namespace cohensf2 {
namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class TableFileTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/cohensf2-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const char* mount_point : {"full", "ro"}) ::umount2((dir_ / mount_point).c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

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
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        SaveTableFile(dir_ / "t.txt", TableText());
    } catch (const EOutOfResources&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadAll(dir_ / "t.txt"), "old content");
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.txt"});
}

}  // namespace
}  // namespace cohensf2
