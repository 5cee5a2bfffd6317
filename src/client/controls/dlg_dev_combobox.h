#pragma once
// A small child dialog in which the operator picks one vehicle of the fleet by typing
// part of its name or choosing from the whole list, with a search icon beside it that
// opens the larger search list. The chosen vehicle id goes to the parent with two
// messages and, for the box that has one, to the track playback pane.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>
#include <memory>

#include "dev_search_combo.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"

class CDlgDevCombobox;

// The track playback pane that follows the vehicle chosen in a box.
class ITrackVehicleTarget {
public:
    virtual ~ITrackVehicleTarget() = default;
    virtual void SetTrackVehicle(fleetbase::VehicleId vehicle) = 0;
};

// The larger search list the search icon opens (the device tree's search window):
// made for a box, and emptied before it shows. Without hooks the icon opens nothing.
struct DevSearchListHooks {
    std::function<std::unique_ptr<portui::CDialog>(CDlgDevCombobox* owner)> make;
    std::function<void(portui::CDialog* list)> reset;
};
void SetDevSearchListHooks(DevSearchListHooks hooks);
DevSearchListHooks& SearchListHooks();

inline constexpr portui::UINT IDD_DLG_DEV_COMBOBOX = 394;
inline constexpr portui::UINT IDC_DEV_COMBO = 1538;
inline constexpr portui::UINT WM_DEVCOMBO_SELCHANGE = 0x1633;  // WM_USER + 4659, wParam vehicle id
inline constexpr portui::UINT WM_DEVCOMBO_SELENDOK = 0x1634;   // WM_USER + 4660, wParam vehicle id

class CDlgDevCombobox : public portui::CDialog {
public:
    // track: the track playback pane that follows the chosen vehicle (optional: a box
    // without one tells its parent only)
    explicit CDlgDevCombobox(portui::CWnd* parent, ITrackVehicleTarget* track = nullptr);
    explicit CDlgDevCombobox(portui::COLORREF background, ITrackVehicleTarget* track = nullptr);
    ~CDlgDevCombobox() override;

    void SetText(const QString& text);
    void SetCurDevID(int id);
    QString GetDevName() const;
    int GetCurDevID();
    portui::BOOL SetEditSel(int start, int end);

    CDevSearchCombo& Combo() { return combo_; }
    portui::CDialog* GetSearchList() const { return search_.get(); }
    QRect GetIconRect() const { return iconRect_; }
    bool IsTyping() const { return typing_ != 0; }
    bool IsIconShown() const { return showIcon_ != 0; }

    // Handlers of the combo's notifications (public for the benchmarks).
    void OnEditChange();
    void OnDropDown();
    void OnSelChange();
    void OnSelEndOk();
    void OnKillFocusCombo();

    portui::BOOL OnInitDialog() override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    void MapHandlers();
    bool Edition15() const;
    void Choose(int index, portui::UINT message);

    ITrackVehicleTarget* track_;
    int curId_ = -1;
    QString chosenText_;
    std::unique_ptr<fdui::CImgBase> image_;
    portui::COLORREF bkColor_;
    int typing_ = 0;
    std::unique_ptr<portui::CDialog> search_;
    QRect iconRect_;
    int showIcon_ = 1;
    CDevSearchCombo combo_;
};
