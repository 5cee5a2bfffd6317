/*
 * Reads a terminal's region, plate, link timing and report parameters into one dialog page and
 * writes them back. The constructor wires the handlers and OnInitDialog fills, captions and lays
 * out the controls. GetParam asks for thirteen parameters; OnReplyItem puts the edit values in
 * texts_ and shows the radios and the colour at once, and the texts reach the edits when the read
 * is done. SetParam needs a completed read, because a radio group or colour the operator did not
 * choose goes back as the value held from that read.
 */
#include "pages.h"

#include "foundation/helpers.h"

namespace jt808cfg {

using namespace portui;

namespace {

using K = CtlKind;

// Within this dialog the ids have to stay distinct, since GetDlgItem and the handler maps find a
// control by its id. From IDC_L_PROVINCE on they count up from 3001, so a name inserted there
// shifts those after it.
enum : UINT {
    IDC_PROVINCE = 1031, IDC_CITY = 1033, IDC_PLATE = 1035, IDC_HEARTBEAT = 1211, IDC_TCP_TIMEOUT = 1195,
    IDC_TCP_RETRY = 1199, IDC_UDP_TIMEOUT = 1016, IDC_UDP_RETRY = 1209, IDC_SMS_TIMEOUT = 1206,
    IDC_SMS_RETRY = 1210, IDC_COLOUR = 1336, IDC_TIMED = 1219, IDC_DISTANCE = 1220, IDC_BOTH = 1221,
    IDC_BY_ACC = 1223, IDC_BY_LOGIN = 1224, IDC_GROUP_REG = 1029, IDC_GROUP_LINK = 1194, IDC_PLATE_NOTE = 1323,
    IDC_UNIT1 = 1197, IDC_UNIT2 = 1207, IDC_UNIT3 = 1208, IDC_UNIT4 = 1212,
    // labels and notes of the rows (the dialog's own)
    IDC_L_PROVINCE = 3001, IDC_L_CITY, IDC_L_PLATE, IDC_L_COLOUR, IDC_L_HEARTBEAT, IDC_L_TCP_TIMEOUT, IDC_L_TCP_RETRY,
    IDC_L_UDP_TIMEOUT, IDC_L_UDP_RETRY, IDC_L_SMS_TIMEOUT, IDC_L_SMS_RETRY, IDC_L_STRATEGY, IDC_L_SCHEME,
    IDC_R_PROVINCE, IDC_R_CITY, IDC_R_TCP_RETRY, IDC_R_UDP_RETRY, IDC_R_SMS_RETRY, IDC_R_HEARTBEAT,
    IDC_R_TCP, IDC_R_UDP, IDC_R_SMS,
};

// Ties an edit control to the parameter it shows. The template, the length limits, IdOf and the
// link part of SetParam run from this table, so a new numeric link field needs its row here as
// well as its label, its query id and its check.
struct Edit {
    UINT edit;
    uint32_t id;
    // Longest text in characters. It does not bound the value: five digits still allow 99999 in a
    // field whose maximum is 65535, which is why Validate checks the number as well.
    int limit;
};
constexpr Edit kEdits[] = {{IDC_PROVINCE, 0x0081, 5},    {IDC_CITY, 0x0082, 5},        {IDC_PLATE, 0x0083, 10},
                           {IDC_HEARTBEAT, 0x0001, 6},   {IDC_TCP_TIMEOUT, 0x0002, 6}, {IDC_TCP_RETRY, 0x0003, 6},
                           {IDC_UDP_TIMEOUT, 0x0004, 6}, {IDC_UDP_RETRY, 0x0005, 6},   {IDC_SMS_TIMEOUT, 0x0006, 6},
                           {IDC_SMS_RETRY, 0x0007, 6}};
// the order the texts reach the edits after a reply
constexpr UINT kShowOrder[] = {IDC_PROVINCE, IDC_CITY, IDC_PLATE, IDC_HEARTBEAT, IDC_TCP_TIMEOUT,
                               IDC_TCP_RETRY, IDC_UDP_TIMEOUT, IDC_UDP_RETRY, IDC_SMS_TIMEOUT, IDC_SMS_RETRY};
// Parameter values in list order, matched by index with kColourTexts, so both arrays must keep the
// same length and order. The last value breaks the sequence (index 4 holds 9), so a list position
// cannot be turned into a value by adding one.
constexpr uint32_t kColours[] = {1, 2, 3, 4, 9};
// a value no radio or list item shows (what a field shows when the reply lacks it)
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kColourTexts[] = {16700, 16701, 16702, 16703, 12052};

// Returns 0 for an edit without a table row. GetParam uses the result as a key of texts_, and each
// id in kShowOrder has a row in kEdits, so that key is never 0 there.
uint32_t IdOf(UINT edit) {
    for (const Edit& e : kEdits)
        if (e.edit == edit) return e.id;
    return 0;
}

// Creates the controls without positions or captions, apart from the fixed range notes;
// OnInitDialog supplies the texts and the rows. A control named there but not added here would not
// exist in the dialog.
DlgTemplate Template() {
    DlgTemplate t{CDlgDevSetup::IDD, 347, 330, QString(), WS_CHILD, {}};
    auto add = [&t](DlgItem i) { t.items.push_back(i); };
    add(Item(IDC_GROUP_REG, K::GroupBox));
    for (UINT id : {IDC_L_PROVINCE, IDC_L_CITY, IDC_L_PLATE, IDC_L_COLOUR, IDC_L_HEARTBEAT, IDC_L_TCP_TIMEOUT,
                    IDC_L_TCP_RETRY, IDC_L_UDP_TIMEOUT, IDC_L_UDP_RETRY, IDC_L_SMS_TIMEOUT, IDC_L_SMS_RETRY,
                    IDC_L_STRATEGY, IDC_L_SCHEME, IDC_PLATE_NOTE, IDC_UNIT1, IDC_UNIT2, IDC_UNIT3, IDC_UNIT4})
        add(Item(id, K::Static));
    add(Item(IDC_R_PROVINCE, K::Static, 0, false, QStringLiteral("(0~65535)")));
    add(Item(IDC_R_CITY, K::Static, 0, false, QStringLiteral("(0~65535)")));
    for (UINT id : {IDC_R_TCP_RETRY, IDC_R_UDP_RETRY, IDC_R_SMS_RETRY})
        add(Item(id, K::Static, 0, false, QStringLiteral("(0~999999)")));
    for (UINT id : {IDC_R_HEARTBEAT, IDC_R_TCP, IDC_R_UDP, IDC_R_SMS})
        add(Item(id, K::Static, 0, false, QStringLiteral("(0~999999)")));
    add(Item(IDC_GROUP_LINK, K::GroupBox));
    // The plate may hold letters, so it alone goes without ES_NUMBER. That style only filters
    // typing and lets pasted text through, so the digits are checked again in Validate.
    for (const Edit& e : kEdits) add(Item(e.edit, K::Edit, e.edit == IDC_PLATE ? 0 : ES_NUMBER));
    add(Item(IDC_COLOUR, K::Combo, CBS_DROPDOWNLIST));
    for (UINT id : {IDC_TIMED, IDC_DISTANCE, IDC_BOTH, IDC_BY_ACC, IDC_BY_LOGIN}) add(Item(id, K::Radio));
    return t;
}

}  // namespace

CDlgDevSetup::CDlgDevSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    // The id is captured by value because the loop variable is gone by the time the edit loses
    // focus.
    for (UINT id : {IDC_PROVINCE, IDC_CITY})
        MapControl(id, EN_KILLFOCUS, [this, id] { RangeBalloon(id, kWordMax, "0~65535"); });
    // Shared by the three strategy radios. The handlers below copy this lambda, since the local
    // itself ends with the constructor.
    auto strategy = [this](uint32_t value, UINT radio) {
        strategy_ = value;
        // Tells SetParam to write strategy_ instead of the value held from the read. The flag is
        // set even when the operator clicks the radio that was already on.
        strategyChosen_ = true;
        CheckOnly({IDC_TIMED, IDC_DISTANCE, IDC_BOTH}, radio);
    };
    auto scheme = [this](uint32_t value, UINT radio) {
        scheme_ = value;
        schemeChosen_ = true;
        CheckOnly({IDC_BY_ACC, IDC_BY_LOGIN}, radio);
    };
    MapCommand(IDC_TIMED, [strategy] { strategy(0, IDC_TIMED); });
    MapCommand(IDC_DISTANCE, [strategy] { strategy(1, IDC_DISTANCE); });
    MapCommand(IDC_BOTH, [strategy] { strategy(2, IDC_BOTH); });
    MapCommand(IDC_BY_ACC, [scheme] { scheme(0, IDC_BY_ACC); });
    MapCommand(IDC_BY_LOGIN, [scheme] { scheme(1, IDC_BY_LOGIN); });
    // Only the fact of a choice is noted; SetParam takes the colour itself from the list's item
    // data.
    MapControl(IDC_COLOUR, CBN_SELCHANGE, [this] { colourChosen_ = true; });
}

