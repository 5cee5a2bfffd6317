/*
 * Holds two pages for taking photos on a schedule. CDlgPhoto shows two control words, each made of
 * sixteen channel boxes, a unit and an interval; CDlgRegion shows eight daily periods that travel
 * as one block with five bytes for each row. Both take a snapshot of their controls after a read
 * and compare with it later, so that a group or period the operator left alone goes back as the
 * terminal holds it. GetParam must therefore have succeeded before SetParam can tell what changed.
 */
#include "pages.h"

#include <QtCore/QTime>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/helpers.h"

namespace jt808cfg {

using namespace portui;

namespace {

// per group: first check box, unit list, interval edit, label of the interval
struct Group {
    // The sixteen boxes have consecutive ids from firstBox on, and the position of a box is also
    // its bit in the control word.
    UINT firstBox, unitList, intervalEdit;
    // The lowest interval Validate accepts for a changed group: 5 in the first group, 100 in the
    // second.
    int intervalLabel, minimum;
    // The index is the unit value stored in the control word, so the order of the two texts must
    // not be swapped.
    int unitTexts[2];
};
constexpr uint32_t kGroupParams[2] = {0x0064, 0x0065};
// Matched by index with kGroupParams. The first group's boxes take 4000 to 4015, so the second can
// start at 4016 without overlapping.
constexpr Group kGroups[2] = {{4000, 4034, 4035, 17510, 5, {17508, 17509}}, {4016, 1012, 1010, 17515, 100, {17513, 17514}}};

DlgTemplate PhotoTemplate() {
    DlgTemplate t{CDlgPhoto::IDD, 347, 330, QString(), WS_CHILD, {}};
    for (UINT g : {4044u, 4045u}) t.items.push_back(Item(g, CtlKind::GroupBox));
    for (UINT l : {4040u, 4041u, 4043u, 4042u, 4036u, 4037u, 4046u, 4039u, 4038u, 4047u})
        t.items.push_back(Item(l, CtlKind::Static));
    for (const Group& g : kGroups) {
        for (int i = 0; i < 16; ++i) {
            // The sixteen boxes form two rows of eight and the caption starts again in the second:
            // i = 9 is labelled CH2.
            DlgItem box = Item(g.firstBox + UINT(i), CtlKind::CheckBox, 0, false,
                               QStringLiteral("CH%1").arg(i % 8 + 1));
            // A disabled box still shows its bit and BuildControl still reads it, so such a bit
            // survives when another part of the group is changed.
            box.disabled = i % 8 >= 5;  // channels 6 to 8 are set by the terminal only
            t.items.push_back(box);
        }
        t.items.push_back(Item(g.unitList, CtlKind::Combo, CBS_DROPDOWNLIST));
        t.items.push_back(Item(g.intervalEdit, CtlKind::Edit, ES_NUMBER));
    }
    return t;
}

// Each kind of control has eight consecutive ids, one per period: row 2 has its start at 4050, its
// end at 4058, its interval at 1012, its arrows at 4072 and its note at 4080. The edit ids overlap
// with ids of the photo page, which does no harm because they are looked up within their own
// dialog.
DlgTemplate RegionTemplate() {
    DlgTemplate t{CDlgRegion::IDD, 347, 330, QString(), WS_CHILD, {}};
    t.items.push_back(Item(4065, CtlKind::GroupBox));
    for (UINT l : {4066u, 4067u, 4068u}) t.items.push_back(Item(l, CtlKind::Static));
    for (UINT i = 0; i < 8; ++i) {
        t.items.push_back(Item(4048 + i, CtlKind::DateTime));
        t.items.push_back(Item(4056 + i, CtlKind::DateTime));
        t.items.push_back(Item(1010 + i, CtlKind::Edit, ES_NUMBER));
        t.items.push_back(Item(4070 + i, CtlKind::Spin));
        t.items.push_back(Item(4078 + i, CtlKind::Static, 0, false, QStringLiteral("(0~255)")));
    }
    return t;
}

}  // namespace

// ---- photo page ----

CDlgPhoto::CDlgPhoto(CWnd* parent) : CDlgCfgBase(PhotoTemplate(), parent) {}

BOOL CDlgPhoto::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> texts[] = {{4044, 17501}, {4045, 17502}, {4040, 17503}, {4041, 17504}, {4043, 17505},
                                          {4042, 17506}, {4036, 17507}, {4037, 17510}, {4046, 17511}, {4039, 17512},
                                          {4038, 17515}, {4047, 17516}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Tx(text));
    for (const Group& g : kGroups) {
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(g.unitList))) {
            // The item data equals the position. BuildControl reads the data and ShowControl
            // selects by position, so the two must stay equal.
            c->SetItemData(c->AddString(Tx(g.unitTexts[0])), 0);
            c->SetItemData(c->AddString(Tx(g.unitTexts[1])), 1);
            c->SetCurSel(1);
        }
        // Five digits are enough for the highest interval, 32767, but also allow larger numbers,
        // which Validate refuses.
        SetLimit(g.intervalEdit, 5);
    }
    std::vector<std::vector<UINT>> rows;
    const UINT rowLabels[2][2] = {{4040, 4041}, {4043, 4042}};
    const UINT unitLabels[2] = {4036, 4039}, intervalLabels[2] = {4037, 4038}, notes[2] = {4046, 4047};
    for (int g = 0; g < 2; ++g) {
        rows.push_back({g == 0 ? 4044u : 4045u});
        for (int r = 0; r < 2; ++r) {
            std::vector<UINT> row = {rowLabels[g][r]};
            // For r = 1 the ids go on at box 8, so the second row holds the upper eight bits.
            for (int i = 0; i < 8; ++i) row.push_back(kGroups[g].firstBox + UINT(r * 8 + i));
            rows.push_back(row);
        }
        rows.push_back({unitLabels[g], kGroups[g].unitList});
        rows.push_back({intervalLabels[g], kGroups[g].intervalEdit, notes[g]});
    }
    LayoutRows(this, rows);
    return TRUE;
}

