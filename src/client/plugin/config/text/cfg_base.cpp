/*
 * Reads the settings of a page from a device and writes them back as text requests, and lays out
 * the pages and their message tips. A read fills a request template, passes it through the host's
 * callback held in the shared module state, and keeps the reply's values by key. After a
 * successful read or save the page records what each bound control shows. A save compares the
 * controls with that record and sends a changed control's checked value, or else the value as
 * read. The callback and the tips run modal loops in which the page can be destroyed, so code
 * running after them checks a life token before touching members.
 */
#include "cfg_base.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cstring>

#include "foundation/controls/path_manager.h"
#include "foundation/helpers.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/ui/wrap_text.h"
#include "text_protocol.h"

namespace cfgtext {

using namespace portui;

ModuleState& Module() {
    // One instance serves the whole module, built on first use. Access takes no lock, hence the
    // rule that it belongs to the host's UI thread.
    static ModuleState s;
    return s;
}

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

namespace {

// The plug-in's message tip: the tip picture, the text and OK (and Cancel).
class CDlgMsgTip : public CDialog {
public:
    // Template runs while the base class is being constructed, before text_ exists, so it is
    // static and leaves the texts empty; OnInitDialog fills them in.
    CDlgMsgTip(const QString& text, bool confirm, CWnd* owner) : CDialog(Template(confirm), owner), text_(text) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(QString());
        SetDlgItemText(IDC_TIP_TEXT, text_);
        // the text wraps at its width (a field's name and the reason can be long) and the
        // tip grows to hold all of it, its buttons moving down
        WrapTextAndGrow(*this, IDC_TIP_TEXT);
        SetDlgItemText(IDOK, Tx(11002));
        SetDlgItemText(IDCANCEL, Tx(11003));
        const QImage picture(QString::fromStdString(fdui::CPathManager::Get().GetSkinPath() + "msg_tip.png"));
        // Without a readable picture the tip still opens, with that area left as it was.
        if (auto* pic = dynamic_cast<CStatic*>(GetDlgItem(1002)); pic && !picture.isNull()) pic->SetImage(picture);
        return TRUE;
    }

private:
    static DlgTemplate Template(bool confirm) {
        DlgTemplate t{IDD_CFG_TIP, 220, 90, QString(), WS_POPUP | WS_CAPTION, {}};
        t.items.push_back({1002, CtlKind::Static, QString(), 8, 10, 32, 32});
        t.items.push_back({IDC_TIP_TEXT, CtlKind::Static, QString(), 46, 10, 166, 48});
        if (confirm) {
            // OK ends at 104 + 50 = 154, six units before Cancel at 160; without Cancel, OK takes
            // the place at 160.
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

int ShowCfgTip(CWnd* owner, const QString& text, bool confirm) {
    // over the owner's window, centred on it (an owner without a window leaves none)
    CDlgMsgTip tip(text, confirm, owner && owner->GetSafeHwnd() ? owner : nullptr);
    const INT_PTR r = tip.DoModal();
    // Any end of the dialog other than OK counts as a cancel, so a caller needs to test for IDOK
    // alone.
    return r == IDOK ? IDOK : IDCANCEL;
}

int ShowCfgTipById(CWnd* owner, int id) { return ShowCfgTip(owner, Tx(id)); }

void LogText(const char* tag, const std::string& text, bool toLog) {
    // Secrets are masked before the text goes anywhere. The finished line is passed as an argument
    // of "%ls", so a percent sign in a device's text is not read as a format.
    const std::wstring line = port::AnsiToWide(std::string("[") + tag + "]" + MaskSecrets(text));
    ::DebugTrace(L"%ls", line.c_str());
    if (toLog) CLogFile::GetInstance()->WriteLog(2, L"%ls", line.c_str());
}

// ---- layout ----

namespace {
// The columns start at 8 and at 8 + 196 = 204. In the first one the label covers 8 to 94 and the
// control 96 to 194, which leaves 10 units before the second column; changing one width means
// checking this sum again.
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
    // The box is remembered by index, because later push_back calls can move the items. Only one
    // group is tracked: a second Group before EndGroup would leave the first box at its initial
    // height of 10.
    groupItem_ = tpl_.items.size();
    groupTop_ = y_;
    tpl_.items.push_back({id, CtlKind::GroupBox, text, 4, y_, tpl_.cx - 8, 10});
    y_ += 12;
}

void FormBuilder::EndGroup() {
    NewRow();
    // For a group at y 6, the rows start at 18; two full rows bring y_ to 50, so the box gets 50 -
    // 6 + 2 = 46 units and ends at 52, and the next content starts at 56. Without an open group
    // the index is size_t(-1), the test fails and only the spacing is added.
    if (groupItem_ < tpl_.items.size()) tpl_.items[groupItem_].cy = y_ - groupTop_ + 2;
    groupItem_ = size_t(-1);
    y_ += 6;
}

void FormBuilder::Field(UINT labelId, UINT ctlId, CtlKind kind, DWORD style, const QString& label) {
    const int x = kMargin + col_ * kColW;
    tpl_.items.push_back({labelId, CtlKind::Static, label, x, y_ + 2, kLabelW, 10});
    tpl_.items.push_back({ctlId, kind, QString(), x + kLabelW + 2, y_, kCtlW, kind == CtlKind::Edit && (style & ES_MULTILINE) ? 40 : kCtlH, style});
    // The second field of a row moves on to the next row by itself; a single field leaves the row
    // open until NewRow or a method that calls it.
    if (++col_ == 2) NewRow();
}

void FormBuilder::FieldWith(UINT labelId, UINT ctlId, CtlKind kind, DWORD style, UINT extraId, CtlKind extraKind,
                            const QString& extraText) {
    const int x = kMargin + col_ * kColW;
    tpl_.items.push_back({labelId, CtlKind::Static, QString(), x, y_ + 2, kLabelW, 10});
    tpl_.items.push_back({ctlId, kind, QString(), x + kLabelW + 2, y_, kCtlW - 34, kCtlH, style});
    // The control gives up 34 units to the extra item: from x it covers 88 to 152, and the extra
    // item 154 to 188.
    tpl_.items.push_back({extraId, extraKind, extraText, x + kLabelW + kCtlW - 30, y_ + 1, 34, 10});
    if (++col_ == 2) NewRow();
}

void FormBuilder::NewRow() {
    // An empty row is not advanced, so calling this at a row start, or twice, adds no gap. Group,
    // EndGroup, TableRow, Items and Take rely on that to close a half-filled row.
    if (col_ == 0) return;
    col_ = 0;
    y_ += kRowH;
}

void FormBuilder::TableRow(UINT labelId, const QString& label, std::initializer_list<UINT> ids, CtlKind kind,
                           int colWidth) {
    NewRow();
    tpl_.items.push_back({labelId, CtlKind::Static, label, kMargin, y_ + 2, 44, 10});
    // With the default column width of 56 the controls start at 54, 110, 166 and so on, each 52
    // wide.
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
    // The height grows to hold the last row plus 4 units but is not reduced below the one given to
    // the constructor.
    if (y_ + 4 > tpl_.cy) tpl_.cy = y_ + 4;
    // The template is moved out, so the builder is spent after this call.
    return std::move(tpl_);
}

// ---- page base ----

CDlgCfgBase::CDlgCfgBase(DlgTemplate tpl, CWnd* parent) : CDialog(std::move(tpl), parent) {}

bool CDlgCfgBase::IsAllDigits(const QString& text) { return cfgtext::IsAllDigits(text.toStdString()); }
bool CDlgCfgBase::IsDecimal(const QString& text) { return cfgtext::IsDecimal(text.toStdString()); }

std::string CDlgCfgBase::Value(const std::string& key) const {
    auto it = values_.find(key);
    // A missing key and an empty value look the same here; code that must tell them apart looks
    // into values_ itself, as RunSet does.
    return it == values_.end() ? std::string() : it->second;
}

QString CDlgCfgBase::QValue(const std::string& key) const { return QString::fromStdString(port::AnsiToUtf8(Value(key))); }

int CDlgCfgBase::IntValue(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // no list has a position near the ends of int: the callers may add or subtract one
    const auto v = ParseInteger(it->second);
    // A value such as 1000001 gives the fallback although it is a valid integer, and the range
    // check also makes the narrowing to int exact.
    return v && *v >= -1000000 && *v <= 1000000 ? int(*v) : fallback;
}

// GetParam has to put the values into the controls before it returns true, because Snapshot
// records what they show at that moment as the unchanged state. A failed read also withdraws the
// permission to save that an earlier read gave.
bool CDlgCfgBase::Fetch() {
    const LifeToken::Watch alive = watch();
    status_.clear();
    const bool ok = GetParam();
    // GetParam may have run a modal loop; if the page went in it, even setting readOk_ would write
    // to a destroyed object.
    if (alive.expired()) return false;
    readOk_ = ok;
    if (ok) Snapshot();
    else if (status_.isEmpty()) status_ = Tx(kTxNotRead);
    // This runs after Snapshot, so a bound control whose content is altered in here counts as
    // changed by the operator.
    OnReadState(ok);
    return ok;
}

bool CDlgCfgBase::Save() {
    // nothing is sent before the page read the device
    if (!readOk_) return false;
    const LifeToken::Watch alive = watch();
    const bool ok = SetParam();
    if (alive.expired()) return false;
    // The saved state becomes the new base for Touched, so a second save does not treat the same
    // edits as changes again.
    if (ok) Snapshot();
    return ok;
}

Outcome CDlgCfgBase::Exchange(const std::string& request, std::string& reply, const char* tag, bool toLog) {
    _tagMDVRParamBuf req, rep;
    std::memset(&req, 0, sizeof req);
    std::memset(&rep, 0, sizeof rep);
    if (!BuildRecord(request, req.szData, req.nLength)) {
        // Tip tells whether the page outlived it, and that decides between failed and gone; no
        // member is touched afterwards.
        return Tip(Tx(kTxRequestTooLong)) ? Outcome::kFailed : Outcome::kGone;
    }
    LogText(tag, request, toLog);
    const ModuleState& m = Module();
    if (!m.exchange) return Outcome::kFailed;
    // the host waits in a modal loop: it may go meanwhile, and this page with it
    const LifeToken::Watch alive = watch();
    const int answered = m.exchange(0, &req, &rep, m.user);
    // The watch is tested before the answer, since a page that went must be reported as gone
    // whatever the callback returned.
    if (alive.expired()) return Outcome::kGone;
    if (!answered) return Outcome::kFailed;
    reply = ReplyText(rep.szData, rep.nLength);
    return Outcome::kDone;
}

Outcome CDlgCfgBase::RunGet(const char* tpl, const std::vector<std::string>& keys, const char* setTpl,
                            const char* tag, const char* replyTag, const std::map<std::string, QString>& request) {
    QString refusal;
    // Each placeholder's text must pass the safety check and convert exactly to the code page;
    // otherwise the reason is kept in refusal, led by the bound field's name or, without a
    // binding, by the key. The tip is shown after the filling has ended, not from inside the
    // callback.
    const auto text = FillTemplate(tpl, [&](const std::string& key, bool) -> std::optional<std::string> {
        auto it = request.find(key);
        if (it == request.end()) return std::nullopt;
        const std::string utf8 = it->second.toStdString();
        std::string narrow;
        if (!IsSafeValue(utf8)) refusal = Tx(kTxUnsafeValue);
        else if (!port::Utf8ToAnsiExact(utf8, narrow)) refusal = Tx(kTxNotInCodePage).arg(it->second);
        else return narrow;
        const Binding* b = FindBinding(key);
        refusal = (b ? b->field : QString::fromStdString(key)) + QStringLiteral(": ") + refusal;
        return std::nullopt;
    });
    if (!text || text->size() > kMaxRequestBytes) {
        // The status is set before the tip because the page may be gone once the tip closes.
        status_ = Tx(kTxReadNotSent);
        return Tip(text ? Tx(kTxRequestTooLong) : refusal) ? Outcome::kFailed : Outcome::kGone;
    }
    std::string reply;
    const Outcome sent = Exchange(*text, reply, tag);
    // Gone has to be handled first: the branch below reads and writes status_.
    if (sent == Outcome::kGone) return sent;
    if (sent == Outcome::kFailed) {
        if (status_.isEmpty()) status_ = Tx(kTxReadNoAnswer);
        return sent;
    }
    LogText("get---", reply, false);
    LogText(replyTag, reply);
    if (reply.empty()) {
        status_ = Tx(kTxReadEmpty);
        return Outcome::kFailed;
    }
    // the keys whose values a save puts into number placeholders
    std::vector<std::string> numbers;
    // An unchanged value goes back into the set request as it was read, so text in a number
    // placeholder would spoil a later save; it is caught here at the read. With a null setTpl no
    // key gets this check.
    if (setTpl)
        for (const Placeholder& p : TemplateKeys(setTpl))
            if (p.integer) numbers.push_back(p.key);
    auto fieldOf = [this](const std::string& key) {
        const Binding* b = FindBinding(key);
        return b && !b->field.isEmpty() ? b->field : QString::fromStdString(key);
    };
    // every key or none: a failed read leaves the page with what it had
    const std::vector<ReplyPair> pairs = ParseReplyPairs(reply);
    std::map<std::string, std::string> read;
    for (const std::string& key : keys) {
        const ReplyPair* p = FindPair(pairs, key);
        if (!p) {
            status_ = Tx(kTxReadMissingKey).arg(QString::fromStdString(key));
            return Outcome::kFailed;
        }
        // A cut value is refused rather than kept, because an untouched control would later send
        // the shortened text back to the device.
        if (p->cut) {
            status_ = Tx(kTxReadCutKey).arg(QString::fromStdString(key));
            return Outcome::kFailed;
        }
        if (std::find(numbers.begin(), numbers.end(), key) != numbers.end() && !IsIntegerValue(p->value)) {
            status_ = Tx(kTxReadNotNumber).arg(fieldOf(key));
            return Outcome::kFailed;
        }
        read[key] = std::string(p->value);
    }
    // Values of keys outside this read stay as they are, so a page can gather its values from
    // several requests.
    for (auto& [key, v] : read) values_[key] = std::move(v);
    return Outcome::kDone;
}

// The values are collected in a local map while the request is filled and reach values_ only after
// the device's positive answer. A refusal or a failed exchange thus leaves the page's values as
// they were, and the edited controls still count as changed.
Outcome CDlgCfgBase::RunSet(const char* tpl, const char* tag, bool raw) {
    std::map<std::string, std::string> sending;
    bool gone = false, refused = false;
    const auto request = FillTemplate(tpl, [&](const std::string& key, bool) -> std::optional<std::string> {
        // After one refusal no further key is looked at: the operator gets one tip, and the page,
        // which may have gone during it, is not touched again.
        if (refused) return std::nullopt;
        std::optional<std::string> v;
        const Binding* b = FindBinding(key);
        if (b && Touched(b->id)) {
            v = TakeControl(*b, raw, gone);
        } else if (auto it = values_.find(key); it != values_.end()) {
            v = it->second;  // as read
        } else {
            // a key the page never read is not invented
            gone = !RefuseField(b ? b->field : QString::fromStdString(key), Tx(kTxNotRead));
        }
        if (!v) {
            refused = true;
            return std::nullopt;
        }
        sending[key] = *v;
        return v;
    });
    if (gone) return Outcome::kGone;
    if (!request) return Outcome::kFailed;
    std::string reply;
    const Outcome sent = Exchange(*request, reply, tag);
    if (sent != Outcome::kDone) return sent;
    if (!IsSetOk(reply)) return Outcome::kFailed;
    // the device took them: they are what it holds now
    for (auto& [key, v] : sending) values_[key] = std::move(v);
    return Outcome::kDone;
}

void CDlgCfgBase::Bind(UINT id, std::string key, CtlValue kind, const QString& field) {
    bindings_.push_back(Binding{id, std::move(key), kind, field});
}

const CDlgCfgBase::Binding* CDlgCfgBase::FindBinding(const std::string& key) const {
    for (const Binding& b : bindings_)
        if (b.key == key && b.kind != CtlValue::kWatch) return &b;
    return nullptr;
}

const CDlgCfgBase::Binding* CDlgCfgBase::FindBindingById(UINT id) const {
    for (const Binding& b : bindings_)
        if (b.id == id) return &b;
    return nullptr;
}

// A text that differs whenever the operator's choice differs; it is only compared and not sent.
QString CDlgCfgBase::Signature(const Binding& b) const {
    switch (b.kind) {
    case CtlValue::kCombo:
        // Position and text both count: typing into an editable list can change the text and leave
        // the position alone, and two items may share a text. The separator keeps the two parts
        // apart.
        if (const CComboBox* c = Combo(b.id))
            return QString::number(c->GetCurSel()) + QLatin1Char('\x1f') + c->GetWindowText();
        return QString();
    case CtlValue::kCheck: return Checked(b.id) ? QStringLiteral("1") : QStringLiteral("0");
    case CtlValue::kTime:
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(b.id)))
            return picker->GetTime().time().toString(QStringLiteral("HH:mm:ss"));
        return QString();
    default: return Text(b.id);
    }
}

void CDlgCfgBase::Snapshot() {
    shown_.clear();
    // The record is kept per control id. A control bound to several keys has one entry, written by
    // its last binding, while Touched compares with its first, so such bindings need kinds that
    // give the same signature.
    for (const Binding& b : bindings_) shown_[b.id] = Signature(b);
}

bool CDlgCfgBase::Touched(UINT id) const {
    const Binding* b = FindBindingById(id);
    if (!b) return false;
    auto it = shown_.find(id);
    // A bound control without a recorded state counts as changed, so its content is checked and
    // sent instead of being passed over.
    return it == shown_.end() || it->second != Signature(*b);
}

std::string CDlgCfgBase::ComboText(const std::string&, int data) const { return std::to_string(data); }

// An empty optional means refused, with gone telling whether the page survived the tip; an empty
// string is a valid value, as for a cleared address. After refuse returns, no member may be used.
std::optional<std::string> CDlgCfgBase::TakeControl(const Binding& b, bool raw, bool& gone) {
    const QString text = Text(b.id);
    auto refuse = [&](const QString& message) -> std::optional<std::string> {
        gone = !RefuseField(b.field, message);
        return std::nullopt;
    };
    switch (b.kind) {
    case CtlValue::kCombo: {
        const CComboBox* c = Combo(b.id);
        const int sel = c ? c->GetCurSel() : -1;
        // an editable list whose typed text is none of its items has no choice either
        if (sel < 0 || c->GetLBText(sel) != c->GetWindowText()) return refuse(Tx(kTxNoChoice));
        // The item data goes back through intptr_t, the reverse of FillCombo, so a negative number
        // such as -1 keeps its value.
        return ComboText(b.key, int(intptr_t(c->GetItemData(sel))));
    }
    case CtlValue::kCheck: return std::string(Checked(b.id) ? "1" : "0");
    case CtlValue::kTime: {
        auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(b.id));
        const QTime t = picker ? picker->GetTime().time() : QTime();
        if (!t.isValid()) return refuse(Tx(kTxBadTime));
        return t.toString(QStringLiteral("HH:mm:ss")).toStdString();
    }
    case CtlValue::kIp: {
        const std::string typed = text.trimmed().toStdString();
        if (typed.empty()) return std::string();
        if (auto ip = CanonicalIp(typed)) return ip;
        return refuse(Tx(kTxBadIp).arg(text));
    }
    case CtlValue::kPort:
        if (!IsPort(text.toStdString())) return refuse(Tx(kTxBadPort).arg(text));
        return text.toStdString();
    case CtlValue::kText: {
        const bool secret = IsSecretKey(b.key);
        const std::string utf8 = text.toStdString();
        // With raw only this check is skipped; the exact conversion below still applies, so no
        // character is replaced silently.
        if (!raw && !IsSafeValue(utf8)) return refuse(Tx(kTxUnsafeValue));
        std::string narrow;
        // The message for a secret leaves out the typed text, which the ordinary message quotes.
        if (!port::Utf8ToAnsiExact(utf8, narrow))
            return refuse(secret ? Tx(kTxSecretNotInCodePage) : Tx(kTxNotInCodePage).arg(text));
        return narrow;
    }
    case CtlValue::kWatch: break;
    }
    return std::nullopt;
}

// The result is about the page and not the operator's answer: on false the caller has to return
// without using any member.
bool CDlgCfgBase::Tip(const QString& text) {
    const LifeToken::Watch alive = watch();
    ShowCfgTip(this, text);
    return !alive.expired();
}

int CDlgCfgBase::Ask(const QString& text) {
    const LifeToken::Watch alive = watch();
    const int r = ShowCfgTip(this, text, true);
    // The answer is dropped when the page went, so a caller must test for -1 before acting on it.
    return alive.expired() ? -1 : r;
}

bool CDlgCfgBase::RefuseValue(const QString& field, const QString& value, bool secret) {
    // Tip's result is not passed on, so the page may already be gone; the caller can only return.
    // The three texts go into a single arg call, which keeps a "%1" typed in the value from being
    // replaced in turn.
    if (secret) Tip(QStringLiteral("%1:%2").arg(field, Tx(20000)));
    else Tip(QStringLiteral("%1:[%2],%3").arg(field, value, Tx(20000)));
    return false;
}

bool CDlgCfgBase::RefuseField(const QString& field, const QString& message) {
    return Tip(field + QStringLiteral(": ") + message);
}

CComboBox* CDlgCfgBase::Combo(UINT id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

void CDlgCfgBase::FillCombo(UINT id, const std::vector<std::pair<QString, int>>& items) {
    CComboBox* c = Combo(id);
    if (!c) return;
    c->ResetContent();
    for (const auto& [text, data] : items) {
        const int at = c->AddString(text);
        // The data is attached at the position AddString returned, which stays right if the list
        // orders its items itself.
        c->SetItemData(at, UINT_PTR(intptr_t(data)));
    }
}

void CDlgCfgBase::SelectIndex(UINT id, int index) {
    CComboBox* c = Combo(id);
    if (!c) return;
    // This takes a position, not item data. IntValue's default fallback of -1 therefore clears the
    // selection, and a save that finds the list changed with no selection refuses it.
    c->SetCurSel(index >= 0 && index < c->GetCount() ? index : -1);
}

int CDlgCfgBase::ComboData(UINT id) const {
    CComboBox* c = Combo(id);
    if (!c) return -1;
    const int sel = c->GetCurSel();
    // Since -1 stands for no selection, a list read through here should not use -1 as item data.
    if (sel < 0) return -1;
    return int(intptr_t(c->GetItemData(sel)));
}

void CDlgCfgBase::Enable(UINT id, bool enable) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgCfgBase::LimitEdit(UINT id, int chars) {
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetLimitText(chars);
}

// The braces select the overload that takes a list; without them this would call itself.
void CDlgCfgBase::BindSecret(UINT editId, UINT toggleId) { BindSecret({editId}, toggleId); }

void CDlgCfgBase::BindSecret(std::initializer_list<UINT> editIds, UINT toggleId) {
    // The command handler outlives this call, but the array behind an initializer_list does not,
    // so the ids are copied and captured by value.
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

// After this, a save that needs one of these keys from an unchanged control is refused as not
// read, until another read brings the value back.
void CDlgCfgBase::WipeValues(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = values_.find(k);
        if (it == values_.end()) continue;
        // Writing through a volatile pointer keeps the compiler from dropping the zeros as useless
        // just before the string is freed.
        volatile char* p = it->second.data();
        for (size_t i = 0; i < it->second.size(); ++i) p[i] = 0;
        values_.erase(it);
    }
}

// Off comes first, so position and item data are equal and a value of 0 or 1 can be used directly
// with SelectIndex.
std::vector<std::pair<QString, int>> OffOn() { return {{Tx(11005), 0}, {Tx(11004), 1}}; }

// Numbers(1, 4, 0) gives the texts "1" to "4" with the data 0 to 3, for values counted from zero;
// a last below first gives an empty list.
std::vector<std::pair<QString, int>> Numbers(int first, int last, int dataFirst) {
    std::vector<std::pair<QString, int>> out;
    for (int i = first; i <= last; ++i) out.emplace_back(QString::number(i), dataFirst + (i - first));
    return out;
}

}  // namespace cfgtext
