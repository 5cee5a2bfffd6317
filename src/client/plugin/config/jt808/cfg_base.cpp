/*
 * Carries a parameter page through its read and its write. A get sends the wanted ids through the
 * host's callback, checks the whole reply, then keeps the raw bytes per parameter while the page
 * fills its controls and calls NoteShown(). A set is held back until such a read succeeded;
 * PutEdit() then writes untouched fields back from the kept bytes and changed ones from their
 * text, and SendSet() sends the list. Exchanges and tips run nested loops in which the page can be
 * destroyed, hence the Gone outcome.
 */
#include "cfg_base.h"

#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ui/wrap_text.h"

#include <optional>
#include <utility>

namespace jt808cfg {

using namespace portui;

ModuleState& State() {
    static ModuleState s;
    return s;
}

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
// QChar and char16_t are both 16-bit units; the size is passed along, so embedded nulls survive.
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

namespace {

constexpr UINT kTipDialog = 1008;

// The plug-in's message tip: the text above OK.
class CDlgMsgTip : public CDialog {
public:
    // The texts stay empty in the template and are set in OnInitDialog(), once the controls exist.
    CDlgMsgTip(CWnd* owner, const QString& text)
        : CDialog(DlgTemplate{kTipDialog, 200, 70, QString(), WS_POPUP | WS_CAPTION,
                              {{kTipTextId, CtlKind::Static, QString(), 8, 8, 184, 34},
                               {IDOK, CtlKind::DefButton, QString(), 142, 48, 50, 14}}},
                  owner),
          text_(text) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(QString());
        SetDlgItemText(kTipTextId, text_);
        SetDlgItemText(IDOK, Tx(15026));
        // the text (it may carry what a terminal sent) wraps at the tip's width and the
        // tip grows to hold all of it, OK moving down
        WrapTextAndGrow(*this, kTipTextId);
        return TRUE;
    }

private:
    QString text_;
};

// Template sizes of the controls before the layout takes over.
QSize DefaultSize(CtlKind kind) {
    switch (kind) {
        case CtlKind::Edit: return {60, 12};
        case CtlKind::Combo: return {60, 80};
        case CtlKind::GroupBox: return {200, 10};
        case CtlKind::Button:
        case CtlKind::DefButton: return {50, 14};
        default: return {80, 10};
    }
}

}  // namespace

int ShowCfgTip(CWnd* owner, const QString& text, int) {
    // the tip opens over the window it speaks for (a modal run centres it on its owner)
    CDlgMsgTip tip(owner && owner->GetSafeHwnd() ? owner : nullptr, text);
    // Blocks until the tip is closed; callers that go on using their page must check that it still
    // exists.
    return int(tip.DoModal());
}

void ShowBalloon(CWnd* control, const QString& title, const QString& body) {
    if (!control || !control->widget()) return;
    QWidget* w = control->widget();
    // the balloon's error look: a stop sign before the title
    QToolTip::showText(w->mapToGlobal(QPoint(w->width() / 2, w->height())),
                       QStringLiteral("\u26D4 ") + title + QStringLiteral("\n") + body, w);
}

DlgItem Item(UINT id, CtlKind kind, DWORD style, bool hidden, const QString& text) {
    const QSize s = DefaultSize(kind);
    DlgItem item;
    item.id = id;
    item.kind = kind;
    item.text = text;
    item.cx = s.width();
    item.cy = s.height();
    item.style = style;
    item.hidden = hidden;
    return item;
}

void LayoutRows(CWnd* page, const std::vector<std::vector<UINT>>& rows) {
    if (!page || !page->widget()) return;
    // Starts at 1 so that a one-id row has a valid span even without wider rows. Rows of 2 and 3
    // ids give 3 columns.
    int columns = 1;
    for (const auto& r : rows) columns = std::max(columns, int(r.size()));
    auto* grid = new QGridLayout(page->widget());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& r : rows) {
        if (r.size() == 1) {
            // Ids without a control are skipped, but the row number still advances.
            if (CWnd* c = page->GetDlgItem(r[0]); c && c->widget()) grid->addWidget(c->widget(), row, 0, 1, columns);
        } else {
            for (size_t col = 0; col < r.size(); ++col)
                if (r[col])
                    if (CWnd* c = page->GetDlgItem(r[col]); c && c->widget())
                        grid->addWidget(c->widget(), row, int(col));
        }
        ++row;
    }
    // The stretch goes to the row and column just past the last used ones: with 3 columns, indexes
    // 0 to 2, column 3 takes the spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(columns, 1);
    // captions keep their whole text: the layout may not squeeze them below it
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* w = grid->itemAt(i)->widget();
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) w->setMinimumWidth(w->sizeHint().width());
    }
}

// ---- page base ----