// Packs the controls of one group into its control word. GetParam, Changed and SetParam all go
// through here, which is what makes their results comparable.
uint32_t CDlgPhoto::BuildControl(int group) {
    const Group& g = kGroups[group];
    uint16_t bits = 0;
    // Box i sets bit i: boxes 0 and 9 alone give 0x0201.
    for (int i = 0; i < 16; ++i)
        if (IsDlgButtonChecked(g.firstBox + UINT(i)) == BST_CHECKED) bits |= uint16_t(1u << i);
    auto* c = dynamic_cast<CComboBox*>(GetDlgItem(g.unitList));
    const int sel = c ? c->GetCurSel() : -1;
    // With nothing selected, as after ClearControls, the unit counts as 0.
    const int unit = sel >= 0 ? int(c->GetItemData(sel) & 1) : 0;
    return PhotoControl(bits, unit, IntegerOfText(EditText(g.intervalEdit)));
}

// The reverse of BuildControl: splits the word and puts each part into its control.
void CDlgPhoto::ShowControl(int group, uint32_t value) {
    const Group& g = kGroups[group];
    const PhotoFields f = SplitPhotoControl(value);
    for (int i = 0; i < 16; ++i)
        CheckDlgButton(g.firstBox + UINT(i), (f.channelBits >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
    if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(g.unitList))) c->SetCurSel(f.unit);
    SetDlgItemText(g.intervalEdit, QString::number(f.interval));
}

int CDlgPhoto::LabelOf(uint32_t id) const { return id == 0x0064 ? 17501 : id == 0x0065 ? 17502 : 0; }

// Leaves the unit without a selection and the interval empty, so a group missing from the reply
// looks blank instead of keeping older values.
void CDlgPhoto::ClearControls() {
    for (const Group& g : kGroups) {
        for (int i = 0; i < 16; ++i) CheckDlgButton(g.firstBox + UINT(i), BST_UNCHECKED);
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(g.unitList))) c->SetCurSel(-1);
        SetDlgItemText(g.intervalEdit, QString());
    }
}

