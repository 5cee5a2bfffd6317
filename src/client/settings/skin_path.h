#pragma once
// The active skin folder every window of the client loads its pictures from: the
// program folder, "Theme/", the chosen style's folder and a closing '/'.
#include <string>

namespace fdclient {

std::string GetSkinPath();

}  // namespace fdclient
