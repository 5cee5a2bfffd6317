#include "cfg_base.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <cstring>

#include "foundation/controls/path_manager.h"
#include "foundation/helpers.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "text_protocol.h"

namespace cfgtext {

using namespace portui;

ModuleState& Module() {
    static ModuleState s;
    return s;
}

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

namespace {

std::wstring Wide(const std::string& utf8) { return port::Utf8ToWide(utf8); }

// The plug-in's message tip: the tip picture, the text and OK (and Cancel).
class CDlgMsgTip : public CDialog {
public:
    CDlgMsgTip(const QString& text, bool confirm) : CDialog(Template(confirm), nullptr), text_(text) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(QString());
        SetDlgItemText(IDC_TIP_TEXT, text_);
        SetDlgItemText(IDOK, Tx(11002));
        SetDlgItemText(IDCANCEL, Tx(11003));
        const QImage picture(QString::fromStdString(fdui::CPathManager::Get().GetSkinPath() + "msg_tip.png"));
        if (auto* pic = dynamic_cast<CStatic*>(GetDlgItem(1002)); pic && !picture.isNull()) pic->SetImage(picture);
        return TRUE;
    }

private:
    static DlgTemplate Template(bool confirm) {
        DlgTemplate t{IDD_CFG_TIP, 220, 90, QString(), WS_POPUP | WS_CAPTION, {}};
        t.items.push_back({1002, CtlKind::Static, QString(), 8, 10, 32, 32});
        t.items.push_back({IDC_TIP_TEXT, CtlKind::Static, QString(), 46, 10, 166, 48});
        if (confirm) {
            t.items.push_back({IDOK, CtlKind::DefButton, QString(), 104, 68, 50, 14});
            t.items.push_back({IDCANCEL, CtlKind::Button, QString(), 160, 68, 50, 14});
        } else {
            t.items.push_back({IDOK, CtlKind::DefButton, QString(), 160, 68, 50, 14});
        }
        return t;
    }
    QString text_;
};

}  // namespace

int ShowCfgTip(const QString& text, bool confirm) {
    CDlgMsgTip tip(text, confirm);
    const INT_PTR r = tip.DoModal();
    return r == IDOK ? IDOK : IDCANCEL;
}

int ShowCfgTipById(int id) { return ShowCfgTip(Tx(id)); }

void LogText(const char* tag, const std::string& text, bool toLog) {
    const std::wstring line = Wide(std::string("[") + tag + "]" + MaskSecrets(text));
    ::DebugTrace(L"%ls", line.c_str());
    if (toLog) CLogFile::GetInstance()->WriteLog(2, L"%ls", line.c_str());
}

// ---- layout ----

namespace {
constexpr int kMargin = 8, kLabelW = 86, kCtlW = 98, kColW = 196, kRowH = 16, kTableRowH = 14, kCtlH = 12;
}

FormBuilder::FormBuilder(UINT id, int cx, int cy) {
    tpl_.id = id;
    tpl_.cx = cx;
    tpl_.cy = cy;
    tpl_.style = WS_CHILD;
}

void FormBuilder::Group(UINT id, const QString& text) {
    NewRow();
    groupItem_ = tpl_.items.size();
    groupTop_ = y_;
    tpl_.items.push_back({id, CtlKind::GroupBox, text, 4, y_, tpl_.cx - 8, 10});
    y_ += 12;
}

void FormBuilder::EndGroup() {
    NewRow();
    if (groupItem_ < tpl_.items.size()) tpl_.items[groupItem_].cy = y_ - groupTop_ + 2;
    groupItem_ = size_t(-1);
    y_ += 6;
}

void FormBuilder::Field(UINT labelId, UINT ctlId, CtlKind kind, DWORD style, const QString& label) {
    const int x = kMargin + col_ * kColW;
    tpl_.items.push_back({labelId, CtlKind::Static, label, x, y_ + 2, kLabelW, 10});
    tpl_.items.push_back({ctlId, kind, QString(), x + kLabelW + 2, y_, kCtlW, kind == CtlKind::Edit && (style & ES_MULTILINE) ? 40 : kCtlH, style});
    if (++col_ == 2) NewRow();
}