bool CDlgPhoto::GetParam() {
    const Outcome r = QueryAndRead({0x0064, 0x0065}, [this] { ClearControls(); }, [this](const ReplyItem& item, const uint8_t* data) {
#ifndef NDEBUG
        DebugTrace(L"%02X\t%u", unsigned(item.id), unsigned(item.length));
#endif
        if (item.id == 0x0064) ShowControl(0, DecodeNumber(data, item.offset, item.length));
        if (item.id == 0x0065) ShowControl(1, DecodeNumber(data, item.offset, item.length));
    });
    if (r == Outcome::Done)
        for (int group = 0; group < 2; ++group) {
            // The snapshot is built from the controls and not taken from the reply, so a later
            // difference can come only from a change in the controls. A group the reply lacked
            // gets its blank state as the snapshot.
            shown_[group] = BuildControl(group);
            shownInterval_[group] = EditText(kGroups[group].intervalEdit);
        }
    return r == Outcome::Done;
}

// Validate and SetParam both ask this, so the groups that are checked are the same ones that are
// built anew.
bool CDlgPhoto::Changed(int group) {
    // the controls hold every bit of a control word: unchanged, they build what they
    // showed after the read (an interval emptied or retyped counts as a change)
    return BuildControl(group) != shown_[group] || EditText(kGroups[group].intervalEdit) != shownInterval_[group];
}

bool CDlgPhoto::Validate() {
    for (int group = 0; group < 2; ++group) {
        const Group& g = kGroups[group];
        if (!Changed(group)) continue;  // the terminal's own value goes back as it is
        const std::u16string text = EditText(g.intervalEdit);
        // Sixteen channel bits and one unit bit leave fifteen of the 32 bits for the interval,
        // hence the maximum of 32767.
        const std::optional<uint32_t> v = UnsignedOfText(text, 32767);
        // Text that gives no number fails first, so the value is read only when there is one. In
        // the first group 4 is refused and 5 is accepted.
        if (!v || int(*v) < g.minimum) {
            FieldError(g.intervalLabel, g.intervalEdit, text.empty() ? 15034 : 15000);
            return false;
        }
    }
    return true;
}

bool CDlgPhoto::SetParam() {
    if (!CheckRead() || !Validate()) return false;
    _tagMDVRParamBuf request;
    ListWriter w(request);
    for (int group = 0; group < 2; ++group) {
        // PutHeld sends an unchanged group from the last read, even if its interval is below the
        // minimum that Validate asks of a changed one.
        if (Changed(group)) w.PutDword(kGroupParams[group], BuildControl(group));
        else PutHeld(w, kGroupParams[group]);
    }
    return SendSet(request, w) == Outcome::Done;
}

// ---- photo interval page ----

CDlgRegion::CDlgRegion(CWnd* parent) : CDlgCfgBase(RegionTemplate(), parent) {
    // The row number is captured by value, so each handler keeps its own period after the loop has
    // ended.
    for (int i = 0; i < 8; ++i) {
        MapControl(1010 + UINT(i), EN_CHANGE, [this, i] { OnIntervalChange(i); });
        // A UDN_DELTAPOS notice carries an NMUPDOWN whose first member is the NMHDR, which is why
        // the header pointer can be cast.
        MapNotify(4070 + UINT(i), UDN_DELTAPOS,
                  [this, i](NMHDR* hdr) { return OnSpin(i, *reinterpret_cast<NMUPDOWN*>(hdr)); });
    }
}

BOOL CDlgRegion::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    SetDlgItemText(4065, Tx(18000));
    SetDlgItemText(4066, Tx(18001));
    SetDlgItemText(4067, Tx(18002));
    SetDlgItemText(4068, Tx(18003));
    // Taken once, so that the rows start with the same time until a read replaces it.
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<std::vector<UINT>> rows = {{4065}, {4066, 4067, 4068}};
    for (UINT i = 0; i < 8; ++i) {
        for (UINT id : {4048 + i, 4056 + i})
            if (auto* d = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
                d->SetFormat(QStringLiteral("HH : mm"));
                d->SetTime(now);
            }
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(4070 + i))) s->SetBuddy(GetDlgItem(1010 + i));
        // Three digits still allow 999; OnIntervalChange brings such a number down to 255.
        SetLimit(1010 + i, 3);
        rows.push_back({4048 + i, 4056 + i, 1010 + i, 4070 + i, 4078 + i});
    }
    LayoutRows(this, rows);
    return TRUE;
}

