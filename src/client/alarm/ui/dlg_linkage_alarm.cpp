/*
 * Edits the alarm linkage of one vehicle in a grid with one row per alarm type, together with the
 * user's alarm shield. LoadVehicle fetches the types, and FillRows reads each type's record and
 * lets ShowRow spread it over the cells. The save methods go the other way: RowRecord fetches the
 * stored record again and ReadRow lays the cells over its action. Rows find their type through an
 * index into types_ kept as item data. Save also sends the unarmed types as the shield, with
 * shieldRequest_, shieldSent_ and shieldNext_ keeping one request in flight at a time.
 */
#include "dlg_linkage_alarm.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>

#include <cstring>

#include "alarm_action_form.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

using namespace portui;

namespace {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

constexpr UINT kBeginLabel = 1544, kEndLabel = 1204, kHiddenBox = 1410;
// Columns of the flag check boxes and their bits.
constexpr std::pair<int, int> kFlagColumns[] = {{1, 0}, {2, 6}, {10, 3}, {11, 1}, {13, 4}};
// These numbers must match the order of the headers in OnInitDialog. The two snapshot and preview
// "First" columns each open a run of four, 5 to 8 and 15 to 18, one per channel.
constexpr int kColSnapCount = 3, kColSnapInterval = 4, kColSnapFirst = 5, kColSound = 9, kColPlayCount = 12,
              kColRecordSeconds = 14, kColPreviewFirst = 15, kColClose = 19, kColArmed = 20;

bool RegisterTemplate() {
    using K = CtlKind;
    RegisterDialogTemplate({CDlgLinkageAlarm::IDD, 500, 300, QString(), WS_CHILD, {
        {CDlgLinkageAlarm::kList, K::List, QString(), 0, 28, 500, 272, LVS_REPORT | LVS_SHOWSELALWAYS},
        {kBeginLabel, K::Static, QString(), 120, 8, 40, 10},
        {CDlgLinkageAlarm::kBegin, K::DateTime, QString(), 160, 6, 50, 12},
        {kEndLabel, K::Static, QString(), 210, 8, 10, 10},
        {CDlgLinkageAlarm::kEnd, K::DateTime, QString(), 220, 6, 50, 12},
        {CDlgLinkageAlarm::kSave, K::Button, QString(), 276, 5, 50, 14},
        {CDlgLinkageAlarm::kSaveMany, K::Button, QString(), 330, 5, 60, 14},
        {CDlgLinkageAlarm::kSetDefault, K::Button, QString(), 394, 5, 50, 14},
        {CDlgLinkageAlarm::kLoadDefault, K::Button, QString(), 448, 5, 50, 14},
        {kHiddenBox, K::CheckBox, QString(), 4, 6, 60, 10, 0, true}}});
    return true;
}

// Text that is not a whole number, an empty cell included, gives the fallback; blanks around the
// number do not matter.
int Number(const QString& s, int fallback) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Seconds since midnight: 08:30:15 gives 28800 + 1800 + 15 = 30615. A missing picker counts as
// midnight.
int SecondsOf(CWnd* picker) {
    const QTime t = picker ? static_cast<CDateTimeCtrl*>(picker)->GetTime().time() : QTime(0, 0);
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

}  // namespace

CDlgLinkageAlarm::CDlgLinkageAlarm(CWnd* parent) : CDlgLinkageAlarm(PluginAlarmSetupServices(), parent) {}

CDlgLinkageAlarm::CDlgLinkageAlarm(IAlarmSetupServices& services, CWnd* parent)
    : CDialog((RegisterTemplate(), IDD), parent), services_(services) {
    // Entry i holds the count i + 1; ShowRow relies on this when it falls back to index 2 for "3".
    for (int i = 1; i <= 10; ++i) counts_ << QString::number(i);
    MapCommand(kSave, [this] { Save(); });
    MapCommand(kSaveMany, [this] { SaveToMany(); });
    MapCommand(kSetDefault, [this] { SetAsDefault(); });
    MapCommand(kLoadDefault, [this] { LoadDefault(); });
    MapMessage(kMsgVehicle, [this](WPARAM, LPARAM l) {
        LoadVehicle(FleetHandle(l));
        return LRESULT(0);
    });
    // The message pointer travels in WPARAM here, so the callback in SendShield must post it
    // there.
    MapMessage(kMsgShieldReply, [this](WPARAM w, LPARAM) { return OnShieldReply(reinterpret_cast<PLATLINK_MngMsg*>(w)); });
}

CDlgLinkageAlarm::~CDlgLinkageAlarm() {
    // Gives the handle back if the page goes away before the platform has answered.
    if (shieldRequest_) PLATLINK_MCReleaseHandle(shieldRequest_);
}

// Upper limit for the picture count cell; a setting of zero or less gives 15.
int CDlgLinkageAlarm::MaxPictures() const {
    const int m = COMMONINI_ReadIniInt(95);
    return m > 0 ? m : 15;
}

BOOL CDlgLinkageAlarm::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(kSave, Text(30022));
    SetDlgItemText(kSaveMany, Text(30023));
    SetDlgItemText(kSetDefault, Text(30028));
    SetDlgItemText(kLoadDefault, Text(30029));
    SetDlgItemText(kBeginLabel, Text(81014));
    SetDlgItemText(kEndLabel, Text(27031));
    SetDlgItemText(kHiddenBox, Text(81012));
    for (UINT id : {kBegin, kEnd})
        if (auto* p = static_cast<CDateTimeCtrl*>(GetDlgItem(id))) p->SetFormat(QStringLiteral("HH:mm:ss"));
    list_.SubclassDlgItem(kList, this);
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const QString headers[kColumns] = {
        Text(30002), Text(10060), Text(10062), Text(84700), Text(84701), Text(84705) + QStringLiteral("1"),
        Text(84705) + QStringLiteral("2"), Text(84705) + QStringLiteral("3"), Text(84705) + QStringLiteral("4"),
        Text(30010), Text(30007), Text(30013), Text(30013) + Text(30009), Text(30031), Text(30032),
        Text(30011) + QStringLiteral("1"), Text(30011) + QStringLiteral("2"), Text(30011) + QStringLiteral("3"),
        Text(30011) + QStringLiteral("4"), Text(39032), Text(30005)};
    for (int c = 0; c < kColumns; ++c) list_.InsertColumn(c, headers[c], LVCFMT_CENTER, 120);
    // There is no vehicle to save for yet; LoadVehicle enables the buttons.
    EnableButtons(false);
    Layout();
    return TRUE;
}

