#pragma once
// The frame's shared pieces of the JT/T 808 configuration plug-in: the module state
// the host sets through the exports, the message tip, the range balloon, the
// layout of a page's rows, and the page base every page derives from.
#include <QtCore/QString>

#include <functional>
#include <map>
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

// The plug-in's modal message tip (dialog 1008): the text and an OK button, centred
// on the window of `owner` (the screen when there is none).
int ShowCfgTip(portui::CWnd* owner, const QString& text, int style = 0);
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

// How an exchange with the terminal ended. Gone: the page was destroyed while it
// waited (the host closed); the caller must not touch the page any more.
enum class Outcome { Done, Failed, Gone };

class CDlgCfgBase : public portui::CDialog {
public:
    CDlgCfgBase(portui::DlgTemplate tpl, portui::CWnd* parent);

    virtual bool SetParam() = 0;
    virtual bool GetParam() = 0;
    void SetLoaded() { loaded_ = true; }
    bool IsLoaded() const { return loaded_; }
    // Whether a get of this page has read the terminal's values; a set waits for it.
    bool HasRead() const { return read_; }
    // Why the last get or set of the page failed (empty when it did not, or when the
    // host has already said why).
    const QString& Fault() const { return fault_; }
    // After a read that succeeded: the fields whose parameters the terminal's reply did
    // not carry (they show empty and nothing is written for them unless typed); empty
    // when the reply carried every one.
    const QString& Notice() const { return notice_; }

protected:
    // Hands a request to the host's exchange.
    Outcome Exchange(int type, const _tagMDVRParamBuf& request, _tagMDVRParamBuf& reply);

    using ItemHandler = std::function<void(const ReplyItem&, const uint8_t* data)>;
    // The get flow: the query, the exchange, the reply checked whole and then handed
    // item by item to `handler`; the value bytes of every item are held as read. A
    // malformed reply changes nothing and is told. Before the first item `clear` runs
    // (the page empties everything it shows): what the reply does not carry is then
    // shown empty, never as an earlier read left it, and the page's notice names it.
    Outcome QueryAndRead(const std::vector<uint32_t>& ids, const std::function<void()>& clear,
                         const ItemHandler& handler);
    // The label text of the field showing parameter `id`; 0 for a parameter the page
    // does not show (it is not named when missing).
    virtual int LabelOf(uint32_t id) const { (void)id; return 0; }
    // Called by a page once its controls show what was read: the texts of its edits are
    // noted, so that a set can tell the fields the operator changed from the others.
    void NoteShown();
    // The set flow's end: the exchange of the list `w` wrote into `request`; a list
    // that lost an item (too long for one message, a text without a form in the
    // terminal's code page) is not sent.
    Outcome SendSet(const _tagMDVRParamBuf& request, const ListWriter& w);
    // A set may go out only after the page has read the terminal; else tells so.
    bool CheckRead();

    // Whether the operator changed an edit since the read.
    bool Touched(portui::UINT edit) const;
    // The value bytes the last read gave for a parameter (null when it carried none).
    const std::vector<uint8_t>* Held(uint32_t id) const;
    // Writes a parameter back exactly as it was read; nothing when it was not.
    void PutHeld(ListWriter& w, uint32_t id) const;
    // Writes the parameter of an edit: untouched, as it was read; changed, the typed
    // value in its encoding (the page has checked it): a text emptied by the operator
    // goes out with length 0. A changed number that is no number (the page's checks
    // let it through) marks the list so that SendSet sends nothing.
    void PutEdit(ListWriter& w, uint32_t id, portui::UINT edit, Enc enc);
    // Checks a changed number edit: digits only, not empty, and at most `max`; else
    // names the field (an emptied number is refused: the terminal keeps a number there).
    bool CheckNumber(portui::UINT edit, uint32_t max, int labelText, const QString& suffix = {});
    // Checks a changed text edit: every character must have a form in the terminal's
    // code page; else names the field.
    bool CheckText(portui::UINT edit, int labelText);

    // The failure message of a check: the label, ":", the message text and a suffix;
    // the focus goes to `focusId` first.
    void FieldError(int labelText, portui::UINT focusId, int messageText = 15000, const QString& suffix = {});
    // The message tip of this page (centred on its window).
    void Tip(const QString& text);
    // The range balloon of an edit: nothing for an empty text or a number in 0..max.
    void RangeBalloon(portui::UINT editId, uint32_t max, const char* range);
    // Edit texts.
    std::u16string EditText(portui::UINT id) const { return U16(GetDlgItemText(id)); }
    void SetEditText(portui::UINT id, const std::u16string& text) { SetDlgItemText(id, Q(text)); }
    void SetLimit(portui::UINT id, int chars);
    // Radios without the automatic grouping (each group is kept by the page).
    void Radios(std::initializer_list<portui::UINT> ids);
    void CheckOnly(std::initializer_list<portui::UINT> group, portui::UINT checked);

    QString fault_;
    QString notice_;

private:
    bool unsent_ = false;  // a changed value PutEdit could not write
    bool loaded_ = false;
    bool read_ = false;
    std::map<uint32_t, std::vector<uint8_t>> held_;
    std::map<portui::UINT, std::u16string> shown_;
};

}  // namespace jt808cfg