// Steps the interval and wraps at both ends: from 255 one step up gives 0, and from 0 one step
// down gives 255. An overshoot is not carried over, so 250 plus 10 also gives 0. A step of zero
// only pulls the number into the range.
LRESULT CDlgRegion::OnSpin(int period, const NMUPDOWN& ud) {
    const UINT id = 1010 + UINT(period);
    int n = IntegerOfText(EditText(id)) + ud.iDelta;
    if (ud.iDelta == 0) n = std::clamp(n, 0, 255);
    else if (n > 255) n = 0;
    else if (n < 0) n = 255;
    SetDlgItemText(id, QString::number(n));
    return 1;  // the edit shows the value; the arrows' own step is not taken
}

// Corrects the number while it is being typed: 300 becomes 255. The corrected text lies inside the
// range, so a further change notice for it alters nothing and the handler does not loop.
void CDlgRegion::OnIntervalChange(int period) {
    const UINT id = 1010 + UINT(period);
    const int v = IntegerOfText(EditText(id));
    if (v > 255) SetDlgItemText(id, QStringLiteral("255"));
    else if (v < 0) SetDlgItemText(id, QStringLiteral("0"));
}

// Takes the flags from SetParam, which has already compared the rows with the snapshot. The times
// of the changed rows are checked before the first interval, so a wrong time is reported ahead of
// a wrong number in an earlier row.
bool CDlgRegion::Validate(const std::array<bool, 8>& changed) {
    // only the periods the operator changed are checked: the others go back as read
    for (UINT i = 0; i < 8; ++i) {
        if (!changed[i]) continue;
        auto* s = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4048 + i));
        auto* e = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4056 + i));
        if (!s || !e) return false;
        // Hour times 100 plus minute keeps the order of the times: 08:30 is 830 and 17:05 is 1705.
        // A period from 22:00 to 06:00 compares 2200 with 600 and is refused, so a period cannot
        // run past midnight.
        const QTime a = s->GetTime().time(), b = e->GetTime().time();
        // a period may not end before it starts (an unused one starts and ends alike)
        if (a.hour() * 100 + a.minute() > b.hour() * 100 + b.minute()) {
            fault_ = Tx(18004);
            Tip(fault_);
            return false;
        }
    }
    for (UINT i = 0; i < 8; ++i) {
        if (!changed[i]) continue;
        const std::u16string text = EditText(1010 + i);
        if (!UnsignedOfText(text, 255)) {
            // the tip is modal: nothing of the page is touched after it
            GotoDlgCtrl(GetDlgItem(1010 + i));
            // The message is stored before the tip opens, because the page is left alone once the
            // tip has closed.
            fault_ = Tx(18003) + QStringLiteral(":") + Tx(text.empty() ? 15034 : 15000);
            Tip(fault_);
            return false;
        }
    }
    return true;
}

int CDlgRegion::LabelOf(uint32_t id) const { return id == kPhotoPeriodsParam ? 18000 : 0; }

bool CDlgRegion::GetParam() {
    // the periods the terminal keeps are read first, so that a set changes only what
    // the operator changed; a terminal that keeps none shows empty rows
    auto clear = [this] {
        // Both pickers of a row go to 00:00 and its interval is emptied, which is how an unused
        // period looks.
        const QDate day = QDate::currentDate();
        for (UINT i = 0; i < 8; ++i) {
            for (UINT id : {4048 + i, 4056 + i})
                if (auto* d = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) d->SetTime(QDateTime(day, QTime(0, 0)));
            SetDlgItemText(1010 + i, QString());
        }
    };
    const Outcome r = QueryAndRead({kPhotoPeriodsParam}, clear, [this](const ReplyItem& item, const uint8_t* data) {
        // A block of another size is ignored as a whole and the rows stay cleared; the copy below
        // relies on the exact length.
        if (item.id != kPhotoPeriodsParam || item.length != kPhotoPeriodsSize) return;
        std::array<uint8_t, kPhotoPeriodsSize> value;
        std::memcpy(value.data(), data + item.offset, value.size());
        ShowPeriods(value);
    });
    if (r == Outcome::Done) {
        // Read back from the controls, so a time that the pickers could not show does not look
        // like a change by the operator later.
        shown_ = Periods();
        for (UINT i = 0; i < 8; ++i) shownIntervals_[i] = EditText(1010 + i);
    }
    return r == Outcome::Done;
}

