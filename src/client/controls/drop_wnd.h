#pragma once
// The drop-down of the owner-drawn combo: a top-most tool window under (or, without
// room, over) the combo holding a copy of its items in a list beside a scroll bar, with
// a size grip in the bottom-right corner. The three windows pass the mouse capture
// between them, so a click anywhere else closes the drop-down.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>
#include <vector>

#include "drop_list_box.h"
#include "port/ui/portui.h"

class CAdvComboBox;

class CDropWnd : public portui::CWnd {
public:
    CDropWnd(CAdvComboBox* combo, const std::vector<QString>& items, portui::DWORD styleFlags);
    ~CDropWnd() override;

    // Creates the top-level window at the start rectangle (screen coordinates: the
    // combo's left and width, its bottom as top); it then places and sizes itself.
    bool CreateDrop(const QRect& start);
    portui::BOOL DestroyDrop();

    CDropListBox* GetListBox() const { return list_.get(); }
    CDropScrollBar* GetScrollBar() const { return scroll_.get(); }
    const std::vector<QString>& GetItems() const { return items_; }
    int GetMaxWidth() const { return maxWidth_; }
    int GetMaxHeight() const { return maxHeight_; }
    QRect GetGripRect() const { return gripRect_; }

    // Where the drop-down goes for a creation rectangle (x, y = the combo's bottom),
    // the row height, the screen size and the combo: public for the tests of placing.
    struct Placement {
        int top = 0, height = 0;
        bool upward = false;
    };
    static Placement Place(int y, int comboHeight, int rowHeight, int itemCount, int dropRows, int minRowsBelow,
                           int screenHeight);

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnActivateApp(portui::BOOL active, portui::DWORD threadId) override;

private:
    int maxWidth_ = 1000, maxHeight_ = 1000;
    std::unique_ptr<CDropListBox> list_;
    QRect listRect_;
    std::unique_ptr<CDropScrollBar> scroll_;
    QRect scrollRect_;
    QRect gripRect_;
    CAdvComboBox* combo_;
    std::vector<QString> items_;
    portui::DWORD styleFlags_;
    bool resizing_ = false;
    QPoint gripOffset_;
    QRect createRect_;
};