BOOL CDlgDevSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    Radios({IDC_TIMED, IDC_DISTANCE, IDC_BOTH, IDC_BY_ACC, IDC_BY_LOGIN});
    if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COLOUR))) {
        // AddString returns the position of the new entry and SetItemData hangs the parameter
        // value on it, so SetParam can read the value without knowing the list order.
        for (size_t i = 0; i < std::size(kColours); ++i) c->SetItemData(c->AddString(Tx(kColourTexts[i])), kColours[i]);
        c->SetCurSel(0);
    }
    for (const Edit& e : kEdits) SetLimit(e.edit, e.limit);
    SetDlgItemText(IDC_GROUP_REG, Tx(12043));
    SetDlgItemText(IDC_GROUP_LINK, Tx(12160));
    for (UINT id : {IDC_UNIT1, IDC_UNIT2, IDC_UNIT3, IDC_UNIT4}) SetDlgItemText(id, Tx(12015));
    // The 10 repeats the plate's limit in kEdits; change the two together.
    SetDlgItemText(IDC_PLATE_NOTE, QStringLiteral("(") + Tx(15013) + QStringLiteral("10") + Tx(15012) + QStringLiteral(")"));
    // The radios take their captions from this table too, not just the row labels.
    const std::pair<UINT, int> labels[] = {
        {IDC_L_PROVINCE, 12044}, {IDC_L_CITY, 12045}, {IDC_L_PLATE, 12046}, {IDC_L_COLOUR, 12047},
        {IDC_L_HEARTBEAT, 13000}, {IDC_L_TCP_TIMEOUT, 12161}, {IDC_L_TCP_RETRY, 12162}, {IDC_L_UDP_TIMEOUT, 12163},
        {IDC_L_UDP_RETRY, 12164}, {IDC_L_SMS_TIMEOUT, 12165}, {IDC_L_SMS_RETRY, 12166}, {IDC_L_STRATEGY, 12086},
        {IDC_L_SCHEME, 12090}, {IDC_TIMED, 12087}, {IDC_DISTANCE, 12088}, {IDC_BOTH, 12089},
        {IDC_BY_ACC, 12091}, {IDC_BY_LOGIN, 12092}};
    for (const auto& [id, text] : labels) SetDlgItemText(id, Tx(text));
    // Each inner list is one row, from left to right. The 0 in the retry rows stands where the
    // timeout rows have their unit, so the range note is the fourth entry in each of the link
    // rows.
    LayoutRows(this, {{IDC_GROUP_REG},
                      {IDC_L_PROVINCE, IDC_PROVINCE, IDC_R_PROVINCE},
                      {IDC_L_CITY, IDC_CITY, IDC_R_CITY},
                      {IDC_L_PLATE, IDC_PLATE, IDC_PLATE_NOTE},
                      {IDC_L_COLOUR, IDC_COLOUR},
                      {IDC_GROUP_LINK},
                      {IDC_L_HEARTBEAT, IDC_HEARTBEAT, IDC_UNIT1, IDC_R_HEARTBEAT},
                      {IDC_L_TCP_TIMEOUT, IDC_TCP_TIMEOUT, IDC_UNIT2, IDC_R_TCP},
                      {IDC_L_TCP_RETRY, IDC_TCP_RETRY, 0, IDC_R_TCP_RETRY},
                      {IDC_L_UDP_TIMEOUT, IDC_UDP_TIMEOUT, IDC_UNIT3, IDC_R_UDP},
                      {IDC_L_UDP_RETRY, IDC_UDP_RETRY, 0, IDC_R_UDP_RETRY},
                      {IDC_L_SMS_TIMEOUT, IDC_SMS_TIMEOUT, IDC_UNIT4, IDC_R_SMS},
                      {IDC_L_SMS_RETRY, IDC_SMS_RETRY, 0, IDC_R_SMS_RETRY},
                      {IDC_L_STRATEGY, IDC_TIMED, IDC_DISTANCE, IDC_BOTH},
                      {IDC_L_SCHEME, IDC_BY_ACC, IDC_BY_LOGIN}});
    return TRUE;
}

