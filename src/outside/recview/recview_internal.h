#pragma once
// What the management window needs of the recording side of the library.
#include <string>

namespace recview {
// The recordings folder with a trailing '/', empty while the library is not initialised.
std::string CurrentRoot();
// True when the file is one the library is writing now.
bool IsBeingWritten(const std::string& path);
}  // namespace recview
