#pragma once
// The frame's shared pieces of the JT/T 808 configuration plug-in: the module state
// the host sets through the exports, the message tip, the range balloon, the
// layout of a page's rows, and the page base every page derives from.
#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

#include "client/devcmd/config/cfg_plugin_api.h"
#include "param_list.h"
#include "port/ui/portui.h"

namespace jt808cfg {

// Module state (one per loaded library, used on the host's UI thread).
struct ModuleState {
    MDVR_ParamExchangeCB exchange = nullptr;
    MDVR_CfgFileCB file = nullptr;  // kept; no operation of this plug-in calls it
    void* user = nullptr;
    int devKind = 0;   // 6 once a device was accepted
    int devValue = 0;  // the factory type of the last accepted device
    int channels = 0;
};
ModuleState& State();

// The factory type whose terminals keep the photo periods (parameter 0x1015).
inline constexpr int kPhotoPeriodFactory = 24;

// Messages of the frame.
inline constexpr portui::UINT WM_CFG_SETSTART = 0x1400, WM_CFG_SETRESULT = 0x1401, WM_CFG_GETSTART = 0x1402,
                              WM_CFG_GETRESULT = 0x1403, WM_CFG_EDITREJECT = 0x3401;

// Texts of this plug-in's language file.
QString Tx(int id);
std::u16string U16(const QString& s);
QString Q(const std::u16string& s);

// The plug-in's modal message tip (dialog 1008): the text and an OK button.
int ShowCfgTip(const QString& text, int style = 0);
// The control id of the tip's text (tests read it there).
inline constexpr portui::UINT kTipTextId = 1001;

// A balloon on a control: title, body, error look; it stays up until the next one
// or until the operator clicks elsewhere.
void ShowBalloon(portui::CWnd* control, const QString& title, const QString& body);

// One template control; positions come from the page's grid layout.
portui::DlgItem Item(portui::UINT id, portui::CtlKind kind, portui::DWORD style = 0, bool hidden = false,
                     const QString& text = {});
// Lays out a page's controls in a grid: each row lists control ids by column (0 leaves
// a cell empty); a row of one id spans all columns. Rows stay at the top.
void LayoutRows(portui::CWnd* page, const std::vector<std::vector<portui::UINT>>& rows);

class CDlgCfgBase : public portui::CDialog {
public:
    CDlgCfgBase(portui::DlgTemplate tpl, portui::CWnd* parent);

    virtual bool SetParam() = 0;
    virtual bool GetParam() = 0;
    void SetLoaded() { loaded_ = true; }
    bool IsLoaded() const { return loaded_; }
    // Whether a get of this page has read the terminal's values.
    bool HasRead() const { return read_; }

    // Hands a request to the host's exchange; false without a callback or on failure.
    static bool Exchange(int type, const _tagMDVRParamBuf& request, _tagMDVRParamBuf& reply);

protected:
    using ItemHandler = std::function<void(const ReplyItem&, const uint8_t* data)>;
    // The get flow: the query, the exchange, the reply checked whole and then handed
    // item by item to `handler`. A malformed reply changes nothing and is told.
    bool QueryAndRead(const std::vector<uint32_t>& ids, const ItemHandler& handler);
    // The set flow's end: refused before the page has read the terminal, else the
    // exchange of the list in `request`.
    bool SendSet(const _tagMDVRParamBuf& request);
    // A set may go out only after the page has read the terminal; else tells so.
    bool CheckRead();
    // The failure message of a check: the label, ":", the message text and a suffix;
    // the focus goes to `focusId` first.
    void FieldError(int labelText, portui::UINT focusId, int messageText = 15000, const QString& suffix = {});
    // The range balloon of an edit: nothing for an empty text or a number in 0..max.
    void RangeBalloon(portui::UINT editId, int64_t max, const char* range, bool wide = false);
    // Edit texts.
    std::u16string EditText(portui::UINT id) const { return U16(GetDlgItemText(id)); }
    void SetEditText(portui::UINT id, const std::u16string& text) { SetDlgItemText(id, Q(text)); }
    void SetLimit(portui::UINT id, int chars);
    // Radios without the automatic grouping (each group is kept by the page).
    void Radios(std::initializer_list<portui::UINT> ids);
    void CheckOnly(std::initializer_list<portui::UINT> group, portui::UINT checked);

private:
    bool loaded_ = false;
    bool read_ = false;
};

}  // namespace jt808cfg