void FormBuilder::FieldWith(UINT labelId, UINT ctlId, CtlKind kind, DWORD style, UINT extraId, CtlKind extraKind,
                            const QString& extraText) {
    const int x = kMargin + col_ * kColW;
    tpl_.items.push_back({labelId, CtlKind::Static, QString(), x, y_ + 2, kLabelW, 10});
    tpl_.items.push_back({ctlId, kind, QString(), x + kLabelW + 2, y_, kCtlW - 34, kCtlH, style});
    tpl_.items.push_back({extraId, extraKind, extraText, x + kLabelW + kCtlW - 30, y_ + 1, 34, 10});
    if (++col_ == 2) NewRow();
}

void FormBuilder::NewRow() {
    if (col_ == 0) return;
    col_ = 0;
    y_ += kRowH;
}

void FormBuilder::TableRow(UINT labelId, const QString& label, std::initializer_list<UINT> ids, CtlKind kind,
                           int colWidth) {
    NewRow();
    tpl_.items.push_back({labelId, CtlKind::Static, label, kMargin, y_ + 2, 44, 10});
    int x = kMargin + 46;
    for (UINT id : ids) {
        tpl_.items.push_back({id, kind, QString(), x, y_, colWidth - 4, kCtlH});
        x += colWidth;
    }
    y_ += kTableRowH;
}

void FormBuilder::Items(std::initializer_list<std::pair<UINT, CtlKind>> items, int width) {
    NewRow();
    int x = kMargin;
    for (const auto& [id, kind] : items) {
        tpl_.items.push_back({id, kind, QString(), x, y_, width - 4, kind == CtlKind::Button ? 14 : 10});
        x += width;
    }
    y_ += kRowH;
}

DlgTemplate FormBuilder::Take() {
    NewRow();
    if (y_ + 4 > tpl_.cy) tpl_.cy = y_ + 4;
    return std::move(tpl_);
}

// ---- page base ----

CDlgCfgBase::CDlgCfgBase(DlgTemplate tpl, CWnd* parent) : CDialog(std::move(tpl), parent) {}

bool CDlgCfgBase::IsAllDigits(const QString& text) { return cfgtext::IsAllDigits(text.toStdString()); }
bool CDlgCfgBase::IsDecimal(const QString& text) { return cfgtext::IsDecimal(text.toStdString()); }

std::string CDlgCfgBase::Value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

int CDlgCfgBase::IntValue(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    try {
        return std::stoi(it->second);
    } catch (...) {
        return fallback;
    }
}

bool CDlgCfgBase::Exchange(const std::string& request, std::string& reply, const char* tag, bool toLog) {
    const std::string narrow = port::Utf8ToAnsi(request);
    _tagMDVRParamBuf req, rep;
    std::memset(&req, 0, sizeof req);
    std::memset(&rep, 0, sizeof rep);
    if (!BuildRecord(narrow, req.szData, req.nLength)) {
        ShowCfgTipById(kTxRequestTooLong);
        return false;
    }
    LogText(tag, request, toLog);
    const ModuleState& m = Module();
    if (!m.exchange) return false;
    if (!m.exchange(0, &req, &rep, m.user)) return false;
    reply = port::AnsiToUtf8(ReplyText(rep.szData, rep.nLength));
    return true;
}

bool CDlgCfgBase::RunGet(const char* tpl, const std::vector<Key>& keys, const char* tag, const char* replyTag) {
    const auto request = FillTemplate(tpl, [this](const std::string& key, bool integer) -> std::optional<std::string> {
        const std::string v = Value(key);
        if (!integer && !IsSafeValue(v)) return std::nullopt;
        return v;
    });
    if (!request) {
        ShowCfgTip(Tx(kTxUnsafeValue));
        return false;
    }
    std::string reply;
    if (!Exchange(*request, reply, tag)) return false;
    LogText("get---", reply, false);
    LogText(replyTag, reply);
    if (reply.empty()) return false;
    for (const Key& k : keys) {
        const std::string key = std::string(k.name) + "=";
        if (k.integer) {
            int v = 0;
            if (!GetReplyInt(reply, key, v)) return false;
            SetIntValue(k.name, v);
        } else {
            std::string v;
            if (!GetReplyString(reply, key, v)) return false;
            SetValue(k.name, v);
        }
    }
    return true;
}

