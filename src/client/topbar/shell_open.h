#pragma once
// Handing addresses and folders to the desktop: web links only for http and https
// with a valid host, through xdg-open with an argument vector; a picture's folder
// through the desktop file manager's ShowItems over D-Bus (the picture selected),
// else xdg-open on the folder.
#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

namespace fdtopbar {

bool IsWebLink(const QString& url);
// False when the link is refused or nothing could be started.
bool OpenWebLink(const QString& url);
// Shows `file` selected in its folder; with an empty file, opens `folder`.
bool OpenFolderShowing(const QString& file, const QString& folder);

// Tests see the program and arguments instead of a process being started; the
// D-Bus step is skipped while a runner is set.
void SetProcessRunnerForTesting(std::function<bool(const std::string&, const std::vector<std::string>&)> runner);

}  // namespace fdtopbar
