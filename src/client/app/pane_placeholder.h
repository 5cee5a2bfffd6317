#pragma once
// A pane whose window belongs to a later part of the program (device tree, video
// area, map, event list, system page): a child window that keeps the pane's place
// in the layout and names what will be there. The accessors of the main window
// return these as the pane's base window, so callers keep null checks for the
// real classes.
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdapp {

class CPanePlaceholder : public portui::CWnd {
public:
    explicit CPanePlaceholder(QString title, QColor background = QColor(246, 247, 249));
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    void OnPaint(QPainter& dc) override;
    const QString& title() const { return title_; }
    void SetTitle(const QString& t) {
        title_ = t;
        if (widget()) Invalidate();
    }
    // Messages the pane has been sent (login done and the like), for the tests.
    int loginDoneCount() const { return loginDone_; }

private:
    QString title_;
    QColor background_;
    int loginDone_ = 0;
};

}  // namespace fdapp