bool CDlgCfgBase::RunSet(const char* tpl, const char* tag, bool raw) {
    std::string refused;
    const auto request = FillTemplate(tpl, [&](const std::string& key, bool integer) -> std::optional<std::string> {
        auto it = values_.find(key);
        std::string v = it == values_.end() ? (integer ? "-1" : "") : it->second;
        if (!integer && !raw && !IsSafeValue(v)) {
            refused = v;
            return std::nullopt;
        }
        return v;
    });
    if (!request) {
        ShowCfgTip(QString::fromStdString(refused) + QStringLiteral(":") + Tx(kTxUnsafeValue));
        return false;
    }
    std::string reply;
    if (!Exchange(*request, reply, tag)) return false;
    return IsSetOk(reply);
}

CComboBox* CDlgCfgBase::Combo(UINT id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

void CDlgCfgBase::FillCombo(UINT id, const std::vector<std::pair<QString, int>>& items) {
    CComboBox* c = Combo(id);
    if (!c) return;
    c->ResetContent();
    for (const auto& [text, data] : items) {
        const int at = c->AddString(text);
        c->SetItemData(at, UINT_PTR(intptr_t(data)));
    }
}

void CDlgCfgBase::SelectIndex(UINT id, int index) {
    CComboBox* c = Combo(id);
    if (!c) return;
    c->SetCurSel(index >= 0 && index < c->GetCount() ? index : -1);
}

int CDlgCfgBase::ComboData(UINT id) const {
    CComboBox* c = Combo(id);
    if (!c) return -1;
    const int sel = c->GetCurSel();
    if (sel < 0) return -1;
    return int(intptr_t(c->GetItemData(sel)));
}

void CDlgCfgBase::Enable(UINT id, bool enable) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgCfgBase::LimitEdit(UINT id, int chars) {
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetLimitText(chars);
}

void CDlgCfgBase::BindSecret(UINT editId, UINT toggleId) { BindSecret({editId}, toggleId); }

void CDlgCfgBase::BindSecret(std::initializer_list<UINT> editIds, UINT toggleId) {
    std::vector<UINT> ids(editIds);
    for (UINT id : ids)
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetPasswordChar(true);
    SetDlgItemText(toggleId, Tx(kTxShowSecret));
    MapCommand(toggleId, [this, ids, toggleId] {
        const bool show = Checked(toggleId);
        for (UINT id : ids)
            if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetPasswordChar(!show);
    });
}

QString CDlgCfgBase::IpText(UINT id) const {
    auto* ip = dynamic_cast<CIPAddressCtrl*>(GetDlgItem(id));
    if (!ip) return QString();
    DWORD a = 0;
    ip->GetAddress(a);
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

void CDlgCfgBase::SetIp(UINT id, const QString& text) {
    auto* ip = dynamic_cast<CIPAddressCtrl*>(GetDlgItem(id));
    if (!ip) return;
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    int f[4] = {};
    bool ok = parts.size() == 4;
    for (int i = 0; ok && i < 4; ++i) {
        f[i] = parts[i].toInt(&ok);
        ok = ok && f[i] >= 0 && f[i] <= 255;
    }
    if (ok) ip->SetAddress(f[0], f[1], f[2], f[3]);
    else ip->ClearAddress();
}

void CDlgCfgBase::ValueTip(const QString& text) { ShowCfgTip(text + QStringLiteral(":") + Tx(20000)); }

void CDlgCfgBase::WipeValues(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = values_.find(k);
        if (it == values_.end()) continue;
        volatile char* p = it->second.data();
        for (size_t i = 0; i < it->second.size(); ++i) p[i] = 0;
        values_.erase(it);
    }
}

std::vector<std::pair<QString, int>> OffOn() { return {{Tx(11005), 0}, {Tx(11004), 1}}; }

std::vector<std::pair<QString, int>> Numbers(int first, int last, int dataFirst) {
    std::vector<std::pair<QString, int>> out;
    for (int i = first; i <= last; ++i) out.emplace_back(QString::number(i), dataFirst + (i - first));
    return out;
}

}  // namespace cfgtext
