#pragma once
// Mobile data traffic of several vehicles at once: one device of each vehicle is read
// (many reads run together), every device that answers gets a row, and the list can be
// exported to a spreadsheet. Modal.
#include <memory>
#include <unordered_map>
#include <vector>

#include "client/controls/list_excel_export.h"
#include "client/devcmd/send_msg.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fdtransfer {

// One read of a device's traffic record; the reply reaches the window through the
// window's inbox and is matched to the reader by the command.
class CDevGet3gInfo {
public:
    CDevGet3gInfo() = default;
    explicit CDevGet3gInfo(FleetHandle device) : device_(device) {}
    virtual ~CDevGet3gInfo() { Release(); }
    CDevGet3gInfo(const CDevGet3gInfo&) = delete;
    CDevGet3gInfo& operator=(const CDevGet3gInfo&) = delete;

    // Starts the read; false when the platform did not take it.
    bool Read(FleetHandle device, fddevcmd::CMngReplyInbox& inbox);
    void Release();
    PLATLINK_HANDLE handle() const { return handle_; }
    FleetHandle device() const { return device_; }
    uint64_t startTick() const { return startTick_; }

private:
    PLATLINK_HANDLE handle_ = 0;
    FleetHandle device_ = 0;
    uint64_t startTick_ = 0;
};

class CDlgDev3gFlowStatistic : public fdui::CDlgPopupBase {
public:
    enum { IDD = 253 };
    static constexpr portui::UINT IDC_LIST = 1280, IDC_EXPORT = 1089, IDC_STATUS = 1288;
    // The reply notice of the reads.
    static constexpr portui::UINT WM_READ_REPLY = 0x0400 + 8449;
    // Reads waiting for their replies at most. Each read is one datagram to the server,
    // which keeps only a few hundred waiting: a thousand sent at once would lose many,
    // and a lost read costs its resend time or its row. A read unanswered for
    // kReadPlaceMs (a device that does not answer: the platform waits for it for
    // seconds) stops holding its place; a timer checks while reads are waiting to start.
    static constexpr size_t kReadsInFlight = 64;
    static constexpr uint64_t kReadPlaceMs = 2000;
    static constexpr portui::UINT_PTR kStartTimer = 1;

    explicit CDlgDev3gFlowStatistic(portui::CWnd* parent = nullptr);
    ~CDlgDev3gFlowStatistic() override;
    // The vehicles to read (set by the opener before the dialog runs).
    void SetVehicles(std::vector<FleetHandle> vehicles) { vehicles_ = std::move(vehicles); }

    void StartReads();
    void OnExport();
    portui::CListCtrl& list() { return list_; }
    size_t readerCount() const { return readers_.size(); }
    // Reads not started yet or waiting for their replies (0: every read has its answer).
    size_t readsUnanswered() const { return readers_.size() - nextRead_ + byHandle_.size(); }

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnTimer(portui::UINT_PTR id) override;

private:
    void OnReplies();
    void OnReadReply(PLATLINK_MngMsg* msg, CDevGet3gInfo& reader);
    void ReleaseReaders();
    // The status line: how many devices answered, how many could not be read and how
    // many chosen vehicles have no traffic counter to read.
    void ShowProgress();
    // Starts waiting reads while fewer than kReadsInFlight recent reads are unanswered.
    void StartWaitingReads();

    std::vector<FleetHandle> vehicles_;
    std::vector<std::unique_ptr<CDevGet3gInfo>> readers_;
    size_t nextRead_ = 0;  // readers_[nextRead_..] have not started yet
    size_t answered_ = 0, failed_ = 0, skipped_ = 0;
    std::unordered_map<PLATLINK_HANDLE, CDevGet3gInfo*> byHandle_;
    portui::CListCtrl list_;
    portui::CImageList images_;
    fddevcmd::CMngReplyInbox inbox_;
    CListExcelExport export_;
};

}  // namespace fdtransfer
