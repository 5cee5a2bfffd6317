/*
 * Implements the vehicle and alarm pages, each driven by a static field table that supplies its
 * template, captions, layout and parameter lookups. GetParam queries the terminal, decodes the
 * reply into texts_ and shows it only when the exchange is done. SetParam requires an earlier
 * read, has Validate copy the edits back into texts_ and check them, then writes the visible
 * parameters in one request. Hidden fields are read and shown like the others but never sent.
 */
#include "pages.h"

namespace jt808cfg {

using namespace portui;

namespace {

// The table is built on the first call and lives until the program ends, so pointers from
// FindField stay valid. The order of the rows matters: OnInitDialog inserts the group captions at
// fixed positions in it.
const std::vector<FieldDef>& CarFields() {
    static const std::vector<FieldDef> f = {
        {0x0055, 1181, 3, 1178, 16500, 1187, 0, "(km/h) (0~300)"},
        {0x0056, 1183, 10, 1180, 16501, 1184, 12015},
        {0x0080, 1182, 10, 1179, 16502, 1191, 0, "(1/10km)"},
        {0x0057, 1138, 10, 1137, 12017, 1139, 12015},
        {0x0058, 1141, 10, 1143, 12018, 1148, 12015},
        {0x0059, 1140, 10, 1144, 12019, 1146, 12015},
        {0x005A, 1142, 10, 1145, 12020, 1147, 12015},
        {0x005B, 1186, 5, 1185, 16200, 1332, 0, "(1/10km/h)", true},
        {0x005C, 1189, 5, 1188, 16201, 1190, 12015, nullptr, true},
        {0x0027, 1151, 10, 1150, 12022, 1152, 12015},
        {0x0028, 1154, 10, 1153, 12023, 1155, 12015},
        {0x0029, 1157, 10, 1156, 12024, 1158, 12015},
        {0x0022, 1161, 10, 1160, 16503, 1177, 12015},
        {0x002C, 1166, 10, 1162, 12026, 1170, 12028},
        {0x002D, 1168, 10, 1164, 12027, 1172, 12028},
        {0x002E, 1167, 10, 1163, 12029, 1171, 12028},
        {0x002F, 1169, 10, 1165, 12030, 1173, 12028},
        {0x0030, 1175, 3, 1174, 12031, 1176, 0, nullptr},
    };
    return f;
}

constexpr UINT kCarGroups[] = {1136, 1149, 1159};

DlgTemplate CarTemplate() {
    DlgTemplate t{CDlgCarSetup::IDD, 347, 330, QString(), WS_CHILD, {}};
    for (UINT g : kCarGroups) t.items.push_back(Item(g, CtlKind::GroupBox));
    AddFieldItems(t, CarFields());
    return t;
}

// The two rows ending in 005D stand for one parameter, 0x005D, whose value holds two numbers. The
// extra high digit keeps their keys apart in texts_; these ids are never sent to the terminal.
const std::vector<FieldDef>& AlarmFields() {
    static const std::vector<FieldDef> f = {
        {0x0050, 1200, 10, 1199, 12003},
        {0x0051, 1202, 10, 1201, 12004},
        {0x0052, 1206, 10, 1203, 12005},
        {0x0053, 1208, 10, 1204, 12006},
        {0x0054, 1207, 10, 1205, 12007},
        {0x0031, 1215, 5, 1214, 16603, 1266, 12028},
        // the collision and rollover parameters are read into hidden fields only
        {0x0100005D, 1217, 9, 1216, 16302, 1334, 0, "(4ms)", true},
        {0x0200005D, 1219, 9, 1218, 16303, 1268, 0, "(0.1g)", true, 0},
        {0x005E, 1221, 9, 1220, 16304, 1270, 16305, nullptr, true},
    };
    return f;
}

DlgTemplate AlarmTemplate() {
    DlgTemplate t{CDlgAlarmSetup::IDD, 347, 330, QString(), WS_CHILD, {}};
    t.items.push_back(Item(1198, CtlKind::GroupBox));
    t.items.push_back(Item(1265, CtlKind::GroupBox));
    t.items.push_back(Item(1269, CtlKind::Static, 0, false, QStringLiteral("(0~65535)")));
    t.items.push_back(Item(1267, CtlKind::GroupBox, 0, true));
    AddFieldItems(t, AlarmFields());
    return t;
}

}  // namespace

// ---- vehicle page ----

CDlgCarSetup::CDlgCarSetup(CWnd* parent) : CDlgCfgBase(CarTemplate(), parent) {
    // These checks run when the edit loses the focus. Validate applies the limits 300 and 179
    // again before a set, so a change to either must be made in both places.
    MapControl(1181, EN_KILLFOCUS, [this] { RangeBalloon(1181, 300, "0~300"); });
    MapControl(1175, EN_KILLFOCUS, [this] { RangeBalloon(1175, 179, "0~179"); });
    MapControl(1186, EN_KILLFOCUS, [this] { RangeBalloon(1186, kWordMax, "0~65535"); });
    MapControl(1189, EN_KILLFOCUS, [this] { RangeBalloon(1189, kWordMax, "0~65535"); });
}

BOOL CDlgCarSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    InitFields(*this, CarFields());
    // Has to follow InitFields, which fills this unit from the table, where the row has neither a
    // text nor a literal.
    SetDlgItemText(1176, Tx(16305) + QStringLiteral(" (0~179)"));
    SetDlgItemText(1136, Tx(12016));
    SetDlgItemText(1149, Tx(12021));
    SetDlgItemText(1159, Tx(12025));
    auto rows = FieldRows(CarFields());
    // groups: driving time before 0x0057, reports by time before 0x0027, by distance before 0x002C
    rows.insert(rows.begin() + 13, {1159});
    // The groups are inserted from the last to the first, so each insertion leaves the earlier
    // positions valid. Counted in the table, 0x002C is row 13, 0x0027 row 9 and 0x0057 row 3; a
    // row added or moved there changes these numbers.
    rows.insert(rows.begin() + 9, {1149});
    rows.insert(rows.begin() + 3, {1136});
    LayoutRows(this, rows);
    return TRUE;
}

