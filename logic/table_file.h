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
// file of that name without asking. Any path the system accepts works:
// everything happens relative to the folder's descriptor.
//
// How a file is replaced, decided for each save:
//  - By rename, the usual case: a new file is written while it has no name
//    (O_TMPFILE; else a 0600 ".cohensf2-XXXXXXXX" created with O_EXCL),
//    given the old file's owner, group, mode, access lists and extended
//    attributes, synced, and renamed over `path`. Only where it can be all
//    that: a regular file with one link, not a mount point, in a folder we
//    may write, whose owner, group and attributes we may give the new file.
//  - Otherwise in place: the old bytes are kept (in memory up to 1 MiB,
//    else in a private temporary file), the file is written, truncated and
//    synced; on failure the old bytes are put back. It keeps its inode and
//    with it everything else, hard links included.
//  - A symbolic link is followed by the kernel, never resolved here; the
//    file it points to is written in place (created if missing), and the
//    link stays.
// A new file gets mode 0666 less the umask (or the folder's default access
// list) and appears under its name only once complete. A save killed half
// way leaves nothing behind where O_TMPFILE exists.
//
// Throws EFCreateError("Cannot create file <path>"), with nothing created
// or changed, when: the folder is missing or not a folder; the name is
// empty, ".", "..", too long or holds NUL; `path` is a folder or not a
// regular file; the file has no write permission bit (even for root) or we
// may not write it, or may write but not read it (its identity and old
// bytes could not be kept); the folder is not writable for a new file. In a sticky,
// world-writable folder (such as /tmp) a link or file that belongs neither
// to us nor to the folder's owner is never followed or replaced, as the
// kernel's fs.protected_symlinks and fs.protected_regular do.
//
// Throws EOutOfResources("Failed to Save Stream") when a write, truncate,
// sync (the folder's too; EINVAL from a folder that cannot be synced is
// not a failure), close, link or rename fails. The old file is then left
// byte for byte, except where the failure came after the rename, when the
// new content is in place but may not be durable.
void SaveTableFile(const std::string& path, std::string_view bytes);

std::string CannotCreateFileMessage(std::string_view path);
inline constexpr std::string_view kFailedToSaveStreamMessage = "Failed to Save Stream";

}  // namespace cohensf2
