// Saving the table window's text as a plain-text file.
#pragma once

#include <string>
#include <string_view>

namespace cohensf2 {

// The editor's text with every line break written as CR LF: a lone LF
// becomes CR LF, an existing CR LF stays as it is. Nothing is added at
// the end. "a\nb\n" -> "a\r\nb\r\n";  "a\r\nb" -> "a\r\nb";  "" -> "".
std::string WithCrLfLineBreaks(std::string_view text);

// Writes `bytes` as the whole content of the file `path`, replacing any
// file of that name without asking. Any path the system accepts works.
//
// The path is resolved here, one name at a time, relative to descriptors,
// never by the kernel in one go. A symbolic link, at any place in the path
// and at any hop of a chain (at most 40 in all), is followed only where
// the kernel's fs.protected_symlinks would follow it, even where that
// setting is off: in a sticky, world-writable folder (such as /tmp) only a
// link of our own or of the folder's owner. The file a link finally names
// is saved as if it had been named directly; the link stays. A link on a
// kernel filesystem such as /proc (/proc/self/fd/N, /proc/PID/cwd, and so
// /dev/stdout) names an open file, not a path, and is refused.
//
// How a file is replaced, decided for each save:
//  - By rename, the usual case: a new file is written while it has no name
//    (O_TMPFILE; else a claimed ".cohensf2-XXXXXXXX.new" created with
//    O_EXCL, see below), given
//    the old file's owner, group, mode, access lists and extended
//    attributes, synced, and renamed over `path`. As on any write by
//    someone other than root, set-user-id and set-group-id bits and file
//    capabilities are not kept on either route: the kernel drops them. Only where it can be all
//    that: a regular file with one link, not a mount point, without inode
//    flags (chattr) the new file would lack, in a folder we may write that
//    is neither append-only nor immutable. On a filesystem that keeps no
//    owners or modes (vfat, exfat, FUSE answering ENOSYS) there is nothing
//    of them to keep.
//  - Otherwise in place, under a write lock on the file (an OFD lock,
//    which needs the file open for writing, so that a reader's flock()
//    never holds it up) held for the whole save (a save that finds the
//    file locked waits up to five seconds): first the old bytes are copied to a named, synced backup,
//    ".<name>.cohensf2-backup" in the same folder, or where that folder
//    cannot take it (not writable, append-only, name too long) in the
//    private folder $XDG_STATE_HOME/cohensf2 (else ~/.local/state/cohensf2,
//    else $TMPDIR/cohensf2-<uid>, or where someone else holds that name a
//    fresh $TMPDIR/cohensf2-<uid>-XXXXXX; 0700) as "<name>.<dev>-<inode>.
//    cohensf2-backup". Its missing levels are made only below a base that
//    exists (a HOME of ours); the folder, once empty, goes with the
//    backup, and so do the levels above it that the save made. The backup
//    belongs to the file's owner and group where we may give it them
//    (else to us), with the file's read and write bits and no more. Then
//    the file is written, shortened if the new content is shorter, and
//    synced, and the backup is removed. On failure
//    the old bytes are put back and synced, and the backup then removed
//    (kept if putting back failed). The file keeps its inode and with it
//    everything else, hard links included.
//  - In a sticky, world-writable folder a file with more than one link is
//    never written in place: its name may have been planted there
//    (fs.protected_hardlinks). It is replaced by rename, or refused.
// A file is opened for reading or writing only through an O_PATH
// descriptor whose type was checked first (reopened by /proc/self/fd), so
// a name swapped to a FIFO or a device is never opened; without /proc the
// name is opened with O_NONBLOCK and the inode compared instead. A new file gets mode 0666 less the umask (or
// the folder's default access list) and appears under its name only once
// complete; if the save then fails, the name is removed again.
//
// After a kill at any moment, `path` holds the old bytes or the new ones
// whole, or its backup holds the old bytes whole.
//
// A file is removed or replaced only when it is provably the leftover of
// an ended save of ours, never by its name alone: a user may name a file
// anything, ".cohensf2-abcdefgh" or ".t.txt.cohensf2-backup" included.
// Every temporary and backup is marked with the extended attribute
// "user.cohensf2.made-by", whose value is these fields separated by NUL:
// "1", the boot id, the process id, the process's start (field 22 of
// /proc/<pid>/stat), the name the file was made under, and for a backup
// its name and the "<dev>-<inode>" (hexadecimal) of the file it keeps. A
// nameless temporary is marked before it gets a name. Where the
// filesystem has no O_TMPFILE, a temporary's name is first claimed, in one
// step, by a symbolic link ".cohensf2-XXXXXXXX" whose text is
// "cohensf2-claim:1:<boot id>:<process id>:<start>"; the file is then
// created as that name plus ".new" and marked at once, and the claim goes
// when the save ends. A saved file drops the mark (and a mark left by a
// kill names another name). A leftover is a regular file of ours carrying
// a mark for its present name, whose save has ended (another boot, no
// such process with that start, or one not yet reaped), and that no one
// holds locked; or a claim of ours whose save has ended, with its ".new"
// file if that is a regular file of ours marked by that save, or
// unmarked and empty.
// The next save of a file removes the leftover temporaries of earlier
// saves of it (see TemporaryNameFor) and its leftover backups, beside it
// and in the private folder, with their temporaries. It never lists a
// folder, so its cost does not grow with what else the folder holds. The
// save's own file is never removed. Where a filesystem keeps no user
// extended attributes, no file is proven a leftover by a mark, so only a
// claim goes, with its file while that is still empty. Where it has
// neither O_TMPFILE nor symbolic links, the temporary is created under its
// slot name itself, and a kill between its creation and its mark (the next
// call) leaves it unmarked, and so there.
//
// Throws EFCreateError("Cannot create file <path>"), with nothing created
// or changed, when: a folder on the way is missing or not a folder; the
// name is empty, ".", "..", ends in "/", is too long or holds NUL; a link
// may not be followed or the chain is too long; `path` is a folder or not
// a regular file, or lies on a filesystem that is not storage (procfs,
// sysfs, debugfs and the like); the file has no write permission bit
// (even for root) or we may not write it, or may write but not read it
// (its identity and old bytes could not be kept); another save holds it
// locked for five seconds; no backup could be made; the folder is not
// writable for a new file. In a sticky, world-writable folder a file that
// belongs neither to us nor to the folder's owner is never replaced, as
// the kernel's fs.protected_regular does.
//
// Throws EOutOfResources("Failed to Save Stream") when a write, truncate,
// sync (the folder's too; EINVAL from a folder that cannot be synced is
// not a failure), close, link or rename fails. The old file is then left
// byte for byte, except where the failure came after the rename, when the
// new content is in place but may not be durable.
void SaveTableFile(const std::string& path, std::string_view bytes);

// The names a save of the file `name` tries first for its temporaries
// in that file's folder, and where the next save of that file looks for
// leftovers: ".cohensf2-" and eight letters or digits worked out from
// `name` and `slot` (0 to kTemporarySlots - 1), the same on every system.
// Where others hold all of them, a save takes random names, which no save
// tidies.
inline constexpr int kTemporarySlots = 4;
std::string TemporaryNameFor(std::string_view name, int slot);

std::string CannotCreateFileMessage(std::string_view path);
inline constexpr std::string_view kFailedToSaveStreamMessage = "Failed to Save Stream";

}  // namespace cohensf2
