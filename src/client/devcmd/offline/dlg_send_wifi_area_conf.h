#pragma once
// Sending chosen fences (markers of the user's own map) to many devices as a Wi-Fi
// area file: the fences are written into an XML file in a private temporary folder,
// the file goes to the central server as an offline Wi-Fi area file and is assigned
// to every checked vehicle's main device as an offline task.
#include <memory>
#include <string>
#include <vector>

#include "fleetbase/map/map_records.h"
#include "ofl_sender_base.h"

namespace fdofl {

class CDlgSendWifiAreaConf : public COflSendBase {
public:
    enum { IDD = 33161 };
    static constexpr portui::UINT IDC_FENCES = 1257, IDC_INVERT_FENCES = 1004, IDC_FENCE_LABEL = 1581;

    explicit CDlgSendWifiAreaConf(IOflHistoryPage& history, portui::CWnd* parent = nullptr);
    ~CDlgSendWifiAreaConf() override;

    void OnDestroy() override;
    void OnInvertFences();
    // Writes the checked fences into the area file; its path, empty when a fence was
    // refused or the file could not be written (the operator was told).
    std::string WriteAreaFile();

    portui::CListCtrl& fences() { return fences_; }
    const std::string& folder() const { return folder_; }

protected:
    bool PrepareSend(std::string& path, std::string& versionName, int& kind) override;
    void InitOwnControls() override;

private:
    void FillFences();

    portui::CListCtrl fences_;
    fdui::CCxTextButton invertFences_;
    std::vector<std::unique_ptr<_tagGPSMapMarker>> copies_;  // row item data
    std::string folder_;
};

bool ShowSendWifiAreaConf(IOflHistoryPage& history, portui::CWnd* parent = nullptr);

}  // namespace fdofl