void CDlgLinkageAlarm::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), Qt::white); }

void CDlgLinkageAlarm::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// Keeps a band 40 high for the controls and gives the rest to the list. The controls are placed
// from right to left, so the order of the calls is the reverse of what is seen. In a client 800
// wide, a first button 75 wide spans 715 to 790 and the next one ends at 710. A missing control
// takes no space.
void CDlgLinkageAlarm::Layout() {
    if (!list_.GetSafeHwnd()) return;
    const QRect c = GetClientRect();
    list_.MoveWindow(QRect(0, 40, c.width(), std::max(0, c.height() - 40)));
    // One row in the band, right-aligned, from the right.
    int right = c.width() - 10;
    auto place = [&](UINT id, int gap) {
        CWnd* w = GetDlgItem(id);
        if (!w) return;
        const QSize s = w->GetWindowRect().size();
        right -= s.width();
        w->MoveWindow(QRect(right, (40 - s.height()) / 2, s.width(), s.height()));
        right -= gap;
    };
    place(kLoadDefault, 5);
    place(kSetDefault, 5);
    place(kSaveMany, 5);
    place(kSave, 5);
    place(kEnd, 0);
    place(kEndLabel, 0);
    place(kBegin, 0);
    place(kBeginLabel, 0);
}

void CDlgLinkageAlarm::EnableButtons(bool on) {
    for (UINT id : {kSave, kSaveMany, kSetDefault, kLoadDefault})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// Item data is the 1-based index into types_, so 0 means a row without a type. The pointer is good
// only until LoadVehicle replaces types_.
const _tagAlarmLinkInfo* CDlgLinkageAlarm::RowType(int row) const {
    const UINT_PTR i = list_.GetItemData(row);
    return i >= 1 && i <= types_.size() ? &types_[i - 1] : nullptr;
}

// The rows' indexes refer to types_, so the rows must be rebuilt whenever it is replaced. The
// buttons are enabled even for an invalid id, which is why the save methods and LoadDefault check
// it themselves.
void CDlgLinkageAlarm::LoadVehicle(FleetHandle vehicle) {
    vehicle_ = vehicle;
    vehicleId_ = fleetbase::VehicleIdOf(vehicle);
    EnableButtons(true);
    types_.clear();
    types_ = services_.LinkInfo(vehicleId_);
    FillRows(false);
}

// Rebuilds the rows from types_, with the vehicle's stored records or, with loadDefault, the
// default ones. Nothing is saved here, so loaded defaults take effect only through a later save.
void CDlgLinkageAlarm::FillRows(bool loadDefault) {
    sounds_.clear();
    // Index 0 is the blank entry for no sound; the files start at 1, and ShowRow depends on that.
    sounds_ << QStringLiteral(" ");
    const QDir dir(QString::fromStdWString(COMMONCONFIG_GetAlarmWavPath()));
    sounds_ << dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    list_.ShowWindow(SW_HIDE);
    list_.DeleteAllItems();
    // The page has one pair of time pickers for all types. They show the times of the last type
    // read, which is the top row, or midnight if there are no types.
    _tagAlarmActionParam last{};
    for (size_t i = 0; i < types_.size(); ++i) {
        const _tagAlarmLinkInfo& t = types_[i];
        char16_t name[261];
        std::copy(std::begin(t.szName), std::end(t.szName), name);
        name[260] = 0;
        list_.InsertItem(0, QString::fromUtf16(name));  // the last type delivered stands first
        _tagAlarmActionParam r{};
        r.nAlarmType = t.nType;
        if (loadDefault) {
            services_.GetDefault(t, r);
        } else {
            r.nVehiID = vehicleId_.value;
            services_.GetAction(t, r);
        }
        ShowRow(0, r.action);
        // Each insert at the top moves the earlier rows down, so a row number says nothing about
        // the place in types_. With three types the rows carry 3, 2, 1 from the top.
        list_.SetItemData(0, i + 1);
        last = r;
    }
    // The clamp keeps the time within one day: 86400 would wrap to 00:00:00 but shows 23:59:59.
    // The date is only a carrier for the time.
    auto setTime = [this](UINT id, int s) {
        if (auto* p = static_cast<CDateTimeCtrl*>(GetDlgItem(id)))
            p->SetTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0).addSecs(std::clamp(s, 0, 86399))));
    };
    setTime(kBegin, last.nBeginTime);
    setTime(kEnd, last.nEndTime);
    list_.ShowWindow(SW_SHOW);
    // Has to come after ShowRow, which checks the armed box of each row. The box is the reverse of
    // the shield: a shielded type is shown unchecked.
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (const _tagAlarmLinkInfo* t = RowType(row)) list_.SetCheckbox(row, kColArmed, COMMONSHIELD_FindAlarmType(t->nType) ? 0 : 1);
}