// Gives the text number that names a parameter. The three parameters shown by radios or the colour
// list are answered by the switch, those with an edit by the table; 0 means that the page does not
// show the id.
int CDlgDevSetup::LabelOf(uint32_t id) const {
    switch (id) {
        case 0x0020: return 12086;
        case 0x0021: return 12090;
        case 0x0084: return 12047;
        default: break;
    }
    const std::pair<uint32_t, int> labels[] = {{0x0081, 12044}, {0x0082, 12045}, {0x0083, 12046}, {0x0001, 13000},
                                               {0x0002, 12161}, {0x0003, 12162}, {0x0004, 12163}, {0x0005, 12164},
                                               {0x0006, 12165}, {0x0007, 12166}};
    for (const auto& [param, text] : labels)
        if (param == id) return text;
    return 0;
}

// Empties the page, queries, and fills the edits only when the whole read is done. Returns true
// for Outcome::Done alone.
bool CDlgDevSetup::GetParam() {
    // everything the page sets is read first: a set writes back what it did not change
    auto clear = [this] {
        // kNone matches no radio and no colour, so these calls leave the groups unchecked and the
        // list without a selection. A parameter the reply lacks then stays visibly blank instead
        // of showing the value of an earlier read.
        texts_.clear();
        ShowReportStrategy(kNone);
        ShowReportScheme(kNone);
        SelectPlateColour(kNone);
    };
    // This list has to cover each id that SetParam writes, since PutHeld can give back only what a
    // read brought in.
    const Outcome r = QueryAndRead({0x0081, 0x0082, 0x0083, 0x0084, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006,
                                    0x0007, 0x0020, 0x0021},
                                   clear, [this](const ReplyItem& item, const uint8_t* data) { OnReplyItem(item, data); });
    // On Gone the method leaves at once and touches no member or control again, not even for the
    // Invalidate below.
    if (r == Outcome::Gone) return false;
    if (r == Outcome::Done) {
        // The subscript creates an empty text for a parameter the reply did not carry, so its edit
        // is emptied rather than skipped.
        for (UINT edit : kShowOrder) SetEditText(edit, texts_[IdOf(edit)]);
        // Must follow the loop above, so that what is noted as shown is the new texts and not the
        // old ones.
        NoteShown();
        // From here on the radios and the colour count as untouched, and a set without a new
        // choice sends back their held values.
        strategyChosen_ = schemeChosen_ = colourChosen_ = false;
    }
    Invalidate();
    return r == Outcome::Done;
}

