// The backup of an in-place rewrite, beside the file or in the private folder, and tidying old ones.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "logic/save/descriptor.h"
#include "logic/save/place.h"

namespace cohensf2::save {

class Backup {
public:
    // Copies the content of `fd` (the file `file`) into a named, synced
    // backup, beside it where `use_folder` and the folder can take one,
    // else in the private folder.
    bool Make(const Place& place, bool use_folder, int fd, const struct stat& file);

    // Puts the old bytes back into `fd` and syncs them.
    bool PutBack(int fd) const;

    // Removes the backup, the private folder where it lay once that is
    // empty (a killed save may have made it), and the levels above it that
    // this save made.
    void Remove();

private:
    // `readable` and `readable_error` are the folder opened for reading, for SyncFolder.
    // `file` is the file backed up. A file already under the backup's name
    // is replaced only if it is provably a leftover backup of that file.
    bool MakeIn(Descriptor folder, int readable, int readable_error, const std::string& backup_name, int fd,
                const struct stat& file);

    Descriptor folder_;
    std::string name_;
    std::vector<std::string> made_;
    std::string private_path_;
    Descriptor content_;
    off_t size_ = 0;
};

// Removes the backups that a killed in-place save of this file left,
// beside it and in the private folder, once the file holds a complete new
// content: only those provably its leftover backups.
void TidyBackups(int dir, const std::string& name, const struct stat& file);

}  // namespace cohensf2::save