// Puts one action into the cells. Numbers outside their range are replaced by a usable value, so a
// stored snapshot count of 0 shows as 3 and an interval of 40 as 5. ReadRow takes what the cells
// show, so the next save stores the replacement.
void CDlgLinkageAlarm::ShowRow(int row, const _tagAlarmAction& a) {
    // Flags 0x41, for example, have bits 0 and 6 set and check columns 1 and 2.
    for (const auto& [col, bit] : kFlagColumns) list_.SetCheckbox(row, col, (a.nFlags >> bit) & 1);
    const int maxPictures = MaxPictures();
    list_.SetItemText(row, kColSnapCount, QString::number(a.nSnapCount >= 1 && a.nSnapCount <= 15 ? int(a.nSnapCount) : 3));
    list_.SetItemColors(row, kColSnapCount, 1, maxPictures, 1);
    list_.SetItemToolTipText(row, kColSnapCount, QStringLiteral("1~%1").arg(maxPictures));
    list_.SetItemText(row, kColSnapInterval, QString::number(a.nSnapInterval >= 1 && a.nSnapInterval <= 30 ? int(a.nSnapInterval) : 5));
    list_.SetItemColors(row, kColSnapInterval, 1, 30, 1);
    list_.SetItemToolTipText(row, kColSnapInterval, QStringLiteral("1~30s"));
    for (int i = 0; i < 4; ++i) {
        list_.SetCheckbox(row, kColSnapFirst + i, (a.uSnapChannels >> i) & 1);
        list_.SetCheckbox(row, kColPreviewFirst + i, (a.uPreviewChannels >> i) & 1);
    }
    // The length is bounded by the field, since a name that fills it has no terminator.
    const QString sound = QString::fromLocal8Bit(a.szSound, int(strnlen(a.szSound, sizeof a.szSound)));
    // A name without a file in the folder gives -1 and the blank entry gives 0; both are shown as
    // blank.
    const int soundAt = sounds_.indexOf(sound);
    list_.SetItemText(row, kColSound, soundAt > 0 ? sound : QStringLiteral(" "));
    list_.SetComboBox(row, kColSound, TRUE, &sounds_, 10, soundAt > 0 ? soundAt : 0, FALSE);
    const QString count = QString::number(a.nSoundCount);
    const int countAt = counts_.indexOf(count);
    list_.SetItemText(row, kColPlayCount, countAt >= 0 ? count : QStringLiteral("3"));
    list_.SetComboBox(row, kColPlayCount, TRUE, &counts_, 10, countAt >= 0 ? countAt : 2, FALSE);
    const int rec = a.nRecordSeconds >= 30 && a.nRecordSeconds <= 1800 ? int(a.nRecordSeconds) : 30;
    list_.SetItemText(row, kColRecordSeconds, QString::number(rec));
    list_.SetItemColors(row, kColRecordSeconds, 30, 1800, 1);
    list_.SetItemToolTipText(row, kColRecordSeconds, QStringLiteral("30~1800s"));
    // The seconds count only while flag 0x20 is set; 0 in the cell stands for the cleared flag.
    list_.SetItemText(row, kColClose, QString::number((a.nFlags & 0x20) ? a.nCloseSeconds : 0));
    list_.SetItemColors(row, kColClose, 0, 1800, 1);
    list_.SetItemToolTipText(row, kColClose, QStringLiteral("0~1800s,") + Text(81016));
    list_.SetCheckbox(row, kColArmed, 1);
}