// Packs the eight rows as they stand on the screen. GetParam uses the result as the snapshot and
// SetParam as the new state; a missing picker counts as 00:00 in both.
std::array<uint8_t, kPhotoPeriodsSize> CDlgRegion::Periods() {
    std::array<PhotoPeriod, 8> periods;
    for (UINT i = 0; i < 8; ++i) {
        auto* s = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4048 + i));
        auto* e = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4056 + i));
        const QTime a = s ? s->GetTime().time() : QTime(0, 0), b = e ? e->GetTime().time() : QTime(0, 0);
        periods[i] = {a.hour(), a.minute(), b.hour(), b.minute(), IntegerOfText(EditText(1010 + i))};
    }
    return PhotoPeriodsValue(periods);
}

// QTime turns an hour or minute outside the clock's range into an invalid time, so such a period
// may not appear as it was sent. SetParam therefore keeps the bytes of unchanged rows instead of
// rebuilding them from the pickers.
void CDlgRegion::ShowPeriods(const std::array<uint8_t, kPhotoPeriodsSize>& value) {
    const QDate day = QDate::currentDate();
    for (UINT i = 0; i < 8; ++i) {
        const PhotoPeriod p = SplitPhotoPeriod(value, i);
        if (auto* s = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4048 + i)))
            s->SetTime(QDateTime(day, QTime(p.startHour, p.startMinute)));
        if (auto* e = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(4056 + i)))
            e->SetTime(QDateTime(day, QTime(p.endHour, p.endMinute)));
        SetDlgItemText(1010 + i, QString::number(p.interval));
    }
}

bool CDlgRegion::SetParam() {
    if (!CheckRead()) return false;
    const auto rows = Periods();
    // a period whose row the operator left as shown goes back as the terminal holds it,
    // byte for byte (a time the rows cannot show included); a changed one as its row
    const std::vector<uint8_t>* held = Held(kPhotoPeriodsParam);
    std::array<bool, 8> changed{};
    // Starts as the rows on the screen; the loop then puts the terminal's own bytes back over the
    // unchanged ones.
    std::array<uint8_t, kPhotoPeriodsSize> value = rows;
    bool any = false;
    for (size_t i = 0; i < 8; ++i) {
        // Row i takes the bytes from i * 5 to i * 5 + 4, so row 2 is compared at 10 to 14. The
        // interval is compared as text too, because different texts can pack into the same byte.
        changed[i] = !std::equal(rows.begin() + i * 5, rows.begin() + i * 5 + 5, shown_.begin() + i * 5) ||
                     EditText(1010 + UINT(i)) != shownIntervals_[i];
        any = any || changed[i];
        // Without a held block of the right size there are no bytes to restore, and the row keeps
        // what Periods built from the screen.
        if (!changed[i] && held && held->size() == kPhotoPeriodsSize)
            std::copy(held->begin() + i * 5, held->begin() + i * 5 + 5, value.begin() + i * 5);
    }
    _tagMDVRParamBuf request;
    ListWriter w(request);
    if (!any) {
        // untouched: the periods go back as they were read (or, when the terminal
        // keeps none, nothing is written)
        PutHeld(w, kPhotoPeriodsParam);
    } else {
        // Comes before PutItem and SendSet, so a refused row means that nothing is sent, not even
        // the good rows.
        if (!Validate(changed)) return false;
        w.PutItem(kPhotoPeriodsParam, value.data(), value.size());
    }
    return SendSet(request, w) == Outcome::Done;
}

}  // namespace jt808cfg
