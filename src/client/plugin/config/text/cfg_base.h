#pragma once
// The module state of the plug-in, its texts, message tips and logging, the layout
// helper of its page templates, and the page base class `CDlgCfgBase` with the get and
// set flows every page follows: build the request from the page's template, carry it
// through the host's exchange callback, read the reply key by key into the page's
// values and show them.
//
// What the operator can trust: a page saves only after it read the device; a save
// sends, for every key, either the value as the device gave it (byte for byte, in the
// device's code page) or, for a control the operator changed since the read, the
// control's value checked first: a value the device cannot take is refused before
// anything is sent, the field named and a secret never shown. An exchange or a tip
// runs a modal loop in which the host may go, and the page with it: code that ran one
// checks its page's life token before touching the page again.
#include <QtCore/QString>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/devcmd/config/cfg_plugin_api.h"
#include "port/ui/portui.h"

namespace cfgtext {

// ---- module state (the host's UI thread only) ----
struct ModuleState {
    MDVR_ParamExchangeCB exchange = nullptr;
    MDVR_CfgFileCB file = nullptr;
    void* user = nullptr;
};
ModuleState& Module();

// ---- texts, tips, log ----
QString Tx(int id);
// The plug-in's modal message tip, centred on `owner`'s window: the text, an OK button
// (and Cancel with `confirm`). Returns IDOK or IDCANCEL.
int ShowCfgTip(portui::CWnd* owner, const QString& text, bool confirm = false);
int ShowCfgTipById(portui::CWnd* owner, int id);
// The request or reply of a page (bytes of the device's code page) to the debug output
// and, at level 2, to the log, with every secret value masked.
void LogText(const char* tag, const std::string& text, bool toLog = true);

// Dialog and control ids of the tip.
inline constexpr portui::UINT IDD_CFG_TIP = 1011, IDC_TIP_TEXT = 1001;

// A token whose watches expire when its owner goes. Code that ran a modal loop (an
// exchange, a tip) checks its watch before it touches the owner again.
class LifeToken {
public:
    using Watch = std::weak_ptr<const char>;
    Watch watch() const { return token_; }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

// Texts of the plug-in beyond the pages' own (language file).
enum : int {
    kTxRequestTooLong = 21300,
    kTxUnsafeValue = 21301,
    kTxBadTime = 21302,
    kTxConfirmFormat = 21303,
    kTxConfirmReset = 21304,
    kTxShowSecret = 21305,
    kTxCustomTooLong = 21306,
    kTxBadIp = 21307,
    kTxBadPort = 21308,
    kTxNotInCodePage = 21309,
    kTxSecretNotInCodePage = 21310,
    kTxNoChoice = 21311,
    kTxNotRead = 21312,
    kTxReadNoAnswer = 21313,
    kTxReadMissingKey = 21314,
    kTxReadCutKey = 21315,
    kTxReadEmpty = 21316,
    kTxReadNotSent = 21317,
    kTxReadNotNumber = 21318,
};

// ---- template layout ----
// Places the controls of a page template in rows (dialog units): group boxes across the
// page, label and control pairs in two columns, and tables of channel rows.
class FormBuilder {
public:
    FormBuilder(portui::UINT id, int cx, int cy);
    // A group box over the rows that follow, until EndGroup.
    void Group(portui::UINT id, const QString& text = {});
    void EndGroup();
    // A label and its control in the next column (two per row).
    void Field(portui::UINT labelId, portui::UINT ctlId, portui::CtlKind kind, portui::DWORD style = 0,
               const QString& label = {});
    // A control with a small button or check box after it (a show toggle, a hint).
    void FieldWith(portui::UINT labelId, portui::UINT ctlId, portui::CtlKind kind, portui::DWORD style,
                   portui::UINT extraId, portui::CtlKind extraKind, const QString& extraText = {});
    void NewRow();
    // A table row: a label and one control per column (width of each `colWidth`).
    void TableRow(portui::UINT labelId, const QString& label, std::initializer_list<portui::UINT> ids,
                  portui::CtlKind kind, int colWidth = 56);
    // A row of plain items (buttons, check boxes), each `width` wide.
    void Items(std::initializer_list<std::pair<portui::UINT, portui::CtlKind>> items, int width = 60);
    void Add(portui::DlgItem item) { tpl_.items.push_back(std::move(item)); }
    // Moves on by `dlu` below items placed with Add.
    void Skip(int dlu) { y_ += dlu; }
    int y() const { return y_; }
    portui::DlgTemplate Take();

private:
    portui::DlgTemplate tpl_;
    int y_ = 6, col_ = 0;
    size_t groupItem_ = size_t(-1);
    int groupTop_ = 0;
};

// ---- page base ----

// How a page's control holds the value of a key it sends.
enum class CtlValue {
    kText,   // an edit: the typed text in the device's code page
    kPort,   // an edit holding a port, 1 to 65535
    kIp,     // an IP address control: empty or a dotted address
    kCombo,  // a list: the item data of the selection
    kCheck,  // a check box: 1 or 0
    kTime,   // a time picker: hh:mm:ss
    kWatch,  // a control whose changes are watched but that sends no key of its own
};

// The outcome of a page step that ran an exchange: done, failed (said in the page's
// status or a tip), or the page went with its host while it waited.
enum class Outcome { kDone, kFailed, kGone };

class CDlgCfgBase : public portui::CDialog {
public:
    CDlgCfgBase(portui::DlgTemplate tpl, portui::CWnd* parent);

