// Giving a new file the old one's owner, mode and attributes; the write
// lock of an in-place save.
#pragma once

#include <sys/stat.h>

#include "logic/save/filesystem.h"

namespace cohensf2::save {

// Makes `to` carry exactly the extended attributes of `from`, access
// lists (system.posix_acl_*) included; also drops what `to` inherited
// from a default access list of the folder.
bool CopyAttributes(int from, int to);

// Gives the new file `fd` the owner, group and mode of `old`, all before
// any name can show it: chown clears set-id bits, so mode follows it.
// A filesystem that cannot store owners or modes has none to keep.
bool GiveIdentity(int fd, const struct stat& old, FileSystemKind kind);

// Waits up to five seconds for a write lock on the whole file, an open file
// description (OFD) lock, which only a descriptor open for writing can
// take: whoever may only read the file cannot hold its owner's save up
// with a flock(). A filesystem without such locks counts as locked.
bool LockFile(int fd);

}  // namespace cohensf2::save
