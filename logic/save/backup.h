// The backup of an in-place rewrite: the old bytes, named and synced
// before the file's first byte changes.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "logic/save/descriptor.h"
#include "logic/save/place.h"

namespace cohensf2::save {

class Backup {
public:
    // Copies the content of `fd` (the file `file` at `place`) into a new
    // backup under the first free name of its series, beside the file
    // where `beside` and a name is free there, else in the saver's private
    // folder; syncs it and its name. False, with nothing of its own left,
    // where it cannot.
    bool Make(const Place& place, bool beside, int fd, const struct stat& file);

    // How many old bytes it holds.
    off_t size() const { return size_; }

    // Puts the old bytes back into `fd` and syncs them.
    bool PutBack(int fd) const;

    // Removes the backup, if its name is still the backup's.
    void Remove();

private:
    // The backup in `folder` (`readable` for its sync), named
    // prefix + name + key + ".cohensf2-backup", then with "-1", "-2", ...
    bool MakeIn(int folder, int readable, std::string_view prefix, const std::string& name, const std::string& key,
                int fd, const struct stat& file);

    Descriptor folder_;
    std::string name_;
    Descriptor content_;
    off_t size_ = 0;
};

}  // namespace cohensf2::save