// Called for each item of the reply while QueryAndRead runs. The last argument of DecodeValue is 0
// for the numeric fields and 1 for text.
void CDlgDevSetup::OnReplyItem(const ReplyItem& item, const uint8_t* data) {
#ifndef NDEBUG
    DebugTrace(L"%02X\t%u", unsigned(item.id), unsigned(item.length));
#endif
    // an empty value (a text the terminal holds none of) shows empty: every field was
    // emptied before the reply's items came
    switch (item.id) {
        case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: case 0x0007:
        case 0x0081: case 0x0082:
            // Kept here and not shown yet: GetParam moves the texts to the edits after the last
            // item. If an id came twice, the later value would stand.
            texts_[item.id] = DecodeValue(data, item.offset, item.length, 0);
            break;
        case 0x0083:  // the plate is text whatever its length
            texts_[item.id] = DecodeValue(data, item.offset, item.length, 1);
            break;
        case 0x0020: ShowReportStrategy(DecodeNumber(data, item.offset, item.length)); break;
        case 0x0021: ShowReportScheme(DecodeNumber(data, item.offset, item.length)); break;
        case 0x0084: SelectPlateColour(DecodeNumber(data, item.offset, item.length)); break;
        default: break;
    }
}

// The value is used as an index into the ids: 2 checks IDC_BOTH, while 3 or kNone fails the test
// and checks nothing, which also keeps the array access in range. strategy_ keeps the raw value
// either way.
void CDlgDevSetup::ShowReportStrategy(uint32_t value) {
    const UINT ids[] = {IDC_TIMED, IDC_DISTANCE, IDC_BOTH};
    CheckOnly({IDC_TIMED, IDC_DISTANCE, IDC_BOTH}, value < 3 ? ids[value] : 0);
    strategy_ = value;
}

