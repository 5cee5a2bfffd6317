/*
 * Connects a page plug-in to the pane. Attaching runs in a fixed order: initialise, web address,
 * native window, map configuration, then sizing and the vehicle list. OpenHandle is given the
 * address of view_, and the later sizing and list calls pass that view back to the plug-in. These
 * calls test the plug-in pointer first, so the pane can be created and resized before a plug-in is
 * attached. Requests from the plug-in come back through the message map filled in the constructor.
 */
#include "dlg_pane_report.h"

#include <QtWidgets/QWidget>

#include <cstring>
#include <vector>

#include "client/devtree/dev_ctrl_mgr.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/editions.h"

namespace fdtopbar {

using namespace portui;

namespace {

// Hands the plug-in its address; one that is not http or https stays with us (the
// address carries the session, so it is never written to the log).
void GiveAddress(CPluginReportEntity& plugin, const std::string& url, int flag) {
    const std::u16string wide = QString::fromStdString(url).toStdU16String();
    if (!IsWebAddress(wide)) {
        Log(2, QStringLiteral("page plug-in address refused: not an http or https address"));
        return;
    }
    plugin.SetURL(wide, flag);
}

}  // namespace

CDlgPaneReport::CDlgPaneReport(IReportPaneHost& host, CWnd* parent)
    : CDialog(TopbarTemplate(IDD_PANE_REPORT), parent), host_(host) {
    // An lParam of -2 is answered without any reload.
    MapMessage(kMsgReportReload, [this](WPARAM, LPARAM l) {
        if (l == -2) return LRESULT(0);
        host_.ReloadDevices();
        fddevtree::CDevCtrlMgr::Instance().ReFillDevInfo();
        return LRESULT(0);
    });
    MapMessage(kMsgReportIgnored, [](WPARAM, LPARAM) { return LRESULT(0); });
}

BOOL CDlgPaneReport::CreatePane(CWnd* parent) { return Create(IDD_PANE_REPORT, parent); }

BOOL CDlgPaneReport::OnInitDialog() {
    CDialog::OnInitDialog();
    // the plug-in draws into the pane's own native window
    if (widget()) widget()->setAttribute(Qt::WA_NativeWindow);
    return TRUE;
}

void CDlgPaneReport::AttachPlugin(CPluginReportEntity* plugin) {
    if (InitPlugin(plugin)) ResizePlugin();
    SendDeviceList();
}

// A null plug-in clears plugin_ and returns false, so AttachPlugin(nullptr) detaches: sizing, list
// and event calls then do nothing.
bool CDlgPaneReport::InitPlugin(CPluginReportEntity* plugin) {
    plugin_ = plugin;
    if (!plugin_) return false;
    plugin_->Initialize();
    // The editions are tested in order and the first match decides. A fixed address that is empty
    // is not handed over, and only the edition 24 address goes with flag 1.
    if (COMMONVERSION_IsVersions(edition::kWebPortal)) {
        // no address for this edition (its web map address is not a session page)
    } else if (COMMONVERSION_IsVersions(edition::kFixedReportServer)) {
        if (const std::string url = host_.Edition19ReportUrl(); !url.empty())
            GiveAddress(*plugin_, url + "/report/pf_login/userLogin/reforward", 0);
    } else if (COMMONVERSION_IsVersions(edition::kOtherReportServer)) {
        if (const std::string url = host_.Edition24ReportUrl(); !url.empty()) GiveAddress(*plugin_, url, 1);
    } else {
        const std::string url = host_.ReportWebUrl();
        GiveAddress(*plugin_, url, 0);
    }
    const uintptr_t native = widget() ? uintptr_t(widget()->winId()) : 0;
    plugin_->OpenHandle(native, &view_);
    if (COMMONMAPCFG_IsLoadUserMapConfigFinish()) {
        // The record is a local copy, so its address holds only while SendMsg runs.
        const _tagUserMapConfig cfg = COMMONMAPCFG_GetUserMapConfig();
        plugin_->SendMsg(kCpMsgUserMapConfig, 1, &cfg);
    }
    return true;
}

void CDlgPaneReport::ResizePlugin() {
    if (!widget() || !plugin_) return;
    if (CWnd* frame = GetDlgItem(1456)) frame->MoveWindow(GetClientRect());
    plugin_->MoveWnd(view_);
}

void CDlgPaneReport::SendDeviceList() {
    if (!plugin_) return;
    FleetHandle* all = nullptr;
    int count = 0;
    // The call hands back an array of handles that must go to LIBCOMMON_Release, after the loop
    // has read it.
    COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0x11);
    std::vector<_tagGPSDevInfo> records(size_t(std::max(count, 0)));
    const bool raw = COMMONVERSION_IsVersions(edition::kRawReportTexts) != 0;
    for (int i = 0; i < count; ++i) {
        const _tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(all[i]);
        // An unknown vehicle keeps its default record, so positions still match the count: of 3
        // handles with the second unknown, 3 records are sent.
        if (!info) continue;
        if (raw) std::memcpy(static_cast<void*>(&records[size_t(i)]), info, sizeof(_tagGPSDevInfo));
        else ChangeDevInfoFromUTF8ToAsic(&records[size_t(i)], info);
    }
    LIBCOMMON_Release(all);
    plugin_->SetDevList(view_, records.empty() ? nullptr : records.data(), count);
}

void CDlgPaneReport::SendPluginMsg(const void* record, int value) {
    if (plugin_) plugin_->SendMsg(kCpMsgEvent, value, record);
}

void CDlgPaneReport::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size change can come before a plug-in is attached; ResizePlugin returns at once then.
    ResizePlugin();
}

}  // namespace fdtopbar