// Starts from the stored action, so whatever has no cell survives, such as flag bits 2 and 7.
_tagAlarmAction CDlgLinkageAlarm::ReadRow(int row, const _tagAlarmAction& stored) const {
    _tagAlarmAction a = stored;
    uint8_t flags = a.nFlags;
    for (const auto& [col, bit] : kFlagColumns) {
        if (list_.GetCheckbox(row, col) == 1) flags |= uint8_t(1u << bit);
        else flags &= uint8_t(~(1u << bit));
    }
    // Clamped before the cast to 16 bits, which would otherwise turn 70000 into 4464 instead of
    // 65535.
    a.nSnapCount = uint16_t(std::clamp(Number(list_.GetItemText(row, kColSnapCount), 3), 0, 0xFFFF));
    a.nSnapInterval = uint16_t(std::clamp(Number(list_.GetItemText(row, kColSnapInterval), 5), 0, 0xFFFF));
    // Both masks are rebuilt from the four boxes alone: the first and third box checked give 5,
    // and stored bits above the fourth are dropped.
    a.uSnapChannels = 0;
    a.uPreviewChannels = 0;
    for (int i = 0; i < 4; ++i) {
        if (list_.GetCheckbox(row, kColSnapFirst + i) == 1) a.uSnapChannels |= 1u << i;
        if (list_.GetCheckbox(row, kColPreviewFirst + i) == 1) a.uPreviewChannels |= 1u << i;
    }
    // Cleared first, so that a shorter name leaves no tail of the stored one behind.
    std::memset(a.szSound, 0, sizeof a.szSound);
    // a name that does not fit is refused before a save (SoundsFit); never kept cut
    const QByteArray sound = list_.GetItemText(row, kColSound).toLocal8Bit().left(alarmform::kSoundNameBytes);
    std::memcpy(a.szSound, sound.constData(), size_t(sound.size()));
    a.nStreamType = 0;
    a.nSoundCount = Number(list_.GetItemText(row, kColPlayCount), 3);
    a.nRecordSeconds = uint16_t(std::clamp(Number(list_.GetItemText(row, kColRecordSeconds), 30), 0, 0xFFFF));
    const int close = Number(list_.GetItemText(row, kColClose), 0);
    if (close != 0) {
        flags |= 0x20;
        a.nCloseSeconds = std::clamp(close, 0, 0xFFFF);
    } else {
        flags &= uint8_t(~0x20u);  // the stored seconds stay
    }
    a.nFlags = flags;
    return a;
}

