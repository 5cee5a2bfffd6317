/*
 * Exchanges free text with the device: the lower edit holds what is sent, the upper read-only edit
 * shows what came back. Both GetParam and SetParam build their message through Request, which
 * converts the input and checks the size, then pass it to Exchange.
 */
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

// An empty result means nothing may be sent. In that case gone tells the caller whether the page
// still exists after the message; when it is true, members such as status_ must not be touched.
std::optional<std::string> CDlgUserData::Request(const char* tpl, bool& gone) {
    // the raw text goes as it is (quotes too), in the device's code page, and the whole
    // request must fit the record
    gone = false;
    const QString input = Text(kInput);
    std::string narrow;
    if (!port::Utf8ToAnsiExact(input.toStdString(), narrow)) {
        gone = !RefuseField(Tx(21202), Tx(kTxNotInCodePage).arg(input));
        return std::nullopt;
    }
    // The callback ignores which placeholder is asked for and gives the same converted text each
    // time.
    const auto request = FillTemplate(tpl, [&](const std::string&, bool) -> std::optional<std::string> { return narrow; });
    if (!request || request->size() > kMaxRequestBytes) {
        gone = !TipById(kTxCustomTooLong);
        return std::nullopt;
    }
    return request;
}

bool CDlgUserData::GetParam() {
    bool gone = false;
    const auto request = Request(kCustomGet, gone);
    if (gone) return false;
    if (!request) {
        status_ = Tx(kTxReadNotSent);
        return false;
    }
    std::string reply;
    const Outcome r = Exchange(*request, reply, "CDlgGpsInterval");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    if (r != Outcome::kDone) {
        status_ = Tx(kTxReadNoAnswer);
        return false;
    }
    QString out = QString::fromStdString(port::AnsiToUtf8(reply));
    // The reply carries line breaks as the four characters \r\n, which become real ones before
    // display.
    out.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
    static const QString kKey = QStringLiteral("CustomDataOutput=\"");
    const int at = out.indexOf(kKey);
    if (at >= 0) {
        const int start = at + kKey.size();
        // Searching from the end keeps quotes inside the data: CustomDataOutput="a"b" yields a"b.
        // Without a closing quote the last one found is the opening quote, at start - 1, and the
        // result is empty. A reply without the key is shown whole.
        const int last = out.lastIndexOf(QLatin1Char('"'));
        out = last >= start ? out.mid(start, last - start) : QString();
    }
    SetText(kOutput, out);
    return true;
}

bool CDlgUserData::SetParam() {
    bool gone = false;
    const auto request = Request(kCustomSet, gone);
    // Both causes of an empty request end here, since nothing on the page is touched afterwards.
    if (!request) return false;
    std::string reply;
    const Outcome r = Exchange(*request, reply, "CDlgGpsInterval_Set", false);
    // saved only when the device answered that it took the data
    return r == Outcome::kDone && IsSetOk(reply);
}

}  // namespace cfgtext
