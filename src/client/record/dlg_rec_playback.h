#pragma once
// The playback pane, the right-hand part of the recording page: one video window
// with its title above the control bar. The page plays a found recording here from a
// chosen second, stops it, or shows a downloaded picture in the same window.
#include <QtGui/QImage>

#include <memory>
#include <string>

#include "dlg_rec_playback_control.h"
#include "dlg_rec_search.h"
#include "port/ui/portui.h"

namespace fdrecord {

// The native surface a session draws into; an expose goes to the view.
class CRecSurface : public portui::CVideoWnd {
public:
    void OnExpose() override;
};

// The video view of the pane: a title strip and the native surface the session draws
// into; in picture mode the surface is hidden and the picture is drawn instead.
// Something that covered the surface and went (a menu, the span dialog, a picture
// window) is told to the pane (kMsgVideoExposed, posted once for a run of exposes).
class CRecVideoView : public portui::CWnd {
public:
    static constexpr int kTitleHeight = 22;
    static constexpr portui::UINT kMsgSurfaceExposed = 0x1422, kMsgVideoExposed = 0x1423;
    CRecVideoView();
    ~CRecVideoView() override;

    void SetWindowTitle(const QString& title);
    const QString& title() const { return title_; }
    // Picture mode: false when the file is not a picture.
    bool ShowPicture(const std::wstring& path);
    bool pictureMode() const { return pictureMode_; }
    // Back to video: the surface shows again once a session has drawn into it.
    void SetIdle();
    // The surface a session draws into (shown from now on).
    unsigned long VideoWindow();
    portui::CVideoWnd& surface() { return *surface_; }
    bool IsSurfaceShown() const;
    // No session draws any more: the view shows its background instead of what the
    // window system left on the surface (the next session shows the surface again).
    void ShowBackground();

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;

private:
    void Relayout();
    std::unique_ptr<CRecSurface> surface_;
    QString title_;
    QImage picture_;
    bool pictureMode_ = false;
    bool played_ = false;  // a session was given the surface
};

class CDlgRecPlayback : public portui::CDialog, public IRecPlayback {
public:
    enum { IDD = 340 };
    static constexpr portui::UINT kViewId = 148;

    explicit CDlgRecPlayback(portui::CWnd* parent = nullptr);
    ~CDlgRecPlayback() override;

    // IRecPlayback
    portui::CWnd* Window() override { return this; }
    void PlayRecord(const _tagPlaybackRecInfo& request, int endSecond) override;
    void StopPlay() override;
    void ShowPicture(const std::wstring& path) override;
    void ResetDisplayRatio() override;
    void RelayoutPlaybackWindows() override;

    void ShowSoundButton() override;
    CRecVideoView* view() const { return view_.get(); }
    CDlgRecPlaybackControl* bar() const { return bar_.get(); }
    // The used area of a client rectangle: narrowed to 4:3 and centred when wider.
    static QRect UsedArea(const QRect& client);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void LayoutPane();
    // The surface was uncovered: a paused session has its last picture drawn again;
    // without a session nothing can draw it, so the view shows its background.
    void OnVideoExposed();
    std::unique_ptr<CRecVideoView> view_;
    std::unique_ptr<CDlgRecPlaybackControl> bar_;
    _tagGPSFile playing_{};
};

}  // namespace fdrecord