int CDlgCarSetup::LabelOf(uint32_t id) const { return VisibleLabel(CarFields(), id); }

bool CDlgCarSetup::GetParam() {
    const Outcome r = QueryAndRead({0x0055, 0x0056, 0x0080, 0x0057, 0x0058, 0x0059, 0x005A, 0x0027, 0x0028, 0x0029,
                                  0x0022, 0x005B, 0x005C, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030},
                                 [this] { texts_.clear(); }, [this](const ReplyItem& item, const uint8_t* data) {
                                     // Items the page has no field for are ignored.
                                     if (FindField(CarFields(), item.id))
                                         texts_[item.id] = DecodeValue(data, item.offset, item.length, 0);
                                 });
    // Gone means the page may no longer exist, so it returns without touching a member.
    if (r == Outcome::Gone) return false;
    if (r == Outcome::Done) {
        // After a failed exchange the edits keep what they showed before, and NoteShown is not
        // called.
        ShowFields(*this, CarFields(), texts_);
        NoteShown();
    }
    Invalidate();
    return r == Outcome::Done;
}

// Checks the edits in the order of steps, not of the table, and stops at the first bad one, so the
// operator gets one message at a time.
bool CDlgCarSetup::Validate() {
    ReadFields(*this, CarFields(), texts_);
    struct Step {
        uint32_t id;
        int64_t max;      // -1: no bound but the DWORD's
        bool positive;
    };
    const Step steps[] = {{0x0055, 300, false}, {0x0030, 179, false}, {0x0057, -1, false}, {0x002C, -1, true},
                          {0x0029, -1, true},   {0x0058, -1, false}, {0x0022, -1, true},  {0x005A, -1, false},
                          {0x0059, -1, false},  {0x002D, -1, true},  {0x0080, -1, false}, {0x0056, -1, false},
                          {0x002E, -1, true},   {0x0027, -1, true},  {0x002F, -1, true},  {0x0028, -1, true}};
    // a value the operator left as read is the terminal's own and goes back unchecked
    for (const Step& s : steps) {
        // Every id in steps must have a row in CarFields, because the result is used without a
        // null check.
        const FieldDef* f = FindField(CarFields(), s.id);
        if (!Touched(f->edit)) continue;
        const std::u16string& text = texts_[s.id];
        const std::optional<uint32_t> v = UnsignedOfText(text, s.max >= 0 ? uint32_t(s.max) : kDwordMax);
        // an emptied number is refused: the terminal keeps one
        bool good = v.has_value();
        // Zero passes the parse but not this test: "0" in 0x0029 is refused with "(>0)" added to
        // the message, while "0" in 0x0057 is accepted. An empty text gets its own message, 15034,
        // without that addition.
        if (good && s.positive) good = *v > 0;
        if (!good) {
            FieldError(f->labelText, f->edit, text.empty() ? 15034 : 15000,
                       s.positive && !text.empty() ? QStringLiteral("(>0)") : QString());
            return false;
        }
    }
    return true;
}

bool CDlgCarSetup::SetParam() {
    // The order matters: without a read there are no terminal values to compare the edits with,
    // and a failed check returns before any request is built.
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    // the warning differences (hidden) are never written
    for (uint32_t id : {0x0055u, 0x0056u, 0x0080u, 0x0057u, 0x0058u, 0x0059u, 0x005Au, 0x0027u, 0x0028u, 0x0029u,
                        0x0022u, 0x002Cu, 0x002Du, 0x002Eu, 0x002Fu, 0x0030u})
        PutEdit(w, id, FindField(CarFields(), id)->edit, Enc::Dword);
    const Outcome r = SendSet(request, w);
    if (r == Outcome::Gone) return false;
    Invalidate();
    return r == Outcome::Done;
}

// ---- alarm page ----

CDlgAlarmSetup::CDlgAlarmSetup(CWnd* parent) : CDlgCfgBase(AlarmTemplate(), parent) {
    MapControl(1215, EN_KILLFOCUS, [this] { RangeBalloon(1215, kWordMax, "0~65535"); });
}

BOOL CDlgAlarmSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    InitFields(*this, AlarmFields());
    SetDlgItemText(1198, Tx(12002));
    SetDlgItemText(1265, Tx(16602));
    SetDlgItemText(1267, Tx(16301));
    auto rows = FieldRows(AlarmFields());
    // Adds the range text "(0~65535)" to the row of 0x0031, which is row 5 only until the
    // insertions below shift it.
    rows[5].push_back(1269);
    rows.insert(rows.begin() + 6, {1267});
    // Works from the back as on the vehicle page: 1267 goes before the hidden collision rows, 1265
    // before 0x0031 and 1198 to the top.
    rows.insert(rows.begin() + 5, {1265});
    rows.insert(rows.begin(), {1198});
    LayoutRows(this, rows);
    return TRUE;
}

int CDlgAlarmSetup::LabelOf(uint32_t id) const { return VisibleLabel(AlarmFields(), id); }

bool CDlgAlarmSetup::GetParam() {
    const Outcome r = QueryAndRead(
        {0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0031, 0x005D, 0x005E}, [this] { texts_.clear(); }, [this](const ReplyItem& item, const uint8_t* data) {
            if (item.id == 0x005D) {
                const uint32_t v = DecodeNumber(data, item.offset, item.length);
                // The low byte is the time and the next byte the acceleration: 0x0A14 gives "20"
                // and "10". Higher bytes are ignored.
                const std::string time = std::to_string(v & 0xFF), accel = std::to_string((v >> 8) & 0xFF);
                // The decimal digits are plain ASCII, so copying them one by one into a u16string
                // is enough.
                texts_[0x0100005D] = std::u16string(time.begin(), time.end());
                texts_[0x0200005D] = std::u16string(accel.begin(), accel.end());
            } else if (FindField(AlarmFields(), item.id)) {
                texts_[item.id] = DecodeValue(data, item.offset, item.length, 0);
            }
        });
    if (r == Outcome::Gone) return false;
    if (r == Outcome::Done) {
        ShowFields(*this, AlarmFields(), texts_);
        NoteShown();
    }
    Invalidate();
    return r == Outcome::Done;
}

// Checks only the visible fields. 0x0031 is limited to 65535 because SetParam sends it as a word;
// the others may use the whole DWORD range.
bool CDlgAlarmSetup::Validate() {
    ReadFields(*this, AlarmFields(), texts_);
    for (uint32_t id : {0x0050u, 0x0052u, 0x0031u, 0x0054u, 0x0053u, 0x0051u}) {
        const FieldDef* f = FindField(AlarmFields(), id);
        if (!CheckNumber(f->edit, id == 0x0031 ? kWordMax : kDwordMax, f->labelText)) return false;
    }
    return true;
}

bool CDlgAlarmSetup::SetParam() {
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    // the collision and rollover parameters (hidden) are never written
    for (uint32_t id : {0x0050u, 0x0051u, 0x0052u, 0x0053u, 0x0054u})
        PutEdit(w, id, FindField(AlarmFields(), id)->edit, Enc::Dword);
    // Written apart from the loop because this parameter is a word, while the five above are
    // DWORDs.
    PutEdit(w, 0x0031, FindField(AlarmFields(), 0x0031)->edit, Enc::Word);
    const Outcome r = SendSet(request, w);
    if (r == Outcome::Gone) return false;
    Invalidate();
    return r == Outcome::Done;
}

}  // namespace jt808cfg