CDlgCfgBase::CDlgCfgBase(DlgTemplate tpl, CWnd* parent) : CDialog(std::move(tpl), parent) {}

// Hands one request to the host and waits. After Gone not even a member may be read.
Outcome CDlgCfgBase::Exchange(int type, const _tagMDVRParamBuf& request, _tagMDVRParamBuf& reply) {
    const ModuleState& s = State();
    if (!s.exchange) return Outcome::Failed;
    // the host waits for the reply in a loop of its own: the host, and this page with
    // it, may be destroyed meanwhile (a close, a forced logout)
    const HWND self = GetSafeHwnd();
    // The result goes into a local, since the page's members may no longer exist when the call
    // returns.
    const bool ok = s.exchange(type, &request, &reply, s.user) != 0;
    // Looks the saved handle up again and compares only the pointer value, so nothing of a
    // destroyed page is touched.
    if (CWnd::FromHandle(self) != this) return Outcome::Gone;
    return ok ? Outcome::Done : Outcome::Failed;
}

// The reply is judged as a whole before held_ or a control changes, so a page never shows half of
// one.
Outcome CDlgCfgBase::QueryAndRead(const std::vector<uint32_t>& ids, const std::function<void()>& clear,
                                  const ItemHandler& handler) {
    _tagMDVRParamBuf request, reply;
    ClearBuf(reply);
    WriteQuery(request, ids);
    const Outcome sent = Exchange(0, request, reply);
    if (sent == Outcome::Gone) return sent;
    // a failed read leaves the page unread again: what it shows may no longer be what
    // the terminal holds
    if (sent == Outcome::Failed) {
        // Blocks sets through CheckRead() until a later read succeeds.
        read_ = false;
        fault_ = Tx(15028);  // the host has shown its own error text
        return sent;
    }
    const ParsedReply parsed = ParseParamReply(reply.szData, reply.nLength);
    if (parsed.fault != ReplyFault::None) {
        // nothing of a malformed reply reaches the page
        int text = 15020;
        switch (parsed.fault) {
            case ReplyFault::Truncated: text = 15020; break;
            case ReplyFault::EmptyValue: text = 15021; break;
            case ReplyFault::BadValue: text = 15022; break;
            case ReplyFault::BadLength: text = 15023; break;
            case ReplyFault::None: break;
        }
        read_ = false;
        fault_ = Tx(text);
        // The handle is taken before the modal tip, during which the page may be destroyed.
        const HWND self = GetSafeHwnd();
        Tip(Tx(text));
        return CWnd::FromHandle(self) == this ? Outcome::Failed : Outcome::Gone;
    }
    // Emptied before filling, so that Held() cannot return bytes of an earlier read for a
    // parameter this reply lacks.
    held_.clear();
    if (clear) clear();
    for (const ReplyItem& item : parsed.items) {
        // Copied because `reply` is local to this call. If an id comes twice the later bytes
        // replace the earlier, while the handler sees both.
        held_[item.id].assign(reply.szData + item.offset, reply.szData + item.offset + item.length);
        handler(item, reply.szData);
    }
    // the fields of what the reply lacked show empty (cleared above) and are named
    QStringList missing;
    for (uint32_t id : ids) {
        if (held_.count(id)) continue;
        // Several parameters can share a label; it is named once.
        if (const int label = LabelOf(id)) {
            const QString name = Tx(label);
            if (!missing.contains(name)) missing.push_back(name);
        }
    }
    notice_ = missing.isEmpty() ? QString() : Tx(15032) + missing.join(QStringLiteral(", "));
    fault_.clear();
    read_ = true;
    return Outcome::Done;
}

void CDlgCfgBase::NoteShown() {
    // Edits only: for controls of other kinds Touched() finds no entry and answers true.
    shown_.clear();
    for (const DlgItem& item : dlgTemplate().items)
        if (item.kind == CtlKind::Edit) shown_[item.id] = EditText(item.id);
}

bool CDlgCfgBase::Touched(UINT edit) const {
    auto it = shown_.find(edit);
    // An edit never noted counts as changed, so its text is checked and sent. The comparison is by
    // text: typing 5 over 6 and then 6 again leaves it untouched.
    return it == shown_.end() || it->second != EditText(edit);
}

const std::vector<uint8_t>* CDlgCfgBase::Held(uint32_t id) const {
    auto it = held_.find(id);
    return it == held_.end() ? nullptr : &it->second;
}

void CDlgCfgBase::PutHeld(ListWriter& w, uint32_t id) const {
    // A parameter the terminal did not report stays out of the list instead of being sent with an
    // invented value.
    if (const std::vector<uint8_t>* v = Held(id)) w.PutItem(id, v->data(), v->size());
}

