#pragma once
// The two-button strip of the track playback and recording pages (edition 18): track
// playback and recording playback side by side; the button of the page it sits on
// shows pushed, and a click asks the top bar to switch pages.
#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdtopbar {
class CDlgTopTag;
}

namespace fdrecord {

class CDlgBrixResAndBack : public portui::CDialog {
public:
    enum { IDD = 400 };
    enum : portui::UINT { IDC_TRACK = 1004, IDC_RECORD = 1005 };

    // mode: 4 on the track playback page, 5 on the recording page.
    CDlgBrixResAndBack(int mode, portui::CWnd* parent);
    ~CDlgBrixResAndBack() override;

    // The top bar that switches the pages; optional (without it a click only sets the looks).
    void SetTopTag(fdtopbar::CDlgTopTag* topTag) { topTag_ = topTag; }
    void LayoutButtons(int left, int width);
    void OnTrackPlayback();
    void OnRecordPlayback();
    int mode() const { return mode_; }
    fdui::CCxButton& trackButton() { return track_; }
    fdui::CCxButton& recordButton() { return record_; }

    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;

private:
    void SetLooks();

    fdui::CCxButton track_, record_;
    int mode_;
    fdtopbar::CDlgTopTag* topTag_ = nullptr;
};

}  // namespace fdrecord
