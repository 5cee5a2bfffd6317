#pragma once
// One picture taken from a device channel with a caption naming the vehicle and the
// channel: stretched or proportional view, arrows to the neighbouring event rows,
// the picture's folder, and printing with the caption.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <string>
#include <vector>

#include "client/controls/print_wnd.h"
#include "foundation/controls/button_st.h"
#include "foundation/controls/cx_button_kinds.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_SNAPSHOT = 176;

// The rows the viewer's arrows step through (the event pane's picture rows).
class ISnapshotRows {
public:
    virtual ~ISnapshotRows() = default;
    // (delta) -1 the row above, +1 the row below
    virtual void StepRow(int delta) = 0;
};

class CDlgSnapshot : public fdui::CDlgPopupBase, public fdclient::pending::CPrintPageOwner {
public:
    explicit CDlgSnapshot(portui::CWnd* parent = nullptr);
    ~CDlgSnapshot() override;

    // The vehicle and channel the picture was taken from (its caption and folder).
    void SetDevChn(fleetbase::VehicleId vehicle, int channel) {
        vehicle_ = vehicle;
        channel_ = channel;
    }
    fleetbase::VehicleId vehicle() const { return vehicle_; }
    void SetPicture(const std::string& path);
    void UpdateCaption();
    // Files the captured picture under the capture folder and shows it; the filed
    // path, empty when it was not filed (a vehicle no longer in the fleet changes
    // nothing; a picture that cannot be filed is shown where it was captured).
    std::string SaveToCaptureFolder();
    void SetCapturedFile(const std::string& path) { captured_ = path; }
    void SetExtraTitle(const QString& t) { extraTitle_ = t; }
    // The rows the arrows step through, linked by the wiring once the event pane exists
    // (nullptr before it goes). Required: the session's start names a viewer left unlinked.
    void Link(ISnapshotRows* rows) { rows_ = rows; }
    bool IsLinked() const { return rows_ != nullptr; }

    void SetViewMode(int mode);
    int viewMode() const { return mode_; }
    QRect drawRect() const { return drawRect_; }
    static QRect FitProportional(const QRect& frame, int pw, int ph);
    const std::string& picturePath() const { return path_; }
    QString caption() const;
    const std::vector<QString>& printLines() const { return printLines_; }
    void OnPrint();
    void OnOpenFolder();

    portui::BOOL OnInitDialog() override;
    int OnCreateEx(void* params) override;
    void OnPaintEx(QPainter& dc) override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;
    void OnRButtonDown(portui::UINT flags, QPoint p) override;
    portui::LRESULT OnNcHitTest(QPoint screen) override;
    void OnPrintPage(int page, QPainter& dc, const QRect& pageRect, double sx, double sy) override;

private:
    void CalcDrawRect();

    fdui::CButtonST left_, right_;
    fdui::CCxTextButton folder_, print_;
    QImage picture_;
    std::string captured_;
    fleetbase::VehicleId vehicle_;
    int channel_ = 0;
    std::string path_;
    int mode_ = 0;
    QRect drawRect_;
    const QRect frame_{QPoint(10, 30), QPoint(479, 329)};
    fdclient::CPrintWnd printWnd_;
    std::vector<QString> printLines_;
    QString extraTitle_;
    ISnapshotRows* rows_ = nullptr;
};

}  // namespace fdtopbar