_tagAlarmActionParam CDlgLinkageAlarm::RowRecord(int row, const _tagAlarmLinkInfo& type) const {
    // the row's stored record, its action taken from the cells
    _tagAlarmActionParam r{};
    r.nVehiID = vehicleId_.value;
    r.nAlarmType = type.nType;
    // Fills in what the grid does not show, such as the times, from the vehicle's stored record;
    // only the action is then replaced.
    services_.GetAction(type, r);
    r.action = ReadRow(row, r.action);
    return r;
}

// Measures the names in bytes of the local encoding, as they are stored, not in characters. It
// runs before anything is written, so one name that is too long stops the whole save.
bool CDlgLinkageAlarm::SoundsFit() {
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const int bytes = alarmform::SoundNameBytes(list_.GetItemText(row, kColSound));
        if (bytes <= alarmform::kSoundNameBytes) continue;
        QString text = Text(40095).replace(QStringLiteral("%s"), Text(30010));
        // Each pass replaces the first "%d" still in the text, so the actual length goes in first
        // and the limit second.
        for (const int n : {bytes, alarmform::kSoundNameBytes})
            text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(n));
        fdclient::ShowMsgTip(text);
        return false;
    }
    return true;
}

void CDlgLinkageAlarm::Save() {
    if (!vehicleId_.IsValid() || !SoundsFit()) return;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const _tagAlarmLinkInfo* t = RowType(row);
        if (!t) continue;
        _tagAlarmActionParam r = RowRecord(row, *t);
        services_.SetAction(*t, 1, &r);
    }
    // Only queues or sends the shield. The message that follows does not wait for the platform,
    // and a refusal is reported later by OnShieldReply.
    SaveShield();
    fdclient::ShowMsgTipById(10010);
}

// Copies the rows of the shown vehicle to the picked ones, with one SetAction call per type: 20
// types and 50 vehicles make 20 calls of 50 records. The shown vehicle is written only if it is
// picked as well. The shield is not sent, as it belongs to the user and not to a vehicle.
void CDlgLinkageAlarm::SaveToMany() {
    if (!vehicleId_.IsValid() || !SoundsFit()) return;
    const std::vector<fleetbase::VehicleId> chosen = services_.PickDevices(this);
    if (chosen.empty()) return;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const _tagAlarmLinkInfo* t = RowType(row);
        if (!t) continue;
        _tagAlarmActionParam r = RowRecord(row, *t);
        std::vector<_tagAlarmActionParam> copies(chosen.size(), r);
        // The copies still carry the shown vehicle's id, so each one needs its own before the
        // call.
        for (size_t i = 0; i < chosen.size(); ++i) copies[i].nVehiID = chosen[i].value;
        services_.SetAction(*t, int(copies.size()), copies.data());
    }
    fdclient::ShowMsgTipById(10010);
}

