#pragma once
// File steps of the shell's dialogs that must never lose a file: a copy that
// replaces its target only once it is whole, and a move that never overwrites.
#include <string>

namespace fdtopbar {

// Copies `from` to a private temporary file beside `to`, flushes it and renames it
// over `to`; on any failure `to` is unchanged and false is returned.
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Moves `from` to `to` unless `to` exists (RENAME_NOREPLACE); across file systems
// the file is copied beside `to`, linked into place without replacing and the
// source removed. False (and nothing moved) when `to` exists or a step fails.
bool MoveNoReplace(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);

// Where the user's copy of the login picture lives (under the data root; the
// program folder is never written), and the picture the login dialog shows: that
// copy when it exists, else the skin's own.
std::string UserLoginPicturePath();
std::string LoginPicturePath();

}  // namespace fdtopbar
