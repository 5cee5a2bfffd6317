#pragma once
// Drag and drop by window messages: a window owns one COleDropTargetEx, registers it
// for itself, and handles the five messages below; wParam points at a COleDropInfo that
// lives only for the duration of the send (a window that needs it later copies it).
// A window that handles neither WM_DROPTARGET_DROPEX nor WM_DROPTARGET_DROP refuses
// drops. The window layer only lets drops in the program's own formats through when
// the drag started in this process; receivers still check the size of what they read
// (GetFixedData) and look the ids in it up before using them.
#include <QtCore/QByteArray>
#include <QtCore/QPoint>

#include <cstddef>

#include "port/ui/portui.h"

namespace fdui {

inline constexpr portui::UINT WM_DROPTARGET_DRAGENTER = 3000;
inline constexpr portui::UINT WM_DROPTARGET_DRAGOVER = 3001;
inline constexpr portui::UINT WM_DROPTARGET_DROP = 3002;
inline constexpr portui::UINT WM_DROPTARGET_DROPEX = 3003;
inline constexpr portui::UINT WM_DROPTARGET_DRAGLEAVE = 3004;

class COleDropInfo {
public:
    COleDropInfo(const portui::DataObject* dataObject, portui::DWORD keyState, portui::DWORD dropEffect,
                 portui::DWORD dropEffectList, QPoint point);
    virtual ~COleDropInfo();
    static const char* GetRuntimeClassName() { return "COleDropInfo"; }

    const portui::DataObject* m_pDataObject;
    portui::DWORD m_dwKeyState;
    portui::DWORD m_dropEffect;
    portui::DWORD m_dropEffectList;
    QPoint m_point;  // client coordinates of the target window

    // The bytes of `format` when the drop carries exactly `size` of them; false
    // otherwise (also while the drag only passes over: the bytes come with the drop).
    bool GetFixedData(portui::UINT format, void* out, size_t size) const;
};

class COleDropTargetEx : public portui::CWnd::DropTarget {
public:
    COleDropTargetEx() = default;
    ~COleDropTargetEx() override;
    COleDropTargetEx(const COleDropTargetEx&) = delete;
    COleDropTargetEx& operator=(const COleDropTargetEx&) = delete;

    // Registers this target for `wnd` (the window's drops come here until Revoke).
    bool Register(portui::CWnd* wnd);
    void Revoke();

    portui::DWORD OnDragEnter(portui::CWnd* wnd, const portui::DataObject* data, portui::DWORD keyState,
                              QPoint p) override;
    portui::DWORD OnDragOver(portui::CWnd* wnd, const portui::DataObject* data, portui::DWORD keyState,
                             QPoint p) override;
    portui::BOOL OnDrop(portui::CWnd* wnd, const portui::DataObject* data, portui::DWORD effect, QPoint p) override;
    portui::DWORD OnDropEx(portui::CWnd* wnd, const portui::DataObject* data, portui::DWORD defaultEffect,
                           portui::DWORD effects, QPoint p) override;
    void OnDragLeave(portui::CWnd* wnd) override;

private:
    portui::HWND registered_ = 0;
};

}  // namespace fdui
