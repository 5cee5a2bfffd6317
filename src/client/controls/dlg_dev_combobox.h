#pragma once
// A small child dialog in which the operator picks one vehicle of the fleet by typing
// part of its name or choosing from the whole list, with a search icon beside it that
// opens the larger search list. The chosen vehicle id goes to the parent with two
// messages and, for the box that has one, to the track playback pane.
//
// Typing searches the fleet on a helper thread of the box: every key asks for the
// current text, a search for a text that has changed since is cut short, and an
// answer is shown only while the text is still the one it answers (a late answer for
// an earlier text is dropped). Enter on a text that names one listed vehicle chooses
// it, as Down and Enter do.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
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

// The larger search list the search icon opens (the device tree's search window),
// made for one box at its first use and emptied before it shows.
class IVehicleSearchList {
public:
    virtual ~IVehicleSearchList() = default;
    virtual portui::CDialog& Window() = 0;
    virtual void Reset() = 0;
};

// What makes the boxes' search lists: the device tree's wiring registers the session's
// maker and takes it back (null) before it goes; the session's start names it when it
// is missing. Without a maker the icon opens nothing. GUI thread only.
class IVehicleSearchLists {
public:
    virtual ~IVehicleSearchLists() = default;
    // The list of `owner`; null when its window could not be made.
    virtual std::unique_ptr<IVehicleSearchList> MakeSearchList(CDlgDevCombobox& owner) = 0;
};
void RegisterVehicleSearchLists(IVehicleSearchLists* lists);
bool IsVehicleSearchListsRegistered();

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
    // Makes `vehicle` the chosen one and tells the parent (WM_DEVCOMBO_SELCHANGE).
    void SetCurDevID(fleetbase::VehicleId vehicle);
    QString GetDevName() const;
    // The chosen vehicle, else the one the typed name names (none: invalid).
    fleetbase::VehicleId GetCurVehicleId();
    portui::BOOL SetEditSel(int start, int end);

    CDevSearchCombo& Combo() { return combo_; }
    // The search list's window once the icon made it, else null.
    portui::CDialog* GetSearchList() const { return search_ ? &search_->Window() : nullptr; }
    QRect GetIconRect() const { return iconRect_; }
    bool IsTyping() const { return typing_ != 0; }
    bool IsIconShown() const { return showIcon_ != 0; }
    // A search of the typed text is asked and its answer not yet taken.
    bool IsSearching() const { return searching_; }

    // Handlers of the combo's notifications (public for the benchmarks).
    void OnEditChange();
    void OnDropDown();
    void OnSelChange();
    void OnSelEndOk();
    void OnKillFocusCombo();
    void OnEnter();

    portui::BOOL OnInitDialog() override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    class Searcher;

    void MapHandlers();
    bool Edition15() const;
    void Choose(int index, portui::UINT message);
    void ChooseTyped();
    void DropSearch();  // a search asked is no longer wanted
    void OnSearchAnswer();
    void OpenSearchList();

    ITrackVehicleTarget* track_;
    fleetbase::VehicleId curVehicle_;
    QString chosenText_;
    std::unique_ptr<fdui::CImgBase> image_;
    portui::COLORREF bkColor_;
    int typing_ = 0;
    std::unique_ptr<IVehicleSearchList> search_;
    std::unique_ptr<Searcher> searcher_;  // made at the first search, stopped with the window
    uint64_t asked_ = 0;                  // the generation of the text last asked for
    bool searching_ = false;
    bool chooseOnAnswer_ = false;  // Enter came before the answer of the text
    QRect iconRect_;
    int showIcon_ = 1;
    CDevSearchCombo combo_;
};
