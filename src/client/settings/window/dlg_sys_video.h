#pragma once
// The video settings page: default stream, buffer delay range, polling period, three
// automatic close times, the largest picture count of the video area and seven
// switches. A new picture count needs a restart. Each time the page shows, its fields
// show the stored values again.
#include "client/controls/dlg_row_layout.h"
#include "page_base.h"

namespace fdsettings {

class CDlgSysVideo : public CSettingsPage {
public:
    enum { IDD = 398 };
    enum : portui::UINT {
        IDC_MODE_LABEL = 1054, IDC_MODE = 1053, IDC_STREAM_LABEL = 1058, IDC_STREAM = 1062, IDC_DELAY_LABEL = 1059,
        IDC_DELAY_MIN = 1003, IDC_DELAY_DASH = 1592, IDC_DELAY_MAX = 1005, IDC_DELAY_UNIT = 1060,
        IDC_DELAY_RANGE = 1061, IDC_POLL_LABEL = 1272, IDC_POLL = 1273, IDC_POLL_UNIT = 1067, IDC_POLL_RANGE = 1066,
        IDC_TALK_LABEL = 1261, IDC_TALK_CLOSE = 1262, IDC_TALK_UNIT = 1263, IDC_OPEN_LABEL = 1258,
        IDC_OPEN_CLOSE = 1542, IDC_OPEN_UNIT = 1260, IDC_IDLE_LABEL = 1255, IDC_IDLE_CLOSE = 1543,
        IDC_IDLE_UNIT = 1257, IDC_COUNT_LABEL = 1256, IDC_COUNT = 1544, IDC_RGB16 = 1071, IDC_RGB16_HINT = 1271,
        IDC_SOUND = 1410, IDC_SAVE_PICTURES = 1411, IDC_WATERMARK = 1546, IDC_OPEN_AT_START = 1587,
        IDC_FORCE_DDRAW = 1072, IDC_UNUSED = 1414
    };

    explicit CDlgSysVideo(ISettingsHost& host);
    ~CDlgSysVideo() override;

    const CDlgRowLayout& rows() const { return rows_; }
    int pictureCount() const { return pictureCount_; }

    portui::BOOL OnInitDialog() override;
    void ReadValues() override;

private:
    void BuildRows();
    void FillCloseList(portui::UINT id);
    void OnCountChanged();
    void OnSave();
    void ReloadCloseLists();

    CDlgRowLayout rows_;
    int delayMin_ = 2, delayMax_ = 8, polling_ = 30, pictureCount_ = 4;
};

}  // namespace fdsettings
