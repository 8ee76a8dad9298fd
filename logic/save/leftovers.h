// Temporaries; the marks and claims that prove temporaries and backups
// ours; and tidying what ended saves left.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "logic/save/descriptor.h"

namespace cohensf2::save {

// What proves a named temporary or backup ours: an extended attribute,
// which no one makes by naming a file (see table_file.h for its value).
// Where a filesystem keeps no such attribute, nothing there is proven
// ours and nothing is ever tidied.
constexpr char kMarkAttribute[] = "user.cohensf2.made-by";

// A file that keeps its name drops the mark; where that fails, the mark
// names another name, so the file is still never taken for a leftover.
void Unmark(int fd);

// What a leftover must be marked as besides its maker: a temporary of a
// file (`backup_name` empty), or the backup `backup_name` of the file
// `key` ("<dev>-<inode>"), at that name or still at its temporary name.
struct Purpose {
    std::string_view backup_name;
    std::string_view key;
};

// A file in `dir` that is to become `target` there, nameless (O_TMPFILE)
// or where the filesystem lacks that, named `name` (O_EXCL) under the
// claim `claim` (see table_file.h), or where it has no symbolic links
// either, unclaimed. A named one is marked as ours (with `backup`, the
// fields a backup's mark adds) by the very next call; either way it is
// then flock()ed, so that tidying never takes a live save's file for a
// leftover. `name` and `claim` stay empty where not needed. -1 when no
// file can be made.
int CreateTemporary(int dir, mode_t mode, const std::string& target, std::string& name, std::string& claim,
                    std::string_view backup = {});

// Gives the nameless (O_TMPFILE) file behind `fd` the name `name` in `dir`:
// through /proc, as any user may, else directly where /proc is missing
// (which needs CAP_DAC_READ_SEARCH).
bool LinkNameless(int fd, int dir, const std::string& name);

// A temporary name for a nameless file, so that it can be renamed over
// `target`; marked as ours before it shows.
bool LinkTemporary(int fd, int dir, const std::string& target, std::string& name, std::string_view backup = {});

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
// if it is provably a leftover of an ended save, made for `purpose`: a
// regular file of ours by owner, looked up before anything is opened, and
// still the same file when it is removed.
bool RemoveLeftover(int dir, const std::string& name, Purpose purpose);

// Removes the temporaries that killed saves of `target` left in the folder
// `dir`: only at the names such a save tries first, so that the cost never
// grows with what else the folder holds, and only provable leftovers.
// `key` names the file whose backup `target` is, if it is one. True if any
// went.
bool TidyTemporaries(int dir, const std::string& target, std::string_view key = {});

}  // namespace cohensf2::save
