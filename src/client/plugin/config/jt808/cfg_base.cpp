#include "cfg_base.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include "foundation/language.h"
#include "port/codepage.h"

namespace jt808cfg {

using namespace portui;

ModuleState& State() {
    static ModuleState s;
    return s;
}

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

namespace {

constexpr UINT kTipDialog = 1008;

class CDlgMsgTip : public CDialog {
public:
    explicit CDlgMsgTip(const QString& text)
        : CDialog(DlgTemplate{kTipDialog, 200, 70, QString(), WS_POPUP | WS_CAPTION,
                              {Item(kTipTextId, CtlKind::Static), Item(IDOK, CtlKind::DefButton)}},
                  nullptr),
          text_(text) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(QString());
        SetDlgItemText(kTipTextId, text_);
        SetDlgItemText(IDOK, Tx(15026));
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kTipTextId)->widget())) {
            label->setTextFormat(Qt::PlainText);  // texts may carry what a terminal sent
            label->setWordWrap(true);
        }
        LayoutRows(this, {{kTipTextId}, {IDOK}});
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

int ShowCfgTip(const QString& text, int) {
    CDlgMsgTip tip(text);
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
    int columns = 1;
    for (const auto& r : rows) columns = std::max(columns, int(r.size()));
    auto* grid = new QGridLayout(page->widget());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& r : rows) {
        if (r.size() == 1) {
            if (CWnd* c = page->GetDlgItem(r[0]); c && c->widget()) grid->addWidget(c->widget(), row, 0, 1, columns);
        } else {
            for (size_t col = 0; col < r.size(); ++col)
                if (r[col])
                    if (CWnd* c = page->GetDlgItem(r[col]); c && c->widget())
                        grid->addWidget(c->widget(), row, int(col));
        }
        ++row;
    }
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

bool CDlgCfgBase::Exchange(int type, const _tagMDVRParamBuf& request, _tagMDVRParamBuf& reply) {
    const ModuleState& s = State();
    if (!s.exchange) return false;
    return s.exchange(type, &request, &reply, s.user) != 0;
}

bool CDlgCfgBase::QueryAndRead(const std::vector<uint32_t>& ids, const ItemHandler& handler) {
    _tagMDVRParamBuf request, reply;
    ClearBuf(reply);
    WriteQuery(request, ids);
    if (!Exchange(0, request, reply)) return false;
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
        ShowCfgTip(Tx(text));
        return false;
    }
    for (const ReplyItem& item : parsed.items) handler(item, reply.szData);
    read_ = true;
    return true;
}

bool CDlgCfgBase::CheckRead() {
    if (read_) return true;
    ShowCfgTip(Tx(15024));
    return false;
}

bool CDlgCfgBase::SendSet(const _tagMDVRParamBuf& request) {
    _tagMDVRParamBuf reply;
    ClearBuf(reply);
    return Exchange(1, request, reply);
}

void CDlgCfgBase::FieldError(int labelText, UINT focusId, int messageText, const QString& suffix) {
    if (CWnd* c = GetDlgItem(focusId)) GotoDlgCtrl(c);
    ShowCfgTip(Tx(labelText) + QStringLiteral(":") + Tx(messageText) + suffix);
}

void CDlgCfgBase::RangeBalloon(UINT editId, int64_t max, const char* range, bool wide) {
    const std::u16string text = EditText(editId);
    if (text.empty()) return;
    const int64_t v = wide ? Number64OfText(text) : int64_t(NumberOfText(text));
    if (v >= 0 && v <= max) return;
    ShowBalloon(GetDlgItem(editId), Tx(17001), Tx(17002) + QString::fromLatin1(range));
}

void CDlgCfgBase::SetLimit(UINT id, int chars) {
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetLimitText(chars);
}

void CDlgCfgBase::Radios(std::initializer_list<UINT> ids) {
    for (UINT id : ids)
        if (CWnd* c = GetDlgItem(id))
            if (auto* b = qobject_cast<QAbstractButton*>(c->widget())) b->setAutoExclusive(false);
}

void CDlgCfgBase::CheckOnly(std::initializer_list<UINT> group, UINT checked) {
    for (UINT id : group) CheckDlgButton(id, id == checked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace jt808cfg
