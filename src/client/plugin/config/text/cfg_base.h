#pragma once
// The module state of the plug-in, its texts, message tips and logging, the layout
// helper of its page templates, and the page base class `CDlgCfgBase` with the get and
// set flows every page follows: build the request from the page's template, carry it
// through the host's exchange callback, read the reply key by key into the page's
// values and show them.
#include <QtCore/QString>

#include <initializer_list>
#include <map>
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
// The plug-in's modal message tip: the text, an OK button (and Cancel with `confirm`).
// Returns IDOK or IDCANCEL.
int ShowCfgTip(const QString& text, bool confirm = false);
int ShowCfgTipById(int id);
// The request or reply of a page to the debug output and, at level 2, to the log, with
// every secret value masked.
void LogText(const char* tag, const std::string& text, bool toLog = true);

// Dialog and control ids of the tip.
inline constexpr portui::UINT IDD_CFG_TIP = 1011, IDC_TIP_TEXT = 1001;

// Texts of the plug-in beyond the pages' own (language file).
enum : int {
    kTxRequestTooLong = 21300,
    kTxUnsafeValue = 21301,
    kTxBadTime = 21302,
    kTxConfirmFormat = 21303,
    kTxConfirmReset = 21304,
    kTxShowSecret = 21305,
    kTxCustomTooLong = 21306,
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
class CDlgCfgBase : public portui::CDialog {
public:
    CDlgCfgBase(portui::DlgTemplate tpl, portui::CWnd* parent);

    virtual bool SetParam() { return false; }
    virtual bool GetParam() { return false; }
    virtual void SetLoaded() { loaded_ = true; }
    virtual bool IsLoaded() const { return loaded_; }
    static bool IsAllDigits(const QString& text);
    static bool IsDecimal(const QString& text);

    // The page's stored value of a key (UTF-8 text; integers in decimal).
    std::string Value(const std::string& key) const;
    int IntValue(const std::string& key, int fallback = -1) const;

    // A key of a get reply and whether its value is an integer.
    struct Key {
        const char* name;
        bool integer;
    };

protected:
    // The get flow: the request from `tpl` (its placeholders from the stored values),
    // the exchange, every key of `keys` read in order into the stored values (false at
    // the first one missing). `tag` and `replyTag` name the log lines.
    bool RunGet(const char* tpl, const std::vector<Key>& keys, const char* tag, const char* replyTag);
    // The set flow after the page moved its controls into the stored values: every text
    // value is checked (quotes, angle brackets and control characters are refused unless
    // `raw`), the request is built from `tpl`, exchanged, and its "Result=" must be nonzero.
    bool RunSet(const char* tpl, const char* tag, bool raw = false);
    // The request and the exchange: false (after a tip) when the request does not fit the
    // record, or when the exchange failed; `reply` holds the device's text (UTF-8). The
    // request goes to the debug output and, with `toLog`, to the log.
    bool Exchange(const std::string& request, std::string& reply, const char* tag, bool toLog = true);

    void SetValue(const std::string& key, const std::string& value) { values_[key] = value; }
    void SetValue(const std::string& key, const QString& value) { values_[key] = value.toStdString(); }
    void SetIntValue(const std::string& key, int value) { values_[key] = std::to_string(value); }
    QString QValue(const std::string& key) const { return QString::fromStdString(Value(key)); }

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
    // Text of an IP address control as dotted decimal; sets one from dotted text (a
    // text that is no address clears it).
    QString IpText(portui::UINT id) const;
    void SetIp(portui::UINT id, const QString& text);
    // Shows the value message of a field: the text, ":" and text 20000.
    static void ValueTip(const QString& text);
    // Overwrites and forgets the stored values of the keys (secrets when a page goes).
    void WipeValues(std::initializer_list<const char*> keys);

    std::map<std::string, std::string> values_;

private:
    bool loaded_ = false;
};

// Common item lists.
std::vector<std::pair<QString, int>> OffOn();          // 11005 (0), 11004 (1)
std::vector<std::pair<QString, int>> Numbers(int first, int last, int dataFirst);

}  // namespace cfgtext
