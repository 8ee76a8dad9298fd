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
// file of that name without asking.
//
// The old file is never damaged: the bytes go to a temporary file in the
// same folder, are flushed to disk, and only then renamed over `path`, so
// `path` holds either the old content or the complete new one.
//
// Throws EFCreateError("Cannot create file <path>") and changes nothing on
// disk when the file cannot be created: the folder is missing or not
// writable, the name is empty, invalid or too long, `path` is a folder, or
// the existing file is read-only (no write permission bit, even for root).
//
// Throws EOutOfResources("Failed to Save Stream") when any write, the
// flush, or the rename fails (full disk, file-size limit, I/O error); the
// temporary file is removed and the old file is left byte for byte.
//
// A new file gets mode 0666 less the umask; a replaced file keeps its
// permission bits. A symbolic link is followed: its target is replaced.
void SaveTableFile(const std::string& path, std::string_view bytes);

std::string CannotCreateFileMessage(std::string_view path);
inline constexpr std::string_view kFailedToSaveStreamMessage = "Failed to Save Stream";

}  // namespace cohensf2
