#pragma once
// The base of the settings window's pages: a white child dialog with a save button
// (id 1051), the host that a save reaches, and the checks every value goes through
// before it is stored.
#include <QtCore/QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "client/controls/dlg_row_layout.h"
#include "foundation/controls/cx_button_kinds.h"
#include "port/ui/portui.h"
#include "settings_host.h"

namespace fdsettings {

inline constexpr portui::UINT kIdSave = 1051;

// A language text; "%d" and "%s" in it are filled in order by the helpers below (the
// text comes from a file: it is never used as a printf format).
QString Text(int id);
QString TextInt(int id, int n);
QString TextInts(int id, std::initializer_list<int> values);
QString TextStrs(int id, std::initializer_list<QString> values);

// One integer value a page is about to store.
struct PendingInt {
    int item;
    int value;
};

class CSettingsPage : public portui::CDialog {
public:
    CSettingsPage(portui::UINT templateId, ISettingsHost& host);

    // Raised by the embedded settings page; nothing depends on it.
    void SetEmbedded(bool on) { embedded_ = on; }
    bool embedded() const { return embedded_; }
    fdui::CCxTextButton& SaveButton() { return save_; }
    // Moves the save button so that its bottom-right corner lies `right` pixels left of
    // and `bottom` pixels above the page's bottom-right corner.
    void PlaceSaveButton(int right, int bottom);
    // The page's size that holds its shown controls whole, with the save button placed
    // as PlaceSaveButton(right, bottom) places it beside or below them.
    QSize NeededSize(int right, int bottom) const;

    // Shows the stored values in the page's fields: when the page is made, and each
    // time the window that holds it opens or shows again, so that a save writes back
    // what is stored now and not what was stored when the page was made. A switch
    // between the tabs of the open window reads nothing: unsaved edits stay.
    virtual void ReadValues() {}

    void OnPaint(QPainter& dc) override;
    // Enter and Esc in a field neither close nor hide the page.
    void OnOK() override {}
    void OnCancel() override {}
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;

protected:
    // The save button's pictures and, with edition 18 and sub-edition 0, white captions.
    void PrepareTextButton(fdui::CCxTextButton& button, portui::UINT id, int caption);
    // Every value inside its item's range; otherwise the operator is told which one
    // (text 39950 with the caption of `labels[i]`, the bounds) and false. Nothing is
    // stored by this call.
    bool CheckRanges(const std::vector<PendingInt>& values, const std::vector<int>& labels);
    // After a save: IDOK or IDYES closes the window (WM_CLOSE to the frame), any other
    // answer tells that the settings were saved (text 10010).
    void FinishSave(int answer);
    // Text 39950: the field of caption `label` takes values from `lo` to `hi`.
    void RangeTip(int label, int lo, int hi);
    void Tip(int textId);
    void Tip(const QString& text);

    ISettingsHost& host_;
    fdui::CCxTextButton save_;
    bool embedded_ = false;
};

// The selected entry's item data of a combo, or `fallback` when nothing is selected.
// One row of a page's row layout: the gap above it and its controls, each with the
// gap before it (control -1: an empty cell).
struct PageRow {
    int gap;
    std::vector<std::pair<int, int>> entries;
};
void AddPageRows(CDlgRowLayout& rows, std::initializer_list<PageRow> defs);

int SelectedData(portui::CComboBox& combo, int fallback);
// Selects the first entry whose item data is `value`; false (and no selection
// change) when none is.
bool SelectByData(portui::CComboBox& combo, int value);
portui::CComboBox* Combo(portui::CWnd& page, portui::UINT id);

}  // namespace fdsettings