void CDlgLinkageAlarm::SetAsDefault() {
    if (!vehicleId_.IsValid() || !SoundsFit()) return;
    EnableButtons(false);
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const _tagAlarmLinkInfo* t = RowType(row);
        if (!t) continue;
        _tagAlarmActionParam r = RowRecord(row, *t);
        r.nBeginTime = SecondsOf(GetDlgItem(kBegin));
        r.nEndTime = SecondsOf(GetDlgItem(kEnd));
        // The range may not cross midnight: 22:00 to 06:00 is 79200 to 21600 and is refused. The
        // pickers are the same for all rows, so a bad range stops at the first row with a type,
        // before any default is stored. This early return has to enable the buttons again itself.
        if (r.nEndTime < r.nBeginTime) {
            fdclient::ShowMsgTipById(30026);
            if (CWnd* w = GetDlgItem(kEnd)) GotoDlgCtrl(w);
            EnableButtons(true);
            return;
        }
        r.nEnable = 1;
        services_.SetDefault(*t, r);
    }
    EnableButtons(true);
}

void CDlgLinkageAlarm::LoadDefault() {
    if (!vehicleId_.IsValid()) return;
    EnableButtons(false);
    FillRows(true);
    EnableButtons(true);
}

// Collects the types whose armed box is not checked. While a request waits, each further save
// overwrites shieldNext_, so of three saves only the last set is sent. An empty set is a valid
// one, which is why shieldNext_ is optional rather than tested for emptiness.
void CDlgLinkageAlarm::SaveShield() {
    std::vector<int> types;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (const _tagAlarmLinkInfo* t = RowType(row); t && list_.GetCheckbox(row, kColArmed) != 1) types.push_back(t->nType);
    if (shieldRequest_) {
        // One request at a time: the newest set goes out once the platform answered.
        shieldNext_ = std::move(types);
        return;
    }
    SendShield(std::move(types));
}

void CDlgLinkageAlarm::SendShield(std::vector<int> types) {
    // Kept until the answer, because the rows may be edited meanwhile and OnShieldReply must store
    // what was sent.
    shieldSent_ = std::move(types);
    std::vector<unsigned> wire(shieldSent_.begin(), shieldSent_.end());
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(HWND(m_hWnd)));
    PLATLINK_HANDLE h = 0;
    const int rc = PLATLINK_MCSetUsrAlarmShield(
        wire.data(), int(wire.size()), user,
        [](PLATLINK_MngMsg* msg, void* u) {
            if (!port::PostMessage(static_cast<HWND>(reinterpret_cast<uintptr_t>(u)), kMsgShieldReply,
                                   reinterpret_cast<WPARAM>(msg), 0))
                PLATLINK_MCReleaseMsg(msg);
        },
        &h);
    // With no request recorded, the next save can try again at once.
    if (rc != 0 || !h) {
        fdclient::ShowMsgTipById(69002);
        return;
    }
    shieldRequest_ = h;
}

LRESULT CDlgLinkageAlarm::OnShieldReply(PLATLINK_MngMsg* msg) {
    if (!msg) return 0;
    // Drops an answer that belongs to no waiting request; an hCmd of 0 is taken as an answer to
    // the current one.
    if (!shieldRequest_ || (msg->hCmd != 0 && msg->hCmd != shieldRequest_)) {
        PLATLINK_MCReleaseMsg(msg);
        return 0;
    }
    if (msg->nResult != 0) {
        fdclient::ShowMsgTipById(69002);
    } else {
        COMMONSHIELD_SetListAlarmShield(shieldSent_.empty() ? nullptr : shieldSent_.data(), int(shieldSent_.size()));
    }
    // The old handle must be released and zeroed before the next send, since SendShield overwrites
    // shieldRequest_ without releasing it.
    PLATLINK_MCReleaseHandle(shieldRequest_);
    shieldRequest_ = 0;
    PLATLINK_MCReleaseMsg(msg);
    // The waiting set goes out whether the previous one was accepted or refused. It is taken out
    // of shieldNext_ first, because moving the vector alone would leave the optional set and send
    // again after the next answer.
    if (shieldNext_) {
        std::vector<int> next = std::move(*shieldNext_);
        shieldNext_.reset();
        SendShield(std::move(next));
    }
    return 0;
}