void CDlgCfgBase::PutEdit(ListWriter& w, uint32_t id, UINT edit, Enc enc) {
    // Writing back the bytes as read keeps values that the edit's text might not reproduce
    // exactly.
    if (!Touched(edit)) {
        PutHeld(w, id);
        return;
    }
    const std::u16string text = EditText(edit);
    std::optional<uint32_t> v;
    switch (enc) {
        case Enc::Byte: v = UnsignedOfText(text, kByteMax); break;
        case Enc::Word: v = UnsignedOfText(text, kWordMax); break;
        case Enc::Dword: v = UnsignedOfText(text, kDwordMax); break;
        // an emptied text is sent empty (length 0): the terminal then holds none
        case Enc::String:
        case Enc::Ansi: w.PutString(id, text); return;
        // Raw values have no typed form: a changed one cannot be written and stops the whole set.
        case Enc::Raw: unsent_ = true; return;
    }
    if (!v) {
        // For example, a byte field holding letters or a number above kByteMax yields no value;
        // SendSet() then refuses the list.
        unsent_ = true;  // never dropped in silence
        return;
    }
    if (enc == Enc::Byte) w.PutByte(id, *v);
    else if (enc == Enc::Word) w.PutWord(id, *v);
    else w.PutDword(id, *v);
}

bool CDlgCfgBase::CheckNumber(UINT edit, uint32_t max, int labelText, const QString& suffix) {
    // An untouched field passes unchecked, since PutEdit() sends its old bytes and not its text.
    if (!Touched(edit)) return true;
    const std::u16string text = EditText(edit);
    if (UnsignedOfText(text, max)) return true;
    // An emptied number gets a message of its own, apart from one that is malformed or too large.
    FieldError(labelText, edit, text.empty() ? 15034 : 15000, suffix);
    return false;
}

bool CDlgCfgBase::CheckText(UINT edit, int labelText) {
    if (!Touched(edit) || TerminalText(EditText(edit))) return true;
    FieldError(labelText, edit, 15017);
    return false;
}

bool CDlgCfgBase::CheckRead() {
    if (read_) return true;
    fault_ = Tx(15024);
    Tip(fault_);
    return false;
}

Outcome CDlgCfgBase::SendSet(const _tagMDVRParamBuf& request, const ListWriter& w) {
    // Read and reset in one step, before the tip can destroy the page; a refused list thus does
    // not block the next set.
    const bool unsent = std::exchange(unsent_, false);
    if (w.overflow() || w.unencodable() || unsent) {
        // If several reasons apply one is told: overflow first, then unencodable text, then an
        // unwritten value.
        fault_ = Tx(w.overflow() ? 15030 : w.unencodable() ? 15031 : 15033);
        const HWND self = GetSafeHwnd();
        Tip(fault_);
        return CWnd::FromHandle(self) == this ? Outcome::Failed : Outcome::Gone;
    }
    _tagMDVRParamBuf reply;
    ClearBuf(reply);
    const Outcome r = Exchange(1, request, reply);
    // Gone falls through both tests, because fault_ no longer exists then.
    if (r == Outcome::Failed) fault_ = Tx(15029);
    if (r == Outcome::Done) fault_.clear();
    return r;
}

void CDlgCfgBase::FieldError(int labelText, UINT focusId, int messageText, const QString& suffix) {
    // Focus moves before the modal tip opens, so the operator finds the field at fault when it
    // closes; an id without a control just skips this.
    if (CWnd* c = GetDlgItem(focusId)) GotoDlgCtrl(c);
    fault_ = Tx(labelText) + QStringLiteral(":") + Tx(messageText) + suffix;
    Tip(fault_);
}

void CDlgCfgBase::Tip(const QString& text) { ShowCfgTip(this, text); }

void CDlgCfgBase::RangeBalloon(UINT editId, uint32_t max, const char* range) {
    const std::u16string text = EditText(editId);
    // An empty text is let through here, perhaps half typed; CheckNumber() refuses it at the set.
    if (text.empty() || UnsignedOfText(text, max)) return;
    ShowBalloon(GetDlgItem(editId), Tx(17001), Tx(17002) + QString::fromLatin1(range));
}

void CDlgCfgBase::SetLimit(UINT id, int chars) {
    // The cast gives null for a missing control or one that is no edit, and the call then does
    // nothing.
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetLimitText(chars);
}

void CDlgCfgBase::Radios(std::initializer_list<UINT> ids) {
    for (UINT id : ids)
        if (CWnd* c = GetDlgItem(id))
            if (auto* b = qobject_cast<QAbstractButton*>(c->widget())) b->setAutoExclusive(false);
}

void CDlgCfgBase::CheckOnly(std::initializer_list<UINT> group, UINT checked) {
    // Sets every button of the group, so checking 2 in {1, 2, 3} clears 1 and 3; an id outside the
    // group clears them all.
    for (UINT id : group) CheckDlgButton(id, id == checked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace jt808cfg
