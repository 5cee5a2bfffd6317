#include "pages.h"
#include "port/codepage.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kOutput = 1048, kInput = 1049;

DlgTemplate Template() {
    DlgTemplate t;
    t.id = CDlgUserData::IDD;
    t.cx = 349;
    t.cy = 323;
    t.style = WS_CHILD;
    t.items = {{1051, CtlKind::Static, QString(), 8, 6, 200, 10},
               {kOutput, CtlKind::Edit, QString(), 8, 18, 333, 140, ES_MULTILINE | ES_READONLY},
               {1050, CtlKind::Static, QString(), 8, 164, 200, 10},
               {kInput, CtlKind::Edit, QString(), 8, 176, 333, 140, ES_MULTILINE}};
    return t;
}

}  // namespace

CDlgUserData::CDlgUserData(CWnd* parent) : CDlgCfgBase(Template(), parent) {}

BOOL CDlgUserData::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    SetLabel(1051, 21203);
    SetLabel(1050, 21202);
    return TRUE;
}

bool CDlgUserData::InputFits(const std::string& tpl) {
    // the raw text goes as it is, but the whole request must fit the record
    const std::string request = FillTemplate(tpl, [this](const std::string&, bool) -> std::optional<std::string> {
                                    return Value("CustomDataInput");
                                }).value_or(std::string());
    if (port::Utf8ToAnsi(request).size() <= kMaxRequestBytes) return true;
    ShowCfgTipById(kTxCustomTooLong);
    return false;
}

bool CDlgUserData::GetParam() {
    SetValue("CustomDataInput", Text(kInput));
    if (!InputFits(kCustomGet)) return false;
    const auto request = FillTemplate(kCustomGet, [this](const std::string&, bool) -> std::optional<std::string> {
        return Value("CustomDataInput");
    });
    std::string reply;
    if (!request || !Exchange(*request, reply, "CDlgGpsInterval")) {
        SetText(kInput, QValue("CustomDataInput"));
        return false;
    }
    QString out = QString::fromStdString(reply);
    out.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
    static const QString kKey = QStringLiteral("CustomDataOutput=\"");
    const int at = out.indexOf(kKey);
    if (at >= 0) {
        const int start = at + kKey.size();
        const int last = out.lastIndexOf(QLatin1Char('"'));
        out = last >= start ? out.mid(start, last - start) : QString();
    }
    SetValue("CustomDataOutput", out);
    SetText(kOutput, out);
    SetText(kInput, QValue("CustomDataInput"));
    return true;
}

bool CDlgUserData::SetParam() {
    SetValue("CustomDataInput", Text(kInput));
    if (!InputFits(kCustomSet)) return false;
    const auto request = FillTemplate(kCustomSet, [this](const std::string&, bool) -> std::optional<std::string> {
        return Value("CustomDataInput");
    });
    std::string reply;
    if (!request || !Exchange(*request, reply, "CDlgGpsInterval_Set", false)) return false;
    SetText(kInput, QValue("CustomDataInput"));
    return true;
}

}  // namespace cfgtext
