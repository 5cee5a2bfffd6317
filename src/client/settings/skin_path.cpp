/*
 * Hands callers the skin folder that the path manager reports.
 */
#include "skin_path.h"

#include "foundation/controls/path_manager.h"

namespace fdclient {

std::string GetSkinPath() { return fdui::CPathManager::Get().GetSkinPath(); }

}  // namespace fdclient
