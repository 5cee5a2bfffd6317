/*
 * Ties alarm handling, the launchers and the message centre to one window's message queue. Start
 * points the callbacks at the window handle, and HandleMessage passes what arrives there to the
 * member that deals with it. Links come separately through Link, and the main window calls Start
 * before its wiring exists, so messages can arrive while nothing is linked yet.
 */
#include "main_tools.h"

#include "client/messages/message_centre.h"
#include "client/alarm/play_wav.h"
#include "client/video/timer_manager.h"

// The members are built in declaration order: reactions_ refers to launchers_, and dispatch_ to
// linkage_ and reactions_, so those must stay declared before their users.
CMainTools::CMainTools(portui::CWnd* mainWnd, fdtransfer::CTransferWindows& transfers,
                       fdtopbar::CDlgSnapshot* snapshotViewer, IAlarmPlugins* plugins)
    : main_(mainWnd),
      linkage_(plugins),
      launchers_(mainWnd, transfers, snapshotViewer),
      reactions_(launchers_),
      dispatch_(linkage_, reactions_, plugins) {}

void CMainTools::Link(const AlarmLinks& alarms, ILauncherLinks* launchers, IMessageCentreLinks* messages) {
    linkage_.Link(alarms);
    dispatch_.Link(alarms);
    launchers_.Link(launchers);
    messages_ = messages;
}

bool CMainTools::IsLinked() const {
    return linkage_.IsLinked() && dispatch_.IsLinked() && launchers_.IsLinked() && messages_;
}

// The main window calls Stop before it drops this object, so Stop runs twice and must bear
// repetition.
CMainTools::~CMainTools() { Stop(); }

void CMainTools::Start() {
    const port::HWND wnd = main_ ? port::HWND(main_->GetSafeHwnd()) : port::HWND();
    RegisterMCMessageCallback(wnd);
    // the timed recordings end through the timer manager's expiry (posted as 0x1409
    // to the window handle carried in the callback's user value)
    CTimerManager::Instance().SetExpiryCallback(
        [](void* user, const std::wstring& key, int64_t* total) {
            // Posting defers the work to HandleMessage; a null total is sent as 0.
            CAlarmLinkage::PostTimedEntryExpired(port::HWND(reinterpret_cast<uintptr_t>(user)), key,
                                                 total ? int(*total) : 0);
        },
        reinterpret_cast<void*>(uintptr_t(wnd)));
    CTimerManager::Instance().Start();
    dispatch_.SetStarted(true);
}

void CMainTools::Stop() {
    // Cleared first, so feed messages still queued find the dispatch stopped.
    dispatch_.SetStarted(false);
    CPlayWav::Instance().Stop();
    CTimerManager::Instance().Stop();
    CTimerManager::Instance().SetExpiryCallback(nullptr, nullptr);
}

bool CMainTools::HandleMessage(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) {
    switch (message) {
    case kMsgSubVehiAlarm:
        dispatch_.OnFeedMessage();
        return true;
    case kMsgDeviceCallAccepted:
        dispatch_.OnDeviceCallAccepted(fleetbase::DeviceId(int(wParam)));
        return true;
    case kMsgTimedEntryExpired:
        // The record is adopted before the link check, so an expiry arriving unlinked is still
        // taken over and dropped here.
        if (auto e = port::AdoptRecord<TimedExpiry>(lParam); e && linkage_.IsLinked()) linkage_.OnTimedEntryExpired(*e);
        return true;
    case MM_MCINOTIFY:
        if (linkage_.IsLinked()) linkage_.OnSoundNotify(wParam, lParam);
        return true;
    case kMsgMCMessage:
        // Without links nobody else takes the message, so it is released here.
        if (messages_) CMessageCentre::OnMCMessage(reinterpret_cast<PLATLINK_MngMsg*>(wParam), *messages_);
        else PLATLINK_MCReleaseMsg(reinterpret_cast<PLATLINK_MngMsg*>(wParam));
        return true;
    case kMsgCaptureDone:
    case kMsgCaptureDoneAlt:
        launchers_.OnCaptureDone(wParam, message);
        return true;
    case kMsgRecordPopup:
        launchers_.OnRecordPopupMessage(lParam);
        return true;
    default:
        return false;
    }
}
