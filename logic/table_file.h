// Saving the table window's text as a plain-text file.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cohensf2 {

// The editor's text with every line break written as CR LF: a lone LF
// becomes CR LF, an existing CR LF stays as it is. Nothing is added at
// the end. "a\nb\n" -> "a\r\nb\r\n";  "a\r\nb" -> "a\r\nb";  "" -> "".
std::string WithCrLfLineBreaks(std::string_view text);

// Writes `bytes` as the whole content of the file `path`, replacing any
// file of that name without asking. Any path the system accepts works;
// symbolic links are followed as the kernel's protections would (see
// docs/saving.md, which also lists what a killed save may leave behind).
//
// A save creates, replaces or removes only its target and the files it
// made itself in this run. After a kill at any moment, `path` holds the
// old bytes or the new ones whole, or a backup the save made holds the old
// bytes whole: ".<name>.cohensf2-backup" beside it (or the next free name
// with "-1", "-2", ...), or "<name>.<dev>-<inode>.cohensf2-backup" in
// $XDG_STATE_HOME/cohensf2 or ~/.local/state/cohensf2.
//
// Throws EFCreateError("Cannot create file <path>"), with nothing created
// or changed, where the file cannot be saved there at all: a folder on the
// way missing, a bad name or a link that may not be followed, not a
// regular file or not on storage, no write permission bit (even for root)
// or not writable and readable by us, refused by the sticky-folder rule,
// or no backup could be made for an in-place rewrite.
//
// Throws EOutOfResources("Failed to Save Stream") when a write, truncate,
// sync, link or rename fails. The old file is then left byte for byte,
// except where the failure came after the rename, when the new content is
// in place but may not be durable, and where an in-place rewrite failed
// and putting the old bytes back failed too: the old bytes are then in
// the backup, which stays (docs/saving.md).
//
// An in-place rewrite waits up to `turn_wait` for another save of the same
// file to end (see docs/saving.md for which saves keep apart). A table's
// save takes about a millisecond, a sync on a busy disk up to seconds: five
// seconds covers both and is still short for someone who pressed Save.
inline constexpr std::chrono::milliseconds kTurnWait{5000};
void SaveTableFile(const std::string& path, std::string_view bytes, std::chrono::milliseconds turn_wait = kTurnWait);

std::string CannotCreateFileMessage(std::string_view path);
inline constexpr std::string_view kFailedToSaveStreamMessage = "Failed to Save Stream";

}  // namespace cohensf2
