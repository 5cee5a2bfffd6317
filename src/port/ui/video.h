#pragma once
// Video windows: a child window whose own X11 window (and no ancestor's) is native, so
// the display library can draw into it from decoding threads by its window id.
// Included by portui.h.
namespace portui {

class PORTUI_EXPORT CVideoWnd : public CWnd {
public:
    // The native window id (an X11 window on xcb); 0 before Create.
    uintptr_t GetNativeWindowId() const;
    // Called on the GUI thread after each resize, once the new size has reached the
    // window system, so that the drawing side may read the window's size again. The
    // size is in device pixels (the window system's), not the layout's logical ones.
    // WM_DESTROY (OnDestroy) comes while the native window still exists, also when a
    // Qt parent deletes the window: drawing threads stop using the id there.
    void SetResizeCallback(std::function<void(int cx, int cy)> callback) { resized_ = std::move(callback); }
    void OnSize(UINT type, int cx, int cy) override;
    // Called on the GUI thread when a part of the window shows again that something
    // covered (a menu, a popup, a window that closed) and when it first shows: the
    // window system keeps nothing of what the drawing side drew there, so the owner
    // has it drawn again (its last picture, or its background).
    virtual void OnExpose() {}

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    std::function<void(int, int)> resized_;
};

}  // namespace portui
