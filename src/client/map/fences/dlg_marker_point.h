#pragma once
// Names and describes a map object (a marker of type 1, 2, 3 or 10, or a line) and
// submits it to the platform, for a new object drawn on the map or an existing one
// chosen in the event pane.
#include <QtCore/QString>

#include <memory>
#include <string>

#include "fence_pane_links.h"
#include "fleetbase/map/map_records.h"
#include "foundation/controls/color_picker.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

inline constexpr portui::UINT IDD_DLG_MARKER_POINT = 306;
inline constexpr portui::UINT WM_MARKER_REPLY = 0x1400, WM_LINE_FAILED = 0x1401, WM_LINE_DONE = 0x1402,
                              WM_LINE_ID = 0x1403;

class CDlgMarkerPoint : public fdui::CDlgPopupBase {
public:
    // links: the event pane's entries of the objects this dialog edits
    CDlgMarkerPoint(IMapObjectEditLinks& links, portui::CWnd* parent);
    ~CDlgMarkerPoint() override;

    void SetMarkerType(int kind) { kind_ = kind; }
    int GetKind() const { return kind_; }
    void SetNewObject(int type, const std::string& lons, const std::string& lats, const std::string& extra);
    void SetMarker(const _tagGPSMapMarker& marker) { marker_ = marker; }
    void SetLine(const _tagGPSMapLine& line);
    // Editing an existing object (1 marker, 2 line).
    void InitFromData(int kind);
    const _tagGPSMapMarker& GetMarker() const { return marker_; }
    const _tagGPSMapLine& GetLine() const { return *line_; }
    void SetPicturePath(const std::string& path) { picture_ = path; }

    void UpdateTitle(const QString& suffix);
    void EditPoints();
    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    // Shows the members in the controls (the categories only until points were edited).
    void Refresh();
    void FillCategories();
    void ShowCoordinates();
    void EnableFields(bool on);
    void ReleaseHandles();
    void CopyPicture(int id);
    portui::LRESULT OnMarkerReply(portui::WPARAM w);
    static void MarkerCallback(PLATLINK_MngMsg* msg, void* user);
    static void LineCallback(int type, void* record, void* user);

    IMapObjectEditLinks& links_;
    int kind_ = 1;
    _tagGPSMapMarker marker_;
    std::unique_ptr<_tagGPSMapLine> line_;
    QString name_, remark_;
    int radius_ = 0;
    int editFlag_ = 0;
    int category_ = -1;
    bool pointsEdited_ = false;
    std::string picture_;
    int sentLineId_ = 0;  // the line's id when it was sent
    PLATLINK_HANDLE markerCmd_ = 0;
    PLATLINK_HANDLE lineCmd_[2] = {0, 0};
    fdui::CColorPicker colour_;
    portui::CComboBox categories_;
    portui::CEdit nameEdit_, remarkEdit_;
};