// 0 checks IDC_BY_ACC, 1 checks IDC_BY_LOGIN and any other value clears both radios, while scheme_
// still takes the value as given.
void CDlgDevSetup::ShowReportScheme(uint32_t value) {
    CheckOnly({IDC_BY_ACC, IDC_BY_LOGIN}, value == 0 ? UINT(IDC_BY_ACC) : value == 1 ? UINT(IDC_BY_LOGIN) : 0u);
    scheme_ = value;
}

void CDlgDevSetup::SelectPlateColour(uint32_t value) {
    auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COLOUR));
    if (!c) return;
    // a colour the list does not offer shows no choice and is written back as read
    int sel = -1;
    // The position in kColours is the position in the list: 9 selects entry 4, and 5 finds nothing
    // and leaves -1, which clears the selection.
    for (size_t i = 0; i < std::size(kColours); ++i)
        if (kColours[i] == value) sel = int(i);
    c->SetCurSel(sel);
}

// Stops at the first field that fails, so the order of the table decides which error the operator
// sees first. The plate is checked last, as text and not as a number.
bool CDlgDevSetup::Validate() {
    struct Check {
        UINT edit;
        int label;
        uint32_t max;
    };
    // in the order the page checks them; the link values are up to 6 digits
    const Check checks[] = {{IDC_PROVINCE, 12044, kWordMax},   {IDC_CITY, 12045, kWordMax},
                            {IDC_HEARTBEAT, 13000, 999999},   {IDC_SMS_RETRY, 12166, 999999},
                            {IDC_TCP_RETRY, 12162, 999999},   {IDC_UDP_RETRY, 12164, 999999},
                            {IDC_SMS_TIMEOUT, 12165, 999999}, {IDC_TCP_TIMEOUT, 12161, 999999},
                            {IDC_UDP_TIMEOUT, 12163, 999999}};
    for (const Check& c : checks)
        if (!CheckNumber(c.edit, c.max, c.label)) return false;
    return CheckText(IDC_PLATE, 12046);
}

// Sends the page's whole set of parameters, changed or not. The read is checked before the fields
// because the PutHeld branches depend on the values it left.
bool CDlgDevSetup::SetParam() {
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    PutEdit(w, 0x0081, IDC_PROVINCE, Enc::Word);
    PutEdit(w, 0x0082, IDC_CITY, Enc::Word);
    PutEdit(w, 0x0083, IDC_PLATE, Enc::Ansi);
    auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COLOUR));
    const int sel = c ? c->GetCurSel() : -1;
    // The colour goes out as one byte, unlike the radios, which go as double words. Both
    // conditions are needed: without a selection there is no item data to read.
    if (colourChosen_ && sel >= 0) w.PutByte(0x0084, uint32_t(c->GetItemData(sel)));
    else PutHeld(w, 0x0084);
    // kEdits also lists 0x0081 to 0x0083, which were written above in other encodings. The bound
    // leaves them out, so just 0x0001 to 0x0007 follow here as double words.
    for (const Edit& e : kEdits)
        if (e.id <= 0x0007) PutEdit(w, e.id, e.edit, Enc::Dword);
    // strategy_ alone would not do as a test, because it also holds values that came from a read
    // and that no radio can show.
    if (strategyChosen_) w.PutDword(0x0020, strategy_);
    else PutHeld(w, 0x0020);
    if (schemeChosen_) w.PutDword(0x0021, scheme_);
    else PutHeld(w, 0x0021);
    const Outcome r = SendSet(request, w);
    if (r == Outcome::Gone) return false;
    Invalidate();
    return r == Outcome::Done;
}

}  // namespace jt808cfg
