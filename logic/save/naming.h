// The names of the files a save makes, and making them without ever
// taking a name that is already there.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace cohensf2::save {

// `prefix` + `name` + `suffix`, with `name` cut at a UTF-8 character
// boundary where the whole would pass kNameMax bytes.
//   DerivedName(".", "t.txt", ".cohensf2-backup") == ".t.txt.cohensf2-backup"
//   a 255-byte "ééé…" name keeps only whole "é"s before the suffix.
std::string DerivedName(std::string_view prefix, std::string_view name, std::string_view suffix);

// A new file in the folder `dir`, made for the file `target` there:
// nameless (O_TMPFILE) where the filesystem allows, else created with
// O_EXCL under a fresh name ".<target>.cohensf2-XXXXXX", which `name`
// gets (empty for a nameless one). -1 where no file can be made.
int CreateNew(int dir, mode_t mode, const std::string& target, std::string& name);

// Gives the nameless file `fd` a fresh name ".<target>.cohensf2-XXXXXX".
bool NameTemporary(int fd, int dir, const std::string& target, std::string& name);

// Gives the file `fd`, nameless (`from` empty) or named `from` in `dir`,
// the name `to` in `dir`, never replacing a file there (errno EEXIST).
bool NameNoReplace(int fd, int dir, const std::string& from, const std::string& to);

// Removes `name` from `dir` if it still names the file `fd`.
void RemoveIfStill(int dir, const std::string& name, int fd);

// A name this save made in `dir` for the file `fd`: removed when the
// guard goes, unless released, and only while it still names that file.
class MadeName {
public:
    MadeName(int dir, int fd, std::string name) : dir_(dir), fd_(fd), name_(std::move(name)) {}
    ~MadeName() { RemoveIfStill(dir_, name_, fd_); }
    MadeName(const MadeName&) = delete;
    MadeName& operator=(const MadeName&) = delete;
    void Set(std::string name) { name_ = std::move(name); }
    void Release() { name_.clear(); }

private:
    int dir_;
    int fd_;
    std::string name_;
};

}  // namespace cohensf2::save
