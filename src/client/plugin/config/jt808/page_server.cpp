#include "pages.h"

#include <QtGui/QInputMethodEvent>
#include <QtWidgets/QLineEdit>

#include "port/winmsg.h"

namespace jt808cfg {

using namespace portui;

namespace {

const std::vector<FieldDef>& Fields() {
    static const std::vector<FieldDef> f = {
        {0x0010, 1163, 30, 1162, 17005, 0, 0, nullptr, false, 0},
        {0x0011, 1161, 30, 1164, 17006, 0, 0, nullptr, false, 0},
        {0x0012, 1166, 30, 1165, 17007, 0, 0, nullptr, false, ES_PASSWORD},
        {0x0013, 1168, 50, 1167, 17008, 0, 0, nullptr, false, 0},
        {0x0014, 1170, 50, 1169, 17009, 0, 0, nullptr, false, 0},
        {0x0015, 1172, 50, 1171, 17010, 0, 0, nullptr, false, 0},
        {0x0016, 1174, 30, 1173, 17011, 0, 0, nullptr, false, ES_PASSWORD},
        {0x0017, 1176, 50, 1175, 17012, 0, 0, nullptr, false, 0},
        {0x0018, 1015, 5, 1067, 17013, 1069, 0, "(0~65535)"},
        {0x0019, 1016, 5, 1068, 17014, 1070, 0, "(0~65535)"},
    };
    return f;
}

DlgTemplate Template() {
    DlgTemplate t{CDlOstrelSetup::IDD, 347, 330, QString(), WS_CHILD, {}};
    t.items.push_back(Item(1160, CtlKind::GroupBox));
    t.items.push_back(Item(CDlOstrelSetup::IDC_SHOW_PASSWORDS, CtlKind::CheckBox));
    AddFieldItems(t, Fields());
    return t;
}

// Composed input (an input method's commit) keeps its ASCII characters only; the
// owner is warned when any other was dropped.
class ImeFilter : public QObject {
public:
    explicit ImeFilter(CEditCheck* edit, QObject* parent) : QObject(parent), edit_(edit) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::InputMethod) return false;
        auto* e = static_cast<QInputMethodEvent*>(event);
        QString ascii;
        for (QChar c : e->commitString())
            if (c.unicode() < 128) ascii += c;
        if (ascii.size() != e->commitString().size()) {
            edit_->OnImeInput();
            e->setCommitString(ascii);
        }
        return false;
    }

private:
    CEditCheck* edit_;
};

}  // namespace

// ---- ASCII edit ----

void CEditCheck::Attach() {
    auto* line = qobject_cast<QLineEdit*>(widget());
    if (!line || filter_) return;
    filter_ = new ImeFilter(this, line);
    line->installEventFilter(filter_);
    accepted_ = line->text();
    // an edit by the operator is checked against the text before it; a text set by the
    // page (a read) becomes that text as it is
    QObject::connect(line, &QLineEdit::textEdited, line, [this](const QString&) { OnPaste(); });
    QObject::connect(line, &QLineEdit::textChanged, line, [this](const QString& text) {
        if (!checking_) accepted_ = text;
    });
}

void CEditCheck::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch < 128) CEdit::OnChar(ch, repeat, flags);
    // any other character is dropped without notice
}

void CEditCheck::OnPaste() {
    // only what the edit brought is checked: a field holding the terminal's own text
    // in another script (GBK) keeps it when the operator types or deletes beside it
    const QString now = GetWindowText();
    const QString& before = accepted_;
    qsizetype head = 0;
    while (head < now.size() && head < before.size() && now[head] == before[head]) ++head;
    qsizetype tail = 0;
    while (tail < now.size() - head && tail < before.size() - head &&
           now[now.size() - 1 - tail] == before[before.size() - 1 - tail])
        ++tail;
    const QString added = now.mid(head, now.size() - head - tail);
    if (IsAscii(U16(added))) {
        accepted_ = now;
        return;
    }
    // the edit that brought another character is undone as a whole, with a warning
    checking_ = true;
    SetWindowText(before);
    checking_ = false;
    Reject();
}

void CEditCheck::OnImeInput() { Reject(); }

void CEditCheck::Reject() {
    if (owner_) port::PostMessage(owner_, message_, 0, LPARAM(GetSafeHwnd()));
}

