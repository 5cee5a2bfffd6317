#pragma once
// The recording page of the main window (layout 5): the search condition pane on the
// left, the result pane bottom right, the playback pane above it, the loading popup
// while a search runs and, in edition 18, the track/recording switch strip. The page
// carries the messages between the panes so that none needs to know the others.
#include <QtCore/QDateTime>

#include <memory>
#include <string>

#include "dlg_brix_res_and_back.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "dlg_rec_search_condition.h"
#include "dlg_rec_search_info.h"
#include "port/ui/portui.h"

namespace fdclient {
class CDlgLoading;
}

namespace fdrecord {

// The playback pane as the page reaches it; the page works without one (results,
// downloads and local playback) until it is set.
class IRecPlayback {
public:
    virtual ~IRecPlayback() = default;
    virtual portui::CWnd* Window() = 0;
    // endSecond: the end of the span to play, the file's own end when 0 was asked.
    virtual void PlayRecord(const _tagPlaybackRecInfo& request, int endSecond) = 0;
    virtual void StopPlay() = 0;
    virtual void ShowPicture(const std::wstring& path) = 0;
    virtual void ResetDisplayRatio() {}
    virtual void RelayoutPlaybackWindows() {}
    // The control bar's sound button as the user's rights allow (after the login).
    virtual void ShowSoundButton() {}
};

class CDlgRecPlayback;
class IPictureModes;

class CDlgRecSearch : public portui::CDialog {
public:
    enum { IDD = 182 };

    explicit CDlgRecSearch(portui::CWnd* parent = nullptr);
    ~CDlgRecSearch() override;

    // Optional collaborators. The page makes its own playback pane; another one set
    // here takes its place.
    void SetPlaybackPane(IRecPlayback* pane);
    IRecPlayback* GetPlaybackPane() const { return playback_; }
    // The program's picture modes (outliving the page), handed to the page's own
    // playback pane, which shows a downloaded picture through them; set before the page
    // is created or at any time after.
    void SetPictureModes(const IPictureModes* modes);
    CDlgRecPlayback* GetOwnPlayback() const { return ownPlayback_.get(); }
    void SetEventPane(portui::HWND pane);
    void SetTopTag(fdtopbar::CDlgTopTag* topTag);

    CDlgRecSearchCondition* GetSearchCondition() const { return condition_.get(); }
    CDlgRecSearchInfo* GetSearchInfo() const { return info_.get(); }
    CDlgBrixResAndBack* GetStrip() const { return strip_.get(); }
    fdclient::CDlgLoading* GetLoading() const { return loading_.get(); }
    void ApplyUserRights();
    void SetSearchDevice(fleetbase::VehicleId vehicleId, int channel);
    void ResetDisplayRatio();
    void RelayoutPlaybackWindows();
    void RedrawResultList();
    QDateTime GetSearchBeginStamp() const;

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void Layout();

    std::unique_ptr<CDlgRecSearchCondition> condition_;
    std::unique_ptr<CDlgRecSearchInfo> info_;
    std::unique_ptr<fdclient::CDlgLoading> loading_;
    std::unique_ptr<CDlgBrixResAndBack> strip_;
    std::unique_ptr<CDlgRecPlayback> ownPlayback_;
    const IPictureModes* pictureModes_ = nullptr;
    IRecPlayback* playback_ = nullptr;
};

}  // namespace fdrecord
