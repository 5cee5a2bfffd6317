#pragma once
// The playback pane, the right-hand part of the recording page: the video view of
// live video in its playback kind (one window with its title) above the control bar.
// The page plays a found recording here from a chosen second, stops it, or shows a
// downloaded picture in the same window.
#include <memory>
#include <string>

#include "client/record/media/picture_play.h"
#include "client/video/dlg_pane_view.h"
#include "dlg_rec_playback_control.h"
#include "dlg_rec_search.h"
#include "port/ui/portui.h"

namespace fdrecord {

class CDlgRecPlayback : public portui::CDialog, public IRecPlayback {
public:
    enum { IDD = 340 };
    static constexpr portui::UINT kViewId = 148;

    explicit CDlgRecPlayback(portui::CWnd* parent = nullptr);
    ~CDlgRecPlayback() override;

    // The picture modes of the view's window (the program's, outliving the pane): a
    // picture is shown through its single-picture viewer; without them none shows.
    void SetPictureModes(const IPictureModes* modes);

    // IRecPlayback
    portui::CWnd* Window() override { return this; }
    void PlayRecord(const _tagPlaybackRecInfo& request, int endSecond) override;
    void StopPlay() override;
    void ShowPicture(const std::wstring& path) override;
    void ResetDisplayRatio() override;
    void RelayoutPlaybackWindows() override;

    void ShowSoundButton() override;
    CDlgPaneView* view() const { return view_.get(); }
    CDlgRecPlaybackControl* bar() const { return bar_.get(); }
    // The used area of a client rectangle: narrowed to 4:3 and centred when wider.
    static QRect UsedArea(const QRect& client);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void LayoutPane();
    // The view's window was uncovered: a paused session has its last picture drawn
    // again; without a session nothing can draw it, so the window shows its background.
    void OnVideoExposed();
    std::unique_ptr<CDlgPaneView> view_;
    std::unique_ptr<CDlgRecPlaybackControl> bar_;
    const IPictureModes* pictureModes_ = nullptr;
    _tagGPSFile playing_{};
};

}  // namespace fdrecord
