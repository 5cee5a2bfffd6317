/*
 * Reads the traffic record of one device for each chosen vehicle and lists the answers. StartReads
 * builds a reader per usable device, and StartWaitingReads sends them in batches so that a limited
 * number of recent reads is open. Replies arrive through the shared inbox, are matched to a reader
 * by command handle, and free places for further reads; a timer does the same when no reply comes.
 * The readers own their handles, while the handle map merely points at them, so both are always
 * emptied together.
 */
#include "dlg_dev_3g_flow_statistic.h"

#include <algorithm>

#include "client/devcmd/devcmd_ui.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "port/codepage.h"
#include "port/tick.h"
#include "transfer_rules.h"
#include "transfer_ui.h"

namespace fdtransfer {

using namespace portui;
using fddevcmd::Tx;

namespace {
QString Mb(double v) { return QString::asprintf("%0.2f", v); }
}  // namespace

// Drops any earlier command of this reader first. The start tick is what StartWaitingReads later
// uses to judge whether the read still holds a place.
bool CDevGet3gInfo::Read(FleetHandle device, fddevcmd::CMngReplyInbox& inbox) {
    Release();
    device_ = device;
    startTick_ = port::GetTickCount64();
    // the identity as UTF-8, at most 259 bytes
    std::string idno = port::WideToUtf8(COMMONDEV_GetDevStr(device, 2));
    if (idno.size() > 259) idno.resize(259);
    return PLATLINK_MCReadNetFlowStatistics(idno.c_str(), inbox.Token(), &fddevcmd::CMngReplyInbox::OnReply,
                                            &handle_) == 0;
}

void CDevGet3gInfo::Release() {
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
}

CDlgDev3gFlowStatistic::CDlgDev3gFlowStatistic(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_READ_REPLY, [this](WPARAM, LPARAM) {
        OnReplies();
        return LRESULT(0);
    });
    MapCommand(IDC_EXPORT, [this] { OnExport(); });
}

CDlgDev3gFlowStatistic::~CDlgDev3gFlowStatistic() { ReleaseReaders(); }

void CDlgDev3gFlowStatistic::ReleaseReaders() {
    for (auto& r : readers_) r->Release();
    // The map holds plain pointers into readers_, so it is emptied before the readers are
    // destroyed.
    byHandle_.clear();
    readers_.clear();
    nextRead_ = 0;
}

BOOL CDlgDev3gFlowStatistic::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(68000));
    SetDlgItemText(IDC_EXPORT, Tx(35016));
    SetDlgItemText(IDCANCEL, Tx(10002));
    SetDlgItemText(1287, Tx(68002));
    list_.SubclassDlgItem(IDC_LIST, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    list_.SetImageList(&images_, LVSIL_SMALL);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    const std::pair<int, int> columns[] = {{39782, 100}, {68003, 130}, {68004, 130}, {68005, 110}, {68006, 90}};
    // The five widths add up to 560, of which 470 belong to the first four. A list 700 wide leaves
    // 230 for the last column; one 500 wide would leave 30, so the minimum of 90 applies.
    int used = 0;
    for (int i = 0; i < 5; ++i) {
        list_.InsertColumn(i, Tx(columns[i].first), LVCFMT_LEFT, columns[i].second);
        used += columns[i].second;
    }
    list_.InsertColumn(5, QStringLiteral("0"), LVCFMT_LEFT, 0);
    list_.InsertColumn(6, QStringLiteral("0"), LVCFMT_LEFT, 0);
    // the last titled column fills the list's width
    list_.SetColumnWidth(4, std::max(90, list_.GetClientRect().width() - (used - 90)));
    inbox_.SetNotify(GetSafeHwnd(), WM_READ_REPLY);
    StartReads();
    return TRUE;
}

void CDlgDev3gFlowStatistic::StartReads() {
    CWnd* exportButton = GetDlgItem(IDC_EXPORT);
    if (exportButton) exportButton->EnableWindow(FALSE);
    ReleaseReaders();
    answered_ = failed_ = skipped_ = 0;
    // A vehicle without a suitable device gets no reader. It is counted as skipped and is not part
    // of the total in the status line.
    for (FleetHandle vehicle : vehicles_) {
        const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 8);
        if (!device || COMMONDEV_GetDevInt(device, 49) != 0) {
            ++skipped_;
            continue;
        }
        readers_.push_back(std::make_unique<CDevGet3gInfo>(device));
    }
    // the devices online first: their rows come before the waits for the others
    std::stable_partition(readers_.begin(), readers_.end(),
                          [](const auto& r) { return COMMONDEV_GetDevInt(r->device(), 15) != 0; });
    // Must follow the sorting above, because from now on nextRead_ divides started readers from
    // waiting ones by position.
    StartWaitingReads();
    ShowProgress();
    if (exportButton) exportButton->EnableWindow(TRUE);
}

