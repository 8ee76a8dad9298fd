#include "logic/table_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

[[noreturn]] void ThrowCannotCreate(const std::string& path) {
    throw EFCreateError(CannotCreateFileMessage(path));
}

[[noreturn]] void ThrowFailedToSave() { throw EOutOfResources(std::string(kFailedToSaveStreamMessage)); }

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // close() reports deferred write errors (NFS, quota), so check it.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { path_.clear(); }

private:
    int fd_;
    std::string path_;
};

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A fresh name in `folder` that no one else chose; created with O_EXCL,
// with mode 0666 so that the kernel applies the umask as for any new file.
int CreateTemporary(const std::string& folder, std::string& temp_path) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".cohensf2-";
        for (int i = 0; i < 8; ++i) name += kAlphabet[pick(entropy)];
        temp_path = folder + "/" + name;
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

void SaveTableFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.find('\0') != std::string::npos || path.size() >= PATH_MAX) {
        ThrowCannotCreate(path);
    }

    // Replace what a symbolic link points at, not the link itself.
    std::string target = path;
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) ThrowCannotCreate(path);
        target = resolved;
        std::free(resolved);
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") ThrowCannotCreate(path);

    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0) {
        ThrowCannotCreate(path);
    }
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max > 0 && name.size() > static_cast<std::size_t>(name_max)) ThrowCannotCreate(path);

    struct stat old_info {};
    const bool replacing = ::stat(target.c_str(), &old_info) == 0;
    if (replacing) {
        // Root could write a file without write bits; honour the bits anyway.
        if (!S_ISREG(old_info.st_mode) || (old_info.st_mode & 0222) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            ThrowCannotCreate(path);
        }
    } else if (errno != ENOENT) {
        ThrowCannotCreate(path);
    }

    std::string temp_path;
    const int fd = CreateTemporary(folder, temp_path);
    if (fd < 0) ThrowCannotCreate(path);
    TemporaryFile temp(fd, temp_path);

    if (replacing) {
        // Keep the old owner where we may (only root can) and the old bits.
        if (::fchown(temp.fd(), old_info.st_uid, old_info.st_gid) != 0) {
            // Not permitted for ordinary users; the file is then theirs.
        }
        if (::fchmod(temp.fd(), old_info.st_mode & 07777) != 0) ThrowFailedToSave();
    }
    if (!WriteAll(temp.fd(), bytes) || ::fsync(temp.fd()) != 0 || !temp.Close()) ThrowFailedToSave();
    if (::rename(temp.path().c_str(), target.c_str()) != 0) ThrowFailedToSave();
    temp.Keep();

    // Make the rename itself durable; the content is already safe.
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        (void)::fsync(dir_fd);
        ::close(dir_fd);
    }
}

}  // namespace cohensf2
