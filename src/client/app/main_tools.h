#pragma once
// The main window's alarm and tool work in one object the main window owns:
//
//   mainTools_ = std::make_unique<CMainTools>(this);      // after the panes exist
//   mainTools_->Start();                                // when the session started
//   mainTools_->Link(...);                              // by the session's wiring (MainHostArea)
//   // in WindowProc: if (mainTools_ && mainTools_->HandleMessage(msg, w, l)) return 0;
//   // timer 17 (500 ms): mainTools_->OnCaptureTimer();
//   mainTools_->Stop();                                 // when the window closes
//
// It registers the message-centre callback, points the alarm feed and the timed
// recordings' expiry at the main window and answers the video area's cover prompt.
#include <memory>

#include "client/alarm/alarm_dispatch.h"
#include "client/alarm/alarm_linkage.h"
#include "client/messages/message_centre.h"
#include "main_launchers.h"
#include "port/ui/portui.h"

class CMainTools {
    // The reactions of the alarm feed that open the launchers' windows.
    class LauncherReactions final : public IAlarmLaunchers {
    public:
        explicit LauncherReactions(CMainLaunchers& launchers) : launchers_(launchers) {}
        void ShowDevicePicture(const _tagGPSVehicleAlarm& a) override { launchers_.ShowDevicePicture(a); }
        void PostRecordPopup(const _tagGPSVehicleAlarm& a) override { launchers_.PostRecordPopup(a); }
        void ShowRecordPopupEx(const _tagGPSVehicleAlarm& a) override { launchers_.ShowRecordPopupEx(a); }
        void ShowCmdSend() override { launchers_.ShowCmdSend(); }

    private:
        CMainLaunchers& launchers_;
    };

public:
    CMainTools(portui::CWnd* mainWnd, fdtransfer::CTransferWindows& transfers,
               fdtopbar::CDlgSnapshot* snapshotViewer = nullptr, IAlarmPlugins* plugins = nullptr);
    ~CMainTools();

    // After login: records are handled from now on; the message centre reports here
    // and the timer manager's expiries come back as 0x1409.
    void Start();
    // At close: the alarm sound stops, records are ignored again.
    void Stop();

    // The main window's messages handled here: 0x1410 (alarm feed), 0x1406 (call
    // accepted), 0x1409 (timed recording expired), 0x03B9 (alarm sound ended), 0x506
    // (message centre), 0x07E9 (capture done), 0x07EE (alarm picture downloaded),
    // 0x3500 (record popup). True when the message was one of them.
    bool HandleMessage(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam);
    // The panes and the main window the alarm work, the launchers and the message
    // centre's replies reach (all required; nothing of the alarm feed is handled
    // before). Unlinked with empty links before they go.
    void Link(const AlarmLinks& alarms, ILauncherLinks* launchers, IMessageCentreLinks* messages);
    bool IsLinked() const;

    // Timer 17.
    void OnCaptureTimer() { launchers_.OnCaptureTimer(); }

    CAlarmDispatch& dispatch() { return dispatch_; }
    CAlarmLinkage& linkage() { return linkage_; }
    CMainLaunchers& launchers() { return launchers_; }
    const CMainLaunchers& launchers() const { return launchers_; }

private:
    portui::CWnd* main_;
    CAlarmLinkage linkage_;
    CMainLaunchers launchers_;
    LauncherReactions reactions_;
    CAlarmDispatch dispatch_;
    IMessageCentreLinks* messages_ = nullptr;
};
