#pragma once
// The work cycle the offline senders share: a list of vehicles with check boxes, a
// file uploaded to the central server as an offline file and then assigned to every
// checked vehicle's main device as an offline task, four step labels (start, upload,
// save to device, finish) of which the current one blinks, a progress bar (upload in
// its first half, assignment in the second), and a stop on request.
#include <QtCore/QString>

#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "ofl_controls.h"
#include "ofl_tasks.h"

namespace fdofl {

// What the program gives the senders: the address of the platform's web page of
// offline work (it carries the session; empty when there is none).
class IOflHistoryPage {
public:
    virtual ~IOflHistoryPage() = default;
    virtual std::string HistoryUrl() = 0;
};

class COflSendBase : public fdui::CDlgPopupBase, private IOflTaskListener, private IOflTimerListener {
public:
    static constexpr portui::UINT IDC_DEVICES = 1579, IDC_PROGRESS = 1580, IDC_INVERT = 1014, IDC_HISTORY = 1089,
                                  IDC_ADD = 1451, IDC_REMOVE = 1090, IDC_LIST_LABEL = 1582, IDC_STEP_START = 1583,
                                  IDC_STEP_UPLOAD = 1584, IDC_STEP_SAVE = 1585, IDC_STEP_FINISH = 1586;
    enum Column { kName, kProgress, kState, kSpare };

    COflSendBase(portui::UINT idd, IOflHistoryPage& history, portui::CWnd* parent);
    ~COflSendBase() override;

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override { OnSend(); }
    void OnCancel() override { OnClose(); }

    void OnSend();
    void OnClose() override;
    void OnInvert();
    void OnRemove();
    void OnAddDevice();
    void OnHistory();
    // The vehicles the picker gave: each not listed yet is appended, checked.
    void AddVehicles(const std::vector<fleetbase::VehicleId>& vehicleIds);

    portui::CListCtrl& devices() { return list_; }
    COflProgress& progress() { return progress_; }
    xOffLineFileUploader& uploader() { return uploader_; }
    xOffLineFileAssigner& assigner() { return assigner_; }
    xPUtilTimer& timer() { return timer_; }
    portui::UINT currentStep() const { return step_; }
    bool working() const { return working_; }
    // The record of the current run.
    const _tagOflUploadInfo& record() const { return info_; }

protected:
    // The sender's own part of a send, after the busy check: checks its input (tips
    // shown), prepares the file; fills `path`, the version name and the kind. False
    // ends the send.
    virtual bool PrepareSend(std::string& path, std::string& versionName, int& kind) = 0;
    virtual void InitOwnControls() {}

    std::vector<int> CheckedRows() const;
    FleetHandle RowVehicle(int row) const;

private:
    void SetStep(portui::UINT label, bool blink);
    void SetWorking(bool working);
    bool CheckBusy();
    void OnUploadDone();
    void OnUploadResult(const QString& text);
    void OnAssignEnded();
    void OnBlink();
    // what the tasks and the timer tell
    void OnTimerTick(xPUtilTimer* timer) override;
    void OnTaskProgress(xCallBackNotifierBase* task, int percent) override;
    void OnTaskDone(xCallBackNotifierBase* task) override;
    void OnTaskResult(xCallBackNotifierBase* task, const QString& text) override;
    int OnTaskFinish(xCallBackNotifierBase* task) override;
    void OnAssignEnd(xOffLineFileAssigner* task) override;
    // The rows of the run's vehicles, in list order.
    std::vector<int> RunRows() const;

    IOflHistoryPage& historyPage_;
    xPUtilTimer timer_{*this};
    xOffLineFileUploader uploader_{*this};
    xOffLineFileAssigner assigner_{*this};
    portui::CImageList images_;
    std::string versionName_, versionNumber_;
    FleetHandle vehicle_ = 0;
    std::vector<FleetHandle> runVehicles_;  // the vehicles of the run, as checked when it started
    _tagOflUploadInfo info_;
    int kind_ = 0;
    portui::UINT step_ = 0, shown_ = 0;
    bool working_ = false;
    bool registered_ = false;
    portui::CListCtrl list_;
    COflProgress progress_;
    fdui::CCxTextButton send_, close_, invert_, add_, remove_, history_;
};

}  // namespace fdofl