void CDlgDev3gFlowStatistic::ShowProgress() {
    SetDlgItemText(IDC_STATUS, Tx(68046)
                                   .arg(answered_)
                                   .arg(readers_.size())
                                   .arg(failed_)
                                   .arg(skipped_));
}

// Called from StartReads, after replies and from the timer; each call fills whatever places are
// free at that moment.
void CDlgDev3gFlowStatistic::StartWaitingReads() {
    if (nextRead_ >= readers_.size()) return;
    const uint64_t now = port::GetTickCount64();
    size_t holding = 0;
    // A read older than kReadPlaceMs adds 0 here but stays in the map, so its late reply is still
    // accepted. With 64 reads open, 10 of them older than 2000 ms, holding is 54 and ten more may
    // start.
    for (const auto& [handle, reader] : byHandle_) holding += now - reader->startTick() < kReadPlaceMs;
    for (; nextRead_ < readers_.size() && holding < kReadsInFlight; ++nextRead_) {
        CDevGet3gInfo& reader = *readers_[nextRead_];
        // a read the platform did not take gets no reply: it holds no place
        if (reader.Read(reader.device(), inbox_) && reader.handle()) {
            byHandle_[reader.handle()] = &reader;
            ++holding;
        } else {
            ++failed_;
        }
    }
    // Places also come free through age alone, which no message announces, so the timer runs while
    // readers are waiting and stops once the last has started.
    if (nextRead_ < readers_.size()) SetTimer(kStartTimer, 250);
    else KillTimer(kStartTimer);
}

void CDlgDev3gFlowStatistic::OnTimer(UINT_PTR id) {
    if (id == kStartTimer) StartWaitingReads();
    else fdui::CDlgPopupBase::OnTimer(id);
}

void CDlgDev3gFlowStatistic::OnReplies() {
    while (PLATLINK_MngMsg* msg = inbox_.Take()) {
        if (const auto it = byHandle_.find(msg->hCmd); msg->hCmd && it != byHandle_.end()) {
            CDevGet3gInfo* reader = it->second;
            // Removed before the reply is handled, so a reader is answered at most once. The
            // reader itself stays alive in readers_.
            byHandle_.erase(it);
            OnReadReply(msg, *reader);
        }
        PLATLINK_MCReleaseMsg(msg);
    }
    // The replies just handled may have freed places, so the next reads start at once and not at
    // the next timer tick.
    StartWaitingReads();
    ShowProgress();
}

void CDlgDev3gFlowStatistic::OnReadReply(PLATLINK_MngMsg* msg, CDevGet3gInfo& reader) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(msg->nValue[0]);
    const FleetHandle device = reader.device();
    const std::optional<NetFlowParam> r = msg->nResult == 0 && bytes && device && COMMONDEV_GetDevInt(device, 15)
                                              ? NetFlowParam::Decode(bytes, NetFlowParam::kSize)
                                              : std::nullopt;
    if (!r) {
        ++failed_;  // refused, offline by now or not a traffic record: counted, not listed
        return;
    }
    ++answered_;
    // The row is named after the vehicle that holds the device now. If none is found, the row
    // keeps its figures with an empty name and icon 0.
    const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(COMMONDEV_GetDevInt(device, 1));
    const QString name = vehicle ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) : QString();
    const int row = list_.InsertItem(list_.GetItemCount(), name, vehicle ? COMMONDEVIMG_GetDevIcon(vehicle) : 0);
    if (row < 0) return;
    list_.SetItemText(row, 1, Mb(r->usedToday));
    list_.SetItemText(row, 2, Mb(r->usedMonth));
    list_.SetItemText(row, 3, Mb(r->dayLimit));
    list_.SetItemText(row, 4, Mb(r->monthPackage));
}

void CDlgDev3gFlowStatistic::OnExport() { export_.ExportList(&list_, Tx(35017)); }

void CDlgDev3gFlowStatistic::OnDestroy() {
    // Stopped first, so no tick can ask for new reads while the readers are being released.
    KillTimer(kStartTimer);
    ReleaseReaders();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdtransfer
