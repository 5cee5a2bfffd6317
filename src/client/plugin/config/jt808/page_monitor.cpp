/*
 * Reads and writes the terminal's phone number, monitoring and picture parameters on one page. The
 * Fields table drives the edits, from their creation and layout to their decoding and display,
 * while the answering radios and the quality list are handled by hand beside it. GetParam gathers
 * the reply in texts_, shows it and notes what was shown; Validate takes the edits back into
 * texts_ and uses that note to pass over numbers the operator left alone. SetParam runs after a
 * completed read and sends held values for the radios and the list unless a choice was made.
 */
#include "pages.h"

namespace jt808cfg {

using namespace portui;

namespace {

enum : UINT { IDC_AUTO = 1082, IDC_ACC = 1083, IDC_QUALITY = 1329, IDC_L_QUALITY = 1092, IDC_Q_NOTE = 1328 };

// The order of the rows matters: OnInitDialog cuts them by position into the first four, the next
// four and the last five, one block for each group box. A row added in the middle moves those
// cuts. The table is built on the first call and shared by reference afterwards.
const std::vector<FieldDef>& Fields() {
    static const std::vector<FieldDef> f = {
        {0x0046, 1084, 10, 1085, 12062, 1086, 12015},
        {0x0047, 1088, 10, 1087, 12063, 1089, 12015},
        {0x0048, 1091, 12, 1077, 12064, 1325},
        {0x0049, 1094, 12, 1093, 12065, 1326},
        {0x0071, 1097, 3, 1096, 12068, 1336, 0, "(0~255)"},
        {0x0072, 1104, 3, 1098, 12069, 1337, 0, "(0~127)"},
        {0x0073, 1102, 3, 1099, 12070, 1338, 0, "(0~127)"},
        {0x0074, 1103, 3, 1101, 12071, 1339, 0, "(0~255)"},
        {0x0040, 1259, 12, 1254, 12169, 1330},
        {0x0041, 1257, 12, 1253, 12173, 1331},
        {0x0042, 1260, 12, 1255, 12170, 1332},
        {0x0043, 1095, 12, 1100, 12172, 1333},
        {0x0044, 1261, 12, 1256, 12171, 1334},
    };
    return f;
}

DlgTemplate Template() {
    DlgTemplate t{CDlgMonitorSetup::IDD, 347, 330, QString(), WS_CHILD, {}};
    for (UINT g : {1081u, 1090u, 1262u}) t.items.push_back(Item(g, CtlKind::GroupBox));
    t.items.push_back(Item(IDC_AUTO, CtlKind::Radio));
    t.items.push_back(Item(IDC_ACC, CtlKind::Radio));
    // 1324 and 1327 are extra notes for the first two fields. The field table has no column for
    // them, so they are created here and appended to their rows in OnInitDialog.
    t.items.push_back(Item(1324, CtlKind::Static));
    t.items.push_back(Item(1327, CtlKind::Static));
    t.items.push_back(Item(IDC_L_QUALITY, CtlKind::Static));
    t.items.push_back(Item(IDC_QUALITY, CtlKind::Combo, CBS_DROPDOWNLIST));
    t.items.push_back(Item(IDC_Q_NOTE, CtlKind::Static));
    AddFieldItems(t, Fields());
    return t;
}

// Picks the fields that are decoded as text even though they mostly hold digits. 0x0045 lies just
// past the range because it belongs to the radios.
bool IsTextId(uint32_t id) { return (id >= 0x0040 && id <= 0x0044) || id == 0x0048 || id == 0x0049; }

}  // namespace

// A click on a radio records both the value and the fact that it was chosen; SetParam needs the
// second to tell a choice from a value that was read.
CDlgMonitorSetup::CDlgMonitorSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapCommand(IDC_AUTO, [this] {
        answer_ = 0;
        answerChosen_ = true;
        CheckOnly({IDC_AUTO, IDC_ACC}, IDC_AUTO);
    });
    MapCommand(IDC_ACC, [this] {
        answer_ = 1;
        answerChosen_ = true;
        CheckOnly({IDC_AUTO, IDC_ACC}, IDC_ACC);
    });
    MapControl(IDC_QUALITY, CBN_SELCHANGE, [this] { qualityChosen_ = true; });
    // These maxima repeat the ones in Validate and in the range notes of the table, so a changed
    // limit has to be changed in all three. The edit ids do not follow the parameter order: 1104
    // belongs to 0x0072 and 1102 to 0x0073.
    MapControl(1097, EN_KILLFOCUS, [this] { RangeBalloon(1097, 255, "0~255"); });
    MapControl(1104, EN_KILLFOCUS, [this] { RangeBalloon(1104, 127, "0~127"); });
    MapControl(1102, EN_KILLFOCUS, [this] { RangeBalloon(1102, 127, "0~127"); });
    MapControl(1103, EN_KILLFOCUS, [this] { RangeBalloon(1103, 255, "0~255"); });
    MapControl(1084, EN_KILLFOCUS, [this] { RangeBalloon(1084, kDwordMax, "0~4294967295"); });
    MapControl(1088, EN_KILLFOCUS, [this] { RangeBalloon(1088, kDwordMax, "0~4294967295"); });
}