// ---- server page ----

CDlOstrelSetup::CDlOstrelSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapControl(1015, EN_KILLFOCUS, [this] { RangeBalloon(1015, kWordMax, "0~65535"); });
    MapControl(1016, EN_KILLFOCUS, [this] { RangeBalloon(1016, kWordMax, "0~65535"); });
    MapMessage(WM_CFG_EDITREJECT, [](WPARAM, LPARAM l) {
        if (CWnd* edit = CWnd::FromHandle(HWND(l))) ShowBalloon(edit, Tx(17001), Tx(17003));
        return LRESULT(0);
    });
    MapCommand(IDC_SHOW_PASSWORDS, [this] {
        const bool show = IsDlgButtonChecked(IDC_SHOW_PASSWORDS) == BST_CHECKED;
        for (UINT id : {1166u, 1174u})
            if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetPasswordChar(!show);
    });
}

CDlOstrelSetup::~CDlOstrelSetup() = default;

BOOL CDlOstrelSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    for (size_t i = 0; i < edits_.size(); ++i) {
        edits_[i].SubclassDlgItem(Fields()[i].edit, this);
        edits_[i].SetOwner(this, WM_CFG_EDITREJECT);
        edits_[i].Attach();
    }
    InitFields(*this, Fields());
    SetDlgItemText(1160, Tx(17004));
    SetDlgItemText(IDC_SHOW_PASSWORDS, Tx(15027));
    auto rows = FieldRows(Fields());
    rows.insert(rows.begin(), {1160});
    rows.push_back({IDC_SHOW_PASSWORDS});
    LayoutRows(this, rows);
    return TRUE;
}

int CDlOstrelSetup::LabelOf(uint32_t id) const { return VisibleLabel(Fields(), id); }

bool CDlOstrelSetup::GetParam() {
    const Outcome r = QueryAndRead({0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019},
                                 [this] { texts_.clear(); }, [this](const ReplyItem& item, const uint8_t* data) {
                                     if (!FindField(Fields(), item.id)) return;
                                     const int mode = item.id <= 0x0017 ? 1 : 0;
                                     texts_[item.id] = DecodeValue(data, item.offset, item.length, mode);
                                 });
    if (r == Outcome::Gone) return false;
    if (r == Outcome::Done) {
        ShowFields(*this, Fields(), texts_);
        NoteShown();
    }
    Invalidate();
    return r == Outcome::Done;
}

bool CDlOstrelSetup::Validate() {
    ReadFields(*this, Fields(), texts_);
    // a value the operator left as read is the terminal's own and goes back unchecked
    if (Touched(1168) && !IsAlnumText(texts_[0x0013])) {
        FieldError(12144, 1168, 15016);
        return false;
    }
    if (Touched(1176) && !IsAlnumText(texts_[0x0017])) {
        FieldError(12148, 1176, 15016);
        return false;
    }
    // a changed text the terminal's code page cannot hold is refused by name (an
    // account, a password or an address)
    for (const FieldDef& f : Fields())
        if (f.id <= 0x0017 && !CheckText(f.edit, f.labelText)) return false;
    const std::pair<uint32_t, int> ports[] = {{0x0018, 12127}, {0x0019, 12128}};
    for (const auto& [id, label] : ports) {
        const UINT edit = FindField(Fields(), id)->edit;
        if (!Touched(edit)) continue;
        // no terminal reaches a server on port 0; an emptied port is refused (the
        // terminal keeps a number there)
        const std::optional<uint32_t> port = UnsignedOfText(texts_[id], kWordMax);
        if (!port || *port == 0) {
            FieldError(label, edit, texts_[id].empty() ? 15034 : 15000);
            return false;
        }
    }
    return true;
}

bool CDlOstrelSetup::SetParam() {
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    // an untouched field goes back as read; an emptied text goes out empty (the
    // operator cleared it)
    for (const FieldDef& f : Fields()) PutEdit(w, f.id, f.edit, f.id <= 0x0017 ? Enc::String : Enc::Dword);
    const Outcome r = SendSet(request, w);
    if (r == Outcome::Gone) return false;
    Invalidate();
    return r == Outcome::Done;
}

}  // namespace jt808cfg
