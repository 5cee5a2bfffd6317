#include "foundation/controls/ole_drop_target_ex.h"

#include <cstring>

namespace fdui {

using namespace portui;

namespace {
// The message to the window the drag is over; 0 when there is no such window.
LRESULT Send(CWnd* wnd, UINT message, COleDropInfo* info) {
    if (!wnd || !wnd->GetSafeHwnd()) return 0;
    return wnd->SendMessage(message, reinterpret_cast<WPARAM>(info), 0);
}
}  // namespace

COleDropInfo::COleDropInfo(const DataObject* dataObject, DWORD keyState, DWORD dropEffect, DWORD dropEffectList,
                           QPoint point)
    : m_pDataObject(dataObject),
      m_dwKeyState(keyState),
      m_dropEffect(dropEffect),
      m_dropEffectList(dropEffectList),
      m_point(point) {}

COleDropInfo::~COleDropInfo() { m_pDataObject = nullptr; }

bool COleDropInfo::GetFixedData(UINT format, void* out, size_t size) const {
    if (!m_pDataObject || !out) return false;
    auto it = m_pDataObject->data.find(format);
    if (it == m_pDataObject->data.end() || static_cast<size_t>(it->second.size()) != size) return false;
    std::memcpy(out, it->second.constData(), size);
    return true;
}

COleDropTargetEx::~COleDropTargetEx() { Revoke(); }

bool COleDropTargetEx::Register(CWnd* wnd) {
    if (!wnd || !wnd->widget()) return false;
    Revoke();
    wnd->RegisterDropTarget(this);
    registered_ = wnd->m_hWnd;
    return true;
}

void COleDropTargetEx::Revoke() {
    CWnd* wnd = registered_ ? CWnd::FromHandle(registered_) : nullptr;
    if (wnd && wnd->dropTarget() == this) wnd->RegisterDropTarget(nullptr);
    registered_ = 0;
}

DWORD COleDropTargetEx::OnDragEnter(CWnd* wnd, const DataObject* data, DWORD keyState, QPoint p) {
    COleDropInfo info(data, keyState, 0, 0, p);
    const HWND h = wnd ? wnd->GetSafeHwnd() : 0;
    DWORD effect = static_cast<DWORD>(Send(wnd, WM_DROPTARGET_DRAGENTER, &info));
    if (effect != DROPEFFECT_NONE || !h || CWnd::FromHandle(h) != wnd) return effect;
    // A drag refused on entering still gets every movement over the window, whose
    // answer decides from the first one on. The window layer hands a refused drag no
    // further movements, so the first movement (at the entering point) is asked here.
    COleDropInfo over(data, keyState, 0, 0, p);
    return static_cast<DWORD>(Send(wnd, WM_DROPTARGET_DRAGOVER, &over));
}

DWORD COleDropTargetEx::OnDragOver(CWnd* wnd, const DataObject* data, DWORD keyState, QPoint p) {
    COleDropInfo info(data, keyState, 0, 0, p);
    return static_cast<DWORD>(Send(wnd, WM_DROPTARGET_DRAGOVER, &info));
}

BOOL COleDropTargetEx::OnDrop(CWnd* wnd, const DataObject* data, DWORD effect, QPoint p) {
    COleDropInfo info(data, 0, effect, 0, p);
    return Send(wnd, WM_DROPTARGET_DROP, &info) != 0 ? TRUE : FALSE;
}

DWORD COleDropTargetEx::OnDropEx(CWnd* wnd, const DataObject* data, DWORD defaultEffect, DWORD effects, QPoint p) {
    COleDropInfo info(data, 0, defaultEffect, effects, p);
    return static_cast<DWORD>(Send(wnd, WM_DROPTARGET_DROPEX, &info));
}

void COleDropTargetEx::OnDragLeave(CWnd* wnd) {
    if (wnd && wnd->GetSafeHwnd()) wnd->SendMessage(WM_DROPTARGET_DRAGLEAVE, 0, 0);
}

}  // namespace fdui