    // Reads the page from the device (GetParam); on success the page remembers what
    // its controls show, so that a save sends what the operator left alone as it was
    // read. On failure the status says why and nothing can be saved until a read
    // succeeds. The caller checks its own life token afterwards: the page may be gone.
    bool Fetch();
    // Saves the page (SetParam) when its last read succeeded; false otherwise, on a
    // refusal, a failed exchange or a device that did not take the values.
    bool Save();
    // The last read succeeded: the page may be saved.
    bool CanSave() const { return readOk_; }
    // Why the last read failed; empty after a successful one.
    const QString& status() const { return status_; }

    virtual bool SetParam() { return false; }
    virtual bool GetParam() { return false; }
    virtual void SetLoaded() { loaded_ = true; }
    virtual bool IsLoaded() const { return loaded_; }
    static bool IsAllDigits(const QString& text);
    static bool IsDecimal(const QString& text);

    // The page's value of a key as the device gave it (bytes of its code page).
    std::string Value(const std::string& key) const;
    // The value as a small integer for choosing a list position; `fallback` when it is
    // missing, no integer or far outside any list.
    int IntValue(const std::string& key, int fallback = -1) const;

    LifeToken::Watch watch() const { return life_.watch(); }

protected:
    // The get flow: the request from `tpl` (its placeholders from `request`, texts in
    // UTF-8, each checked and converted exactly), the exchange, and every key of `keys`
    // read from the reply's pairs (one walk of its structure). A key that fills a number
    // placeholder of the page's set template `setTpl` must read as an integer. The
    // values are kept only when every key was read so; else the status names what
    // failed (the field) and the page keeps what it had.
    Outcome RunGet(const char* tpl, const std::vector<std::string>& keys, const char* setTpl, const char* tag,
                   const char* replyTag, const std::map<std::string, QString>& request = {});
    // The set flow after the page's own checks: every placeholder of `tpl` takes the
    // value of its key as read, or the value of its control when the operator changed
    // that control since the read (checked; a refusal names the field, nothing is
    // sent). `raw` lets texts hold quotes and angle brackets (they still have to be
    // held by the code page). Done only when the device answered a nonzero "Result=";
    // the values it took become the page's values.
    Outcome RunSet(const char* tpl, const char* tag, bool raw = false);
    // The exchange of one request (bytes of the device's code page): false (after a tip)
    // when the request does not fit the record, or when the exchange failed; `reply`
    // holds the device's text as it sent it. Gone when the page went while it waited.
    Outcome Exchange(const std::string& request, std::string& reply, const char* tag, bool toLog = true);

