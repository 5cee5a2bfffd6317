#pragma once
// Stand-ins for what the fence dialogs ask of panes other issues build: the event
// pane (CDlgPaneEvent::UpdateMapMarker, UpdateMapLine, LocateVehiRunning and its
// region list, message 0x1652), the navigation column (CDlgPaneNav::SetStatusDevice),
// the track page (CDlgTopTag::OnTrackPage with CDlgPaneTrackBackControl::StopSearch,
// SetTrackPlayInfo and OnSearch) and the device view manager (CDevCtrlMgr::AddListCtrl
// and RemoveListCtrl). Each hook may be empty.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>

#include "fleetbase/map/map_records.h"
#include "port/ui/portui.h"

// A track replay request.
struct _tagTrackPlayInfo {
    QDateTime begin;
    QDateTime end;
    QString vehicle;
};

struct PendingPanes {
    std::function<void(const _tagGPSMapMarker&)> updateMapMarker;
    std::function<void(const _tagGPSMapLine&)> updateMapLine;
    std::function<void(uint32_t vehicle)> locateVehiRunning;
    std::function<void(uint32_t vehicle)> setStatusDevice;
    std::function<void(const _tagTrackPlayInfo&)> replayTrack;
    std::function<void(portui::CListCtrl*)> addDevList;
    std::function<void(portui::CListCtrl*)> removeDevList;
    port::HWND eventPane = 0;  // receives 0x1652 when the shown regions change
};
PendingPanes& GetPendingPanes();
