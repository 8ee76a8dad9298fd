// Resolving a path one name at a time, to the folder and the file a save
// works on.
#pragma once

#include <string>
#include <sys/stat.h>

#include "logic/save/descriptor.h"

namespace cohensf2::save {

// The folder that holds the file, the file's name there, and the file
// itself as an O_PATH descriptor (invalid where no file has that name yet).
struct Place {
    Descriptor dir;
    struct stat folder {};
    std::string name;
    Descriptor file;
    struct stat info {};
    // The folder opened for reading, for its flags and its sync; invalid
    // where we may not list it.
    Descriptor readable;
};

// Resolves `path` as the kernel would, but with the link rules of shared
// folders applied at every link. False where it may not or cannot.
bool Resolve(const std::string& path, Place& place);

// Opens the file behind an O_PATH descriptor for I/O: the same inode,
// whatever its name now points to, after any lease on it is broken. Where
// /proc is missing, by name, and only if the name still leads to the same
// file (a lease then fails it at once).
int Reopen(const Place& place, int flags);

}  // namespace cohensf2::save
