#pragma once
// Internals shared by the sources of libportui.
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <atomic>

#include "port/handle_table.h"
#include "port/ui/portui.h"

namespace portui {

struct WndSlot {
    std::atomic<CWnd*> wnd{nullptr};
};
port::HandleTable<WndSlot>& WindowTable();

class Bridge : public QObject {
public:
    explicit Bridge(CWnd* wnd) : wnd_(wnd) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    CWnd* wnd_;
};

struct CWnd::Impl {
    CWnd* self = nullptr;
    std::shared_ptr<WndSlot> slot;
    std::unique_ptr<Bridge> bridge;
    QWidget* extraMouseSource = nullptr;  // viewport of scroll-area controls
    bool ownsWidget = false;
    bool destroyed = false;
    bool ownerDraw = false;
    std::map<UINT, MessageHandler> messages;
    std::map<UINT, std::function<void()>> commands;
    struct Range {
        UINT first, last;
        std::function<void(UINT)> fn;
    };
    std::vector<Range> ranges;
    std::map<std::pair<UINT, UINT>, std::function<void()>> controls;
    std::map<std::pair<UINT, int>, std::function<LRESULT(NMHDR*)>> notifies;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
    LRESULT dragHit = 0;
    QPoint dragStart;
    QRect dragGeom;
    QRegion region;
    CFont* font = nullptr;
};

// The window surface of plain windows and dialogs.
class WndWidget : public QWidget {
public:
    WndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {}
    CWnd* owner_;

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Default processing asked by the handler of the message being dispatched.
void ResetDefault();
bool TakeDefault();
void Observe(HWND hwnd, UINT message, WPARAM w, LPARAM l);
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
void NotifyParent(CWnd* ctl, UINT code);  // WM_COMMAND (id, code) to the parent
LRESULT NotifyParentEx(CWnd* ctl, NMHDR* hdr);
QWidget* MakeControlWidget(CtlKind kind, DWORD style, QWidget* parent);
std::unique_ptr<CWnd> MakeWrapper(CtlKind kind);
void InstallDelivery();
void UninstallDelivery();
std::function<void(CDialog&)>& ModalHook();
std::function<UINT(const CMenu&, QPoint)>& MenuHook();

}  // namespace portui
