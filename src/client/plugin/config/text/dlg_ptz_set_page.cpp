/*
 * Shows and edits a baud rate, a protocol and an address for each of four channels. The template
 * lays them out as a grid, OnInitDialog fills the lists and binds every control to a numbered key,
 * GetParam puts the values read into the controls, and SetParam checks typed addresses before it
 * sends. The three id arrays hold this together: one index picks the same channel in the grid, in
 * the keys and in the refusal text.
 */
#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

constexpr UINT kBaud[4] = {1338, 1339, 1340, 1341};
constexpr UINT kProtocol[4] = {1342, 1343, 1344, 1345};
constexpr UINT kAddress[4] = {1088, 1089, 1090, 1091};

DlgTemplate Template() {
    FormBuilder f(CDlgPtzSetPage::IDD, 402, 157);
    f.Group(1308);
    // The headings run baud, protocol, address, and the cells of each channel row below must keep
    // that order.
    f.TableRow(1067, QString(), {1069, 1068, 1073}, CtlKind::Static, 90);
    const UINT rows[4] = {1070, 1071, 1072, 1074};
    for (int ch = 0; ch < 4; ++ch) {
        // One kind is given for the whole row, so the address cells are made as combos first and
        // changed to edits below.
        f.TableRow(rows[ch], QString(), {kBaud[ch], kProtocol[ch], kAddress[ch]}, CtlKind::Combo, 90);
    }
    f.EndGroup();
    DlgTemplate t = f.Take();
    // the address columns are edits with their range beside them
    for (DlgItem& item : t.items)
        for (int ch = 0; ch < 4; ++ch)
            if (item.id == kAddress[ch] && item.kind == CtlKind::Combo) {
                item.kind = CtlKind::Edit;
                item.style = ES_NUMBER;
                item.cx = 40;
                t.items.push_back({0, CtlKind::Static, QString::fromUtf8("（0~255）"), item.x + 44, item.y + 2, 40, 10});
                break;
            }
    return t;
}

const std::vector<std::string>& GetKeys() {
    static const std::vector<std::string> keys = {"BurdCh1", "BurdCh2", "BurdCh3", "BurdCh4", "ProCh1",  "ProCh2",
                                                  "ProCh3",  "ProCh4",  "CodeCh1", "CodeCh2", "CodeCh3", "CodeCh4"};
    return keys;
}

// Channels count from 0 in the code and from 1 in the keys, so ChKey("CodeCh", 0) gives "CodeCh1".
std::string ChKey(const char* base, int ch) { return base + std::to_string(ch + 1); }

}  // namespace

// The baud rates by the code the device uses (the position in the list).
const std::vector<std::pair<QString, int>>& BaudRates() {
    static const std::vector<std::pair<QString, int>> rates = {
        {QStringLiteral("600"), 0},   {QStringLiteral("1200"), 1},  {QStringLiteral("2400"), 2},
        {QStringLiteral("4800"), 3},  {QStringLiteral("9600"), 4},  {QStringLiteral("19200"), 5},
        {QStringLiteral("38400"), 6}, {QStringLiteral("57600"), 7}, {QStringLiteral("115200"), 8}};
    return rates;
}

CDlgPtzSetPage::CDlgPtzSetPage(CWnd* parent) : CDlgCfgBase(Template(), parent) {}

BOOL CDlgPtzSetPage::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    for (auto [id, text] : {std::pair<UINT, int>{1308, 19000}, {1067, 14001}, {1069, 19002}, {1068, 19001}, {1073, 19003}})
        SetLabel(id, text);
    const UINT rows[4] = {1070, 1071, 1072, 1074};
    for (int ch = 0; ch < 4; ++ch) {
        SetText(rows[ch], Tx(14001) + QString::number(ch + 1));
        FillCombo(kProtocol[ch], {{QStringLiteral("Pelco_D"), 0}, {QStringLiteral("Pelco_P"), 1}});
        FillCombo(kBaud[ch], BaudRates());
        SelectIndex(kProtocol[ch], 0);
        SelectIndex(kBaud[ch], 0);
        // Three characters still let 256 to 999 through, which is why SetParam checks the value as
        // well.
        LimitEdit(kAddress[ch], 3);
        const QString channel = Tx(14001) + QString::number(ch + 1) + QLatin1Char(' ');
        Bind(kBaud[ch], ChKey("BurdCh", ch), CtlValue::kCombo, channel + Tx(19002));
        Bind(kProtocol[ch], ChKey("ProCh", ch), CtlValue::kCombo, channel + Tx(19001));
        Bind(kAddress[ch], ChKey("CodeCh", ch), CtlValue::kText, channel + Tx(19003));
    }
    return TRUE;
}

bool CDlgPtzSetPage::GetParam() {
    const Outcome r = RunGet(kPtzGet, GetKeys(), kPtzSet, "CDlgPtzSetPage_Get", "CDlgPtzSetPage_get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    const bool ok = r == Outcome::kDone;
    if (ok) {
        for (int ch = 0; ch < 4; ++ch) {
            // The value read serves directly as a list position, so a BurdCh1 of 4 selects 9600.
            // Reordering BaudRates would change what is shown.
            SelectIndex(kBaud[ch], IntValue(ChKey("BurdCh", ch)));
            SelectIndex(kProtocol[ch], IntValue(ChKey("ProCh", ch)));
            SetText(kAddress[ch], QValue(ChKey("CodeCh", ch)));
        }
    }
    Invalidate();
    return ok;
}

bool CDlgPtzSetPage::SetParam() {
    // an address the operator typed: 0 to 255 (one left as read goes back as it was)
    for (int ch = 0; ch < 4; ++ch) {
        const QString address = Text(kAddress[ch]);
        // The digit test comes first, so the number is compared only for text that passed it: 255
        // goes on, 256 is refused.
        if (Touched(kAddress[ch]) && (!IsAllDigits(address) || DigitsValue(address.toStdString()) > 255))
            return RefuseValue(Tx(14001) + QString::number(ch + 1) + QLatin1Char(' ') + Tx(19003), address);
    }
    const Outcome r = RunSet(kPtzSet, "CDlgPtzSetPage_Set");
    // A page that is gone must not be redrawn, so this return stays ahead of Invalidate.
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