BOOL CDlgMonitorSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    Radios({IDC_AUTO, IDC_ACC});
    InitFields(*this, Fields());
    // The %s places take UTF-8 bytes, hence the conversion of each text. The 12 is the length
    // limit that the seven text fields have in the table.
    const QString note = QString::asprintf("(%s 12 %s %s)", qUtf8Printable(Tx(15013)), qUtf8Printable(Tx(15012)),
                                           qUtf8Printable(Tx(15014)));
    for (UINT id : {1325u, 1326u, 1330u, 1331u, 1332u, 1333u, 1334u}) SetDlgItemText(id, note);
    SetDlgItemText(IDC_Q_NOTE, QStringLiteral("(1") + Tx(15015) + QStringLiteral(")"));
    SetDlgItemText(1324, Tx(16300));
    SetDlgItemText(1327, Tx(16300));
    SetDlgItemText(IDC_L_QUALITY, Tx(12067));
    SetDlgItemText(1081, Tx(12059));
    SetDlgItemText(IDC_AUTO, Tx(12060));
    SetDlgItemText(IDC_ACC, Tx(12061));
    SetDlgItemText(1090, Tx(12066));
    SetDlgItemText(1262, Tx(12168));
    if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_QUALITY))) {
        // Entry i - 1 carries the value i. GetParam relies on this when it turns a value into a
        // position by subtracting one.
        for (int i = 1; i <= 10; ++i) c->SetItemData(c->AddString(QString::asprintf("%d", i)), UINT_PTR(i));
        c->SetCurSel(-1);
    }
    auto rows = FieldRows(Fields());
    // The extra notes have to be added before the rows are copied into the full list below.
    rows[0].push_back(1324);
    rows[1].push_back(1327);
    // each answering choice on a row of its own: the long one would widen the edits' column
    std::vector<std::vector<UINT>> all = {{1081}, {IDC_AUTO}, {IDC_ACC}};
    // Rows 0 to 3 are 0x0046 to 0x0049, rows 4 to 7 are 0x0071 to 0x0074 and the rest are 0x0040
    // to 0x0044, each block under its own group box.
    all.insert(all.end(), rows.begin(), rows.begin() + 4);
    all.push_back({1090});
    all.push_back({IDC_L_QUALITY, IDC_QUALITY, IDC_Q_NOTE});
    all.insert(all.end(), rows.begin() + 4, rows.begin() + 8);
    all.push_back({1262});
    all.insert(all.end(), rows.begin() + 8, rows.end());
    LayoutRows(this, all);
    return TRUE;
}

void CDlgMonitorSetup::ShowAnswerStrategy(uint32_t value) {
    // a value the radios do not offer shows none of them
    CheckOnly({IDC_AUTO, IDC_ACC}, value == 0 ? UINT(IDC_AUTO) : value == 1 ? UINT(IDC_ACC) : 0u);
    // The raw value is kept even when no radio shows it.
    answer_ = value;
}

int CDlgMonitorSetup::LabelOf(uint32_t id) const {
    if (id == 0x0045) return 12059;
    if (id == 0x0070) return 12067;
    return VisibleLabel(Fields(), id);
}

// Collects the reply first and fills the edits and the quality list only on Outcome::Done; the
// answering radios follow their item at once. The lambdas refer to locals of this method, so they
// are good only while QueryAndRead runs.
bool CDlgMonitorSetup::GetParam() {
    // everything the page sets is read first: a set writes back what it did not change
    int quality = -1;
    auto clear = [&] {
        texts_.clear();
        CheckOnly({IDC_AUTO, IDC_ACC}, 0);
        answer_ = 0;
    };
    const Outcome r = QueryAndRead({0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
                                    0x0040, 0x0041, 0x0042, 0x0043, 0x0044},
                                   clear, [&](const ReplyItem& item, const uint8_t* data) {
                                       if (item.id == 0x0045) {
                                           ShowAnswerStrategy(DecodeNumber(data, item.offset, item.length));
                                       } else if (item.id == 0x0070) {
                                           const uint32_t v = DecodeNumber(data, item.offset, item.length);
                                           // Turns the value into a list position: 1 gives 0 and
                                           // 10 gives 9, while 0 or 11 gives -1, which selects
                                           // nothing.
                                           quality = v >= 1 && v <= 10 ? int(v) - 1 : -1;
                                       } else if (FindField(Fields(), item.id)) {
                                           texts_[item.id] =
                                               DecodeValue(data, item.offset, item.length, IsTextId(item.id) ? 1 : 0);
                                       }
                                   });
    // Nothing of the page is used after Gone, so this test has to stay ahead of the display code
    // and of Invalidate.
    if (r == Outcome::Gone) return false;
    if (r == Outcome::Done) {
        // a quality the reply lacks, or one the list does not offer, shows no choice
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_QUALITY))) c->SetCurSel(quality);
        ShowFields(*this, Fields(), texts_);
        // Comes after ShowFields because Touched, which Validate asks, has to compare with the
        // texts of this read.
        NoteShown();
        answerChosen_ = qualityChosen_ = false;
    }
    Invalidate();
    return r == Outcome::Done;
}

