// A link-time seam (-Wl,--wrap) around the system calls a save makes, so
// that a test can see each call, fail it, or act just before it, without
// strace and without privileges.
#pragma once

#include <functional>
#include <string>

namespace seam {

enum class Call { kOpenat, kFsync, kSyncfs, kFchown, kFtruncate, kRenameat, kPwrite, kFsetxattr };

struct Event {
    Call call;
    int fd = -1;           // the descriptor, or the folder's for openat/renameat
    int flags = 0;         // openat's flags, renameat2's
    std::string path;      // openat's path, renameat's new name
};

// Runs before each wrapped call outside the hook itself. Returns 0 to let
// the call run, or the errno to fail it with; for fchown, kPretend skips
// the call and answers success, as a filesystem that ignores owners does.
using Hook = std::function<int(const Event&)>;
inline constexpr int kPretend = -1;
void SetHook(Hook hook);

// How many FIFOs, sockets or devices were opened for reading or writing.
int SpecialFilesOpened();

// True once the wrappers have seen any call: the link flags took effect.
bool Active();

// Makes geteuid() answer `uid` (another user, as far as the save can
// tell), or the truth again with -1.
void ShowEuid(long uid);

}  // namespace seam
