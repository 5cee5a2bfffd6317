#pragma once
// Chooses a folder: starts at a given folder, lists its subfolders (a double click
// opens one, ".." goes up) and returns the folder shown when OK is pressed.
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdsettings {

class CFolderBrowseDlg : public portui::CDialog {
public:
    enum { IDD = 3970 };
    enum : portui::UINT { IDC_PATH = 1001, IDC_FOLDERS = 1002 };

    CFolderBrowseDlg(portui::CWnd* parent, const QString& title, const QString& start);

    // The chosen folder (after OK).
    const QString& folder() const { return folder_; }
    // Shows `path` and its subfolders; false (nothing changes) when it is no folder.
    bool Open(const QString& path);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnPick();

    QString title_;
    QString folder_;
};

}  // namespace fdsettings