    // Binds a control to the key it sends (`field` names it in refusals).
    void Bind(portui::UINT id, std::string key, CtlValue kind, const QString& field);
    // Whether the operator changed the control since the last read or save.
    bool Touched(portui::UINT id) const;
    // The text a list sends for its item data (the data in decimal unless a page says).
    virtual std::string ComboText(const std::string& key, int data) const;
    // Called after every read with whether it succeeded (pages enable their commands).
    virtual void OnReadState(bool ok) { (void)ok; }
    // Remembers what the bound controls show.
    void Snapshot();

    // A tip over the page; false when the page went while it showed.
    bool Tip(const QString& text);
    bool TipById(int id) { return Tip(Tx(id)); }
    // Asks the operator (OK and Cancel): IDOK, IDCANCEL, or -1 when the page went.
    int Ask(const QString& text);
    // The value message of a field: its name, the value in brackets and text 20000
    // ("Name:[value],..."); a secret's value is left out. Always false, for returning.
    bool RefuseValue(const QString& field, const QString& value, bool secret = false);
    // A refusal of a field with a message of its own ("Name: message").
    bool RefuseField(const QString& field, const QString& message);

    QString QValue(const std::string& key) const;

    // Controls.
    portui::CComboBox* Combo(portui::UINT id) const;
    void FillCombo(portui::UINT id, const std::vector<std::pair<QString, int>>& items);
    // Selects position `index`; a position the list does not have clears the selection.
    void SelectIndex(portui::UINT id, int index);
    // The item data of the selection; -1 without one.
    int ComboData(portui::UINT id) const;
    QString Text(portui::UINT id) const { return GetDlgItemText(id); }
    void SetText(portui::UINT id, const QString& text) { SetDlgItemText(id, text); }
    void SetLabel(portui::UINT id, int textId) { SetDlgItemText(id, Tx(textId)); }
    void Enable(portui::UINT id, bool enable);
    bool Checked(portui::UINT id) const { return IsDlgButtonChecked(id) == portui::BST_CHECKED; }
    void Check(portui::UINT id, bool on) { CheckDlgButton(id, on ? portui::BST_CHECKED : portui::BST_UNCHECKED); }
    void LimitEdit(portui::UINT id, int chars);
    // A password edit and the check box that shows its text.
    void BindSecret(portui::UINT editId, portui::UINT toggleId);
    void BindSecret(std::initializer_list<portui::UINT> editIds, portui::UINT toggleId);
    // Sets an IP address control from dotted text (a text that is no address clears it).
    void SetIp(portui::UINT id, const QString& text);
    // Overwrites and forgets the stored values of the keys (secrets when a page goes).
    void WipeValues(std::initializer_list<const char*> keys);

    // The values as the device gave them, by key (bytes of its code page).
    std::map<std::string, std::string> values_;
    QString status_;

private:
    struct Binding {
        portui::UINT id;
        std::string key;
        CtlValue kind;
        QString field;
    };
    const Binding* FindBinding(const std::string& key) const;
    const Binding* FindBindingById(portui::UINT id) const;
    QString Signature(const Binding& b) const;
    // The value a changed control sends, or nullopt after its refusal (tip shown).
    std::optional<std::string> TakeControl(const Binding& b, bool raw, bool& gone);

    std::vector<Binding> bindings_;
    std::map<portui::UINT, QString> shown_;  // what each bound control showed at the last read or save
    bool loaded_ = false;
    bool readOk_ = false;
    LifeToken life_;
};

// Common item lists.
std::vector<std::pair<QString, int>> OffOn();          // 11005 (0), 11004 (1)
std::vector<std::pair<QString, int>> Numbers(int first, int last, int dataFirst);

}  // namespace cfgtext
