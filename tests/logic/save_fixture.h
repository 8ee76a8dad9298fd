// What the save tests share: reading and listing files, and a fresh
// folder per test with the private backup folder kept inside the test's
// own temporary space.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "logic/exceptions.h"
#include "logic/table_file.h"

namespace cohensf2 {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

inline std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

inline mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

inline struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// chattr +<flag> / -<flag>; false where not permitted or not supported.
inline bool SetInodeFlag(const fs::path& p, int flag, bool on) {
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

// Shuts a folder to new names: read-only for its owner, or where that
// does not stop us (root), append-only (chattr +a). False where neither
// can. Open again with OpenFolder.
inline bool ShutFolder(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return ::access(folder.c_str(), W_OK) != 0 || SetInodeFlag(folder, FS_APPEND_FL, true);
}

inline void OpenFolder(const fs::path& folder) {
    SetInodeFlag(folder, FS_APPEND_FL, false);
    fs::permissions(folder, fs::perms::owner_all);
}

enum SaveOutcome { kSaved = 0, kCannotCreate = 1, kFailedToSave = 2, kKilled = 3 };

// In a forked child: saves, and ends the child with the outcome as status.
[[noreturn]] inline void SaveAndExit(const fs::path& path, std::string_view bytes) {
    try {
        SaveTableFile(path, bytes);
        ::_exit(kSaved);
    } catch (const EFCreateError&) {
        ::_exit(kCannotCreate);
    } catch (const EOutOfResources&) {
        ::_exit(kFailedToSave);
    } catch (...) {
        ::_exit(8);
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class TableFileTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/cohensf2-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char state_tmpl[] = "/tmp/cohensf2-state-XXXXXX";
        ASSERT_NE(::mkdtemp(state_tmpl), nullptr);
        state_ = state_tmpl;
        // Open to every user the tests switch to; each makes its own
        // <uid> folder there (see SaveAs).
        fs::permissions(state_, fs::perms::all | fs::perms::sticky_bit);
        state_home_.emplace("XDG_STATE_HOME", state_.c_str());
    }
    void TearDown() override {
        for (const char* mount_point : {"full", "ro", "bound", "fat"}) {
            ::umount2((dir_ / mount_point).c_str(), MNT_DETACH);
        }
        // A test that failed half way may have left a folder closed
        // (ShutFolder without its OpenFolder).
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                SetInodeFlag(it->path(), FS_APPEND_FL, false);
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(dir_, ignored);
        fs::remove_all(state_, ignored);
    }
    // A sticky, world-writable folder such as /tmp, inside the test's.
    fs::path StickyFolder(const char* name) const {
        const fs::path folder = dir_ / name;
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        return folder;
    }
    // The private backup folder of this test's own saves.
    fs::path PrivateFolder() const { return state_ / "cohensf2"; }

    fs::path dir_;
    fs::path state_;

private:
    // Backups that cannot sit beside their file go to $XDG_STATE_HOME/cohensf2.
    ScopedEnv home_{"HOME", nullptr};
    std::optional<ScopedEnv> state_home_;
};

}  // namespace cohensf2
