/*
 * Lets the operator tick fences of the user's map, writes the ticked ones into one XML file and
 * hands it to the base sender, which uploads and assigns it. Rows carry raw pointers to marker
 * copies owned by the dialog; FillFences sets them, and WriteAreaFile and PrepareSend read them
 * back, so the copies must outlive the rows. The temporary folder is made at the first write,
 * reused by later sends and removed with the dialog.
 */
#include "dlg_send_wifi_area_conf.h"

#include <unistd.h>

#include <algorithm>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "wifi_area_file.h"

namespace fdofl {

using namespace portui;

namespace {
const char kAreaFileName[] = "wifi_areas.xml";
}

CDlgSendWifiAreaConf::CDlgSendWifiAreaConf(IOflHistoryPage& history, CWnd* parent)
    : COflSendBase(IDD, history, parent) {
    MapCommand(IDC_INVERT_FENCES, [this] { OnInvertFences(); });
}

// An empty folder_ means nothing was ever written. The file has to go first, because rmdir removes
// only an empty folder.
CDlgSendWifiAreaConf::~CDlgSendWifiAreaConf() {
    if (folder_.empty()) return;
    ::unlink((folder_ + kAreaFileName).c_str());
    ::rmdir(folder_.c_str());
}

void CDlgSendWifiAreaConf::InitOwnControls() {
    SetWindowText(Tx(40200));
    SetDlgItemText(IDC_FENCE_LABEL, Tx(40201));
    fences_.SubclassDlgItem(IDC_FENCES, this);
    invertFences_.SubclassDlgItem(IDC_INVERT_FENCES, this);
    invertFences_.SetImages(nullptr, nullptr);
    invertFences_.SetText(Tx(40203));
    fences_.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const int width = fences_.GetClientRect().width();
    fences_.InsertColumn(0, Tx(40210), LVCFMT_LEFT, 120);
    // Takes what the first column leaves, less 40 for borders and scroll bar: a width of 404 gives
    // 244, and a narrow list still gets 60.
    fences_.InsertColumn(1, Tx(40211), LVCFMT_LEFT, std::max(60, width - 160));
    fences_.InsertColumn(2, QString(), LVCFMT_LEFT, 0);
    FillFences();
}

void CDlgSendWifiAreaConf::FillFences() {
    fences_.DeleteAllItems();
    copies_.clear();
    _tagGPSMapMarker* array = nullptr;
    int count = 0;
    COMMONMYMAP_GetArrayMyMapMarker(&array, count);
    for (int i = 0; array && i < count; ++i) {
        // Each copy has its own allocation, so the pointer kept in the row stays valid when
        // copies_ grows and after the source array is released.
        auto copy = std::make_unique<_tagGPSMapMarker>(array[i]);
        const int row = fences_.InsertItem(fences_.GetItemCount(), QString::fromStdWString(COMMONMYMAP_GetMarkerName(copy.get())));
        // The copy is freed here with its unique_ptr, so copies_ holds only markers that have a
        // row.
        if (row < 0) continue;
        fences_.SetItemText(row, 1, QString::fromStdWString(COMMONMYMAP_GetMarkerRemark(copy.get())));
        fences_.SetItemData(row, UINT_PTR(copy.get()));
        copies_.push_back(std::move(copy));
    }
    if (array) LIBCOMMON_Release(array);
}

void CDlgSendWifiAreaConf::OnDestroy() {
    // Rows go before the copies their item data points to.
    if (fences_.GetSafeHwnd()) fences_.DeleteAllItems();
    copies_.clear();
    COflSendBase::OnDestroy();
}

void CDlgSendWifiAreaConf::OnInvertFences() {
    for (int row = 0; row < fences_.GetItemCount(); ++row) fences_.SetCheck(row, !fences_.GetCheck(row));
}

std::string CDlgSendWifiAreaConf::WriteAreaFile() {
    // A folder that vanished between two sends is replaced by a new one.
    if (folder_.empty() || !IsFolderExist(folder_)) folder_ = GetTempSubFolder("wifi");
    if (folder_.empty() || !MakeFolderPath(folder_)) {
        fdclient::ShowMsgTipById(40227);
        return std::string();
    }
    std::vector<const _tagGPSMapMarker*> chosen;
    for (int row = 0; row < fences_.GetItemCount(); ++row)
        if (fences_.GetCheck(row)) chosen.push_back(reinterpret_cast<const _tagGPSMapMarker*>(fences_.GetItemData(row)));
    const std::string path = folder_ + kAreaFileName;
    const AreaFileResult r = WriteAreaXml(chosen, path);
    // Not ok without writeFailed means that a fence was refused, and badFence names it in code
    // page text for the message.
    if (!r.ok && !r.writeFailed) {
        fdclient::ShowMsgTip(Tx(40228).arg(QString::fromStdWString(port::AnsiToWide(r.badFence))));
        return std::string();
    }
    if (!r.ok) {
        fdclient::ShowMsgTipById(40227);
        return std::string();
    }
    return path;
}

bool CDlgSendWifiAreaConf::PrepareSend(std::string& path, std::string& versionName, int& kind) {
    std::vector<int> fenceRows;
    for (int row = 0; row < fences_.GetItemCount(); ++row)
        if (fences_.GetCheck(row)) fenceRows.push_back(row);
    if (fenceRows.empty()) {
        fdclient::ShowMsgTipById(40214);
        return false;
    }
    if (CheckedRows().empty()) {
        fdclient::ShowMsgTipById(40202);
        return false;
    }
    // Written only after both lists proved to have a checked row, so a refused send leaves no file
    // behind.
    path = WriteAreaFile();
    if (path.empty()) return false;
    std::wstring names;
    for (int row : fenceRows) {
        if (!names.empty()) names += L' ';
        names += COMMONMYMAP_GetMarkerName(reinterpret_cast<const _tagGPSMapMarker*>(fences_.GetItemData(row)));
    }
    // Names are joined with single spaces, so "Depot" and "Yard" give "Depot Yard". The base
    // expects UTF-8 here and converts it to the code page itself.
    versionName = port::WideToUtf8(names);
    kind = kOflKindWifiArea;
    return true;
}

bool ShowSendWifiAreaConf(IOflHistoryPage& history, CWnd* parent) {
    CDlgSendWifiAreaConf dlg(history, parent);
    return dlg.DoModal() == IDOK;
}

}  // namespace fdofl