// Checks the digit fields in the order of steps and then two free texts, stopping at the first
// fault. The edits are copied into texts_ first, so the checks see what is on the screen and not
// what was read.
bool CDlgMonitorSetup::Validate() {
    ReadFields(*this, Fields(), texts_);
    struct Step {
        uint32_t id;
        int64_t max;  // -1: digits only; -2: a plain unsigned 32-bit number
    };
    const Step steps[] = {{0x0046, -2}, {0x0047, -2}, {0x0071, 255}, {0x0072, 127}, {0x0073, 127}, {0x0074, 255},
                          {0x0040, -1}, {0x0049, -1}, {0x0042, -1},  {0x0044, -1},  {0x0041, -1}};
    // In error messages these phone numbers go by other texts than their row labels; a field that
    // is not listed falls back on the label of its row.
    const std::map<uint32_t, int> labels = {{0x0040, 12108}, {0x0049, 12111}, {0x0042, 12110}, {0x0044, 12112},
                                            {0x0041, 12109}};
    // a value the operator left as read is the terminal's own and goes back unchecked
    for (const Step& s : steps) {
        // Used without a null test below, so each id in steps must have a row in Fields.
        const FieldDef* f = FindField(Fields(), s.id);
        if (!Touched(f->edit)) continue;
        const std::u16string& text = texts_[s.id];
        bool good = IsAllDigits(text);
        // a number may not be emptied (the terminal keeps one); a phone number may
        if (good && s.max == -2) good = !text.empty() && !IsBadUIntText(text);
        // The limit is part of the conversion: for 0x0072 the text 127 gives a value, while 128
        // gives none and fails.
        if (good && s.max >= 0) good = UnsignedOfText(text, uint32_t(s.max)).has_value();
        if (!good) {
            auto l = labels.find(s.id);
            FieldError(l != labels.end() ? l->second : f->labelText, f->edit,
                       text.empty() ? 15034 : 15000);
            return false;
        }
    }
    // These two are checked as text instead of digits, and they are checked whether or not the
    // operator touched them.
    for (uint32_t id : {0x0048u, 0x0043u}) {
        const FieldDef* f = FindField(Fields(), id);
        if (!CheckText(f->edit, f->labelText)) return false;
    }
    return true;
}

// Writes all fifteen parameters that GetParam asks for. CheckRead comes first, since without a
// read there would be nothing for PutHeld to give back.
bool CDlgMonitorSetup::SetParam() {
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    // FindField is not tested for null here, so the helper may be called only with ids that have a
    // row in Fields.
    auto edit = [&](uint32_t id, Enc enc) { PutEdit(w, id, FindField(Fields(), id)->edit, enc); };
    if (answerChosen_) w.PutDword(0x0045, answer_);
    else PutHeld(w, 0x0045);
    edit(0x0046, Enc::Dword);
    edit(0x0047, Enc::Dword);
    edit(0x0048, Enc::String);
    edit(0x0049, Enc::String);
    // a quality the list does not offer (or none) goes back as it was read
    auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_QUALITY));
    const int sel = c ? c->GetCurSel() : -1;
    // Asks for a choice by the operator and for a selected entry, as the item data can be read
    // only from a valid position.
    if (qualityChosen_ && sel >= 0) w.PutDword(0x0070, uint32_t(c->GetItemData(sel)));
    else PutHeld(w, 0x0070);
    for (uint32_t id : {0x0071u, 0x0072u, 0x0073u, 0x0074u}) edit(id, Enc::Dword);
    for (uint32_t id : {0x0040u, 0x0041u, 0x0042u, 0x0043u, 0x0044u}) edit(id, Enc::String);
    const Outcome r = SendSet(request, w);
    // Returns before Invalidate, as the page is not to be used any more after Gone.
    if (r == Outcome::Gone) return false;
    Invalidate();
    return r == Outcome::Done;
}

}  // namespace jt808cfg
