#include "dlg_rec_search_condition.h"

#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        using C = CDlgRecSearchCondition;
        RegisterDialogTemplate({C::IDD, 160, 400, QString(), WS_CHILD, {
            {C::IDC_G_VEHICLE, CtlKind::GroupBox, QString(), 2, 2, 156, 36},
            {C::IDC_VEHICLE, CtlKind::Edit, QString(), 6, 14, 110, 14, ES_READONLY},
            {C::IDC_PICK, CtlKind::Button, QString(), 118, 14, 36, 14},
            {C::IDC_G_TIME, CtlKind::GroupBox, QString(), 2, 40, 156, 60},
            {C::IDC_L_DAY, CtlKind::Static, QString(), 6, 52, 40, 10},
            {C::IDC_DAY, CtlKind::DateTime, QString(), 48, 50, 106, 14},
            {C::IDC_L_BEGIN, CtlKind::Static, QString(), 6, 68, 40, 10},
            {C::IDC_BEGIN, CtlKind::DateTime, QString(), 48, 66, 106, 14},
            {C::IDC_L_END, CtlKind::Static, QString(), 6, 84, 40, 10},
            {C::IDC_END, CtlKind::DateTime, QString(), 48, 82, 106, 14},
            {C::IDC_G_FILETYPE, CtlKind::GroupBox, QString(), 2, 102, 156, 44},
            {C::IDC_FT_RECORD, CtlKind::Radio, QString(), 6, 114, 70, 10},
            {C::IDC_FT_PICTURE, CtlKind::Radio, QString(), 80, 114, 70, 10},
            {C::IDC_FT_LOG, CtlKind::Radio, QString(), 6, 130, 140, 10, 0, true},
            {C::IDC_G_LOCATION, CtlKind::GroupBox, QString(), 2, 148, 156, 44},
            {C::IDC_LOC_DEVICE, CtlKind::Radio, QString(), 6, 160, 70, 10},
            {C::IDC_LOC_STORAGE, CtlKind::Radio, QString(), 80, 160, 74, 10},
            {C::IDC_LOC_LOCAL, CtlKind::Radio, QString(), 6, 176, 70, 10},
            {C::IDC_LOC_DOWNLOAD, CtlKind::Radio, QString(), 80, 176, 74, 10},
            {C::IDC_G_RECTYPE, CtlKind::GroupBox, QString(), 2, 194, 156, 30},
            {C::IDC_RT_NORMAL, CtlKind::Radio, QString(), 6, 206, 48, 10},
            {C::IDC_RT_ALARM, CtlKind::Radio, QString(), 56, 206, 48, 10},
            {C::IDC_RT_ALL, CtlKind::Radio, QString(), 106, 206, 48, 10},
            {C::IDC_G_ALARM, CtlKind::GroupBox, QString(), 2, 226, 156, 30, 0, true},
            {C::IDC_ALARM, CtlKind::Combo, QString(), 6, 238, 148, 120, CBS_DROPDOWNLIST, true},
            {C::IDC_SEARCH, CtlKind::Button, QString(), 40, 262, 80, 16}}});
        return true;
    }();
    (void)done;
}

constexpr UINT kLocationRadios[] = {CDlgRecSearchCondition::IDC_LOC_DEVICE, CDlgRecSearchCondition::IDC_LOC_STORAGE,
                                    CDlgRecSearchCondition::IDC_LOC_LOCAL, CDlgRecSearchCondition::IDC_LOC_DOWNLOAD};
constexpr int kLocationOf[] = {1, 2, 3, 4};

int Seconds(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

}  // namespace

CDlgRecSearchCondition::CDlgRecSearchCondition(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    for (size_t i = 0; i < 4; ++i) {
        const int loc = kLocationOf[i];
        MapCommand(kLocationRadios[i], [this, loc] { SetLocation(loc); });
    }
    MapCommand(IDC_FT_RECORD, [this] { SetFileType(2); });
    MapCommand(IDC_FT_PICTURE, [this] { SetFileType(1); });
    MapCommand(IDC_FT_LOG, [this] { SetFileType(4); });
    MapCommand(IDC_RT_NORMAL, [this] { SetRecordType(0); });
    MapCommand(IDC_RT_ALARM, [this] { SetRecordType(1); });
    MapCommand(IDC_RT_ALL, [this] { SetRecordType(-1); });
    MapCommand(IDC_PICK, [this] { PickVehicle(); });
    MapCommand(IDC_SEARCH, [this] { OnSearch(); });
    MapMessage(kMsgSearchState, [this](WPARAM w, LPARAM l) {
        OnState(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(kMsgSearchResult, [this](WPARAM, LPARAM l) {
        if (auto found = port::AdoptRecord<FoundFile>(l)) OnResult(std::move(found));
        return LRESULT(0);
    });
}

CDlgRecSearchCondition::~CDlgRecSearchCondition() = default;

BOOL CDlgRecSearchCondition::OnInitDialog() {
    CDialog::OnInitDialog();
    day_.SubclassDlgItem(IDC_DAY, this);
    begin_.SubclassDlgItem(IDC_BEGIN, this);
    end_.SubclassDlgItem(IDC_END, this);
    alarm_.SubclassDlgItem(IDC_ALARM, this);
    const std::pair<UINT, int> texts[] = {
        {IDC_PICK, 39602}, {IDC_L_DAY, 20001}, {IDC_L_BEGIN, 35005}, {IDC_L_END, 35006},
        {IDC_LOC_DEVICE, 27003}, {IDC_LOC_STORAGE, 27004}, {IDC_LOC_LOCAL, 27063}, {IDC_LOC_DOWNLOAD, 27075},
        {IDC_FT_RECORD, 27066}, {IDC_FT_PICTURE, 27065}, {IDC_FT_LOG, 33023}, {IDC_RT_NORMAL, 27001},
        {IDC_RT_ALARM, 27002}, {IDC_RT_ALL, 27005}, {IDC_SEARCH, 27009}, {IDC_G_VEHICLE, 39602},
        {IDC_G_TIME, 27030}, {IDC_G_LOCATION, 27098}, {IDC_G_FILETYPE, 27064}, {IDC_G_RECTYPE, 27032},
        {IDC_G_ALARM, 27097}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Tx(text));
    if (COMMONVERSION_IsVersions(0)) {
        HideDownloadServer();
        if (!COMMONVERSION_IsSubVersions(0)) {
            for (UINT id : {IDC_G_LOCATION, IDC_G_FILETYPE, IDC_G_RECTYPE, IDC_LOC_DEVICE, IDC_LOC_STORAGE, IDC_LOC_LOCAL,
                            IDC_LOC_DOWNLOAD, IDC_FT_RECORD, IDC_FT_PICTURE, IDC_FT_LOG, IDC_RT_NORMAL, IDC_RT_ALARM,
                            IDC_RT_ALL})
                if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
            location_ = 3;
        }
    }
    const QDate today = QDate::currentDate();
    day_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    begin_.SetFormat(QStringLiteral("HH:mm:ss"));
    end_.SetFormat(QStringLiteral("HH:mm:ss"));
    day_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    begin_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    end_.SetTime(QDateTime(today, QTime(23, 59, 59)));
    SetFileType(2);
    SetLocation(location_);
    SetRecordType(-1);
    FillAlarmTypes();
    return TRUE;
}

void CDlgRecSearchCondition::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!day_.GetSafeHwnd() || cx <= 0) return;
    // the controls keep their template rows and stretch with the column
    const int margin = 4, width = std::max(120, cx - 2 * margin);
    for (UINT id : {IDC_G_VEHICLE, IDC_G_TIME, IDC_G_FILETYPE, IDC_G_LOCATION, IDC_G_RECTYPE, IDC_G_ALARM}) {
        if (CWnd* w = GetDlgItem(id)) {
            const QRect r = w->GetWindowRect();
            const QPoint at = ScreenToClient(r.topLeft());
            w->MoveWindow(margin, at.y(), width, r.height());
        }
    }
    auto stretch = [&](UINT id, int right) {
        if (CWnd* w = GetDlgItem(id)) {
            const QRect r = w->GetWindowRect();
            const QPoint at = ScreenToClient(r.topLeft());
            w->MoveWindow(at.x(), at.y(), std::max(40, margin + width - right - at.x()), r.height());
        }
    };
    for (UINT id : {IDC_DAY, IDC_BEGIN, IDC_END, IDC_ALARM}) stretch(id, 8);
    if (CWnd* pick = GetDlgItem(IDC_PICK)) {
        const QRect r = pick->GetWindowRect();
        const QPoint at = ScreenToClient(r.topLeft());
        pick->MoveWindow(margin + width - 8 - r.width(), at.y(), r.width(), r.height());
        stretch(IDC_VEHICLE, r.width() + 12);
    }
}

void CDlgRecSearchCondition::OnDestroy() {
    if (search_) StopSearch();
    CDialog::OnDestroy();
}

QRect CDlgRecSearchCondition::GetLocationRect() const {
    CWnd* g = GetDlgItem(IDC_G_VEHICLE);
    if (!g) return {};
    const QRect r = g->GetWindowRect();
    return QRect(ScreenToClient(r.topLeft()), r.size());
}

void CDlgRecSearchCondition::SendToPage(UINT msg, WPARAM w, LPARAM l) {
    if (CWnd* p = GetParent()) p->SendMessage(msg, w, l);
}

void CDlgRecSearchCondition::SetLocation(int location) {
    location_ = location;
    for (size_t i = 0; i < 4; ++i) CheckDlgButton(kLocationRadios[i], kLocationOf[i] == location ? 1 : 0);
}

void CDlgRecSearchCondition::SetRecordType(int recordType) {
    recordType_ = recordType;
    CheckDlgButton(IDC_RT_NORMAL, recordType == 0);
    CheckDlgButton(IDC_RT_ALARM, recordType == 1);
    CheckDlgButton(IDC_RT_ALL, recordType == -1);
    for (UINT id : {IDC_G_ALARM, IDC_ALARM})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(recordType == 1 ? SW_SHOW : SW_HIDE);
}

void CDlgRecSearchCondition::SetFileType(int fileType) {
    fileType_ = fileType;
    CheckDlgButton(IDC_FT_RECORD, fileType == 2);
    CheckDlgButton(IDC_FT_PICTURE, fileType == 1);
    CheckDlgButton(IDC_FT_LOG, fileType == 4);
    ApplyFileTypeTable();
}

void CDlgRecSearchCondition::ApplyFileTypeTable() {
    // enabled locations: device, storage, local, download server
    bool on[4] = {false, false, false, false};
    int caption = 31001;
    if (fileType_ == 2) {
        on[0] = on[1] = on[2] = on[3] = true;
        caption = 27032;
    } else if (fileType_ == 1) {
        on[0] = on[1] = on[3] = true;
        if (location_ == 3) SetLocation(1);
        caption = 27067;
    } else if (fileType_ == 4) {
        on[0] = true;
        if (location_ != 1) SetLocation(1);
        caption = 64107;
    }
    for (size_t i = 0; i < 4; ++i)
        if (CWnd* w = GetDlgItem(kLocationRadios[i])) w->EnableWindow(on[i] && !search_);
    SetDlgItemText(IDC_G_RECTYPE, Tx(caption));
}

void CDlgRecSearchCondition::HideDownloadServer() {
    downloadHidden_ = true;
    if (CWnd* w = GetDlgItem(IDC_LOC_DOWNLOAD)) w->ShowWindow(SW_HIDE);
    if (location_ == 4) SetLocation(1);
}

void CDlgRecSearchCondition::UpdateFileTypeControls() {
    CWnd* log = GetDlgItem(IDC_FT_LOG);
    if (COMMONINI_ReadIniInt(kIniDeviceLogSwitch)) {
        if (log) log->ShowWindow(SW_SHOW);
        return;
    }
    if (fileType_ == 4) SetFileType(2);
    CWnd* rec = GetDlgItem(IDC_FT_RECORD);
    if (rec && !rec->IsWindowEnabled())
        for (UINT id : kLocationRadios)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    if (log) log->ShowWindow(SW_HIDE);
}

void CDlgRecSearchCondition::FillAlarmTypes() {
    const int remembered = alarm_.GetCurSel();
    alarm_.ResetContent();
    auto add = [&](const QString& text, int code) { alarm_.SetItemData(alarm_.AddString(text), UINT_PTR(code)); };
    add(Tx(35008), 0);
    const FleetHandle v = vehicleId_ ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId_) : FleetHandle();
    auto value = [&](int n) { return v ? COMMONVEHICLE_GetDevInt(v, n) : 0; };
    if (!COMMONINI_ReadIniInt(78)) {
        if (v && value(52))
            for (auto [t, c] : {std::pair{16127, 19}, {31013, 11}, {31000, 11}, {30999, 164}, {31011, 9}, {31024, 15},
                                {31142, 155}})
                add(Tx(t), c);
    } else {
        if (v && value(15) == 8) {
            add(QStringLiteral("%1(%2)%3").arg(Tx(31004)).arg(1).arg(Tx(64008)), 2);
            add(QStringLiteral("%1(%2)%3").arg(Tx(31004)).arg(5).arg(Tx(64008)), 48);
        } else {
            add(Tx(31004), 2);
        }
        for (auto [t, c] : {std::pair{31005, 3}, {31006, 4}, {31012, 10}, {31024, 15}}) add(Tx(t), c);
        if (v && !value(53)) {
            add(Tx(31025), 18);
            if (value(52)) {
                const bool v7p6 = COMMONSVRVER_IsSvrVerV7() && value(57);
                for (auto [t, c] : {std::pair{31008, 6}, {31013, 11}, {31000, 11}, {31023, 14}, {31011, 9}, {31068, 46},
                                    {31069, 47}})
                    add(Tx(t), c);
                if (v7p6) add(Tx(30051), 216);
                for (auto [t, c] : {std::pair{31072, 49}, {30048, 151}, {30049, 153}, {31029, 29}, {31031, 31},
                                    {31033, 33}, {31030, 30}, {31032, 32}, {31034, 34}, {31142, 155}, {31143, 157},
                                    {31144, 159}, {31157, 162}, {31159, 166}, {30999, 164}})
                    add(Tx(t), c);
                // one entry per alarm input: the vehicle's alarm-input count (value 5)
                const int inputs = value(5);
                for (int i = 0; i < inputs; ++i) {
                    const int code = i < 8 ? 19 + i : i < 12 ? 41 + (i - 8) : 0;
                    add(QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 6, i)), code);
                }
                if (v7p6) {
                    for (int t = 84100; t <= 84115; ++t) add(Tx(t), 200 + (t - 84100));
                    for (auto [t, c] : {std::pair{84117, 217}, {84118, 218}, {84119, 219}}) add(Tx(t), c);
                    for (int t = 31148; t <= 31153; ++t) add(Tx(t), 300 + (t - 31148));
                    for (auto [t, c] : {std::pair{31154, 306}, {31155, 307}, {31162, 309}, {31163, 310}, {31164, 308}})
                        add(Tx(t), c);
                }
            }
            add(Tx(31027), 27);
            add(Tx(31028), 28);
        } else if (v) {
            // a device of type 3: the common kinds only
        }
    }
    alarm_.SetCurSel(remembered >= 0 && remembered < alarm_.GetCount() ? remembered : 0);
}

void CDlgRecSearchCondition::RefreshVehicle() {
    const FleetHandle v = vehicleId_ ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId_) : FleetHandle();
    QString text;
    identity_.clear();
    if (v) {
        const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1));
        text = channel_ >= 0
                   ? QStringLiteral("%1(%2)").arg(name, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, channel_)))
                   : name;
        if (const FleetHandle dev = COMMONVEHICLE_GetDevInfo(v, 1)) identity_ = COMMONDEV_GetDevStr(dev, 2);
    }
    SetDlgItemText(IDC_VEHICLE, text);
    FillAlarmTypes();
}

void CDlgRecSearchCondition::SetSearchDevice(int vehicleId, int channel) {
    if (search_) return;
    vehicleId_ = vehicleId;
    channel_ = channel;
    RefreshVehicle();
}

void CDlgRecSearchCondition::PickVehicle() {
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 0;
    if (picker.DoModal() != IDOK || !picker.m_nChosenId) return;
    vehicleId_ = picker.m_nChosenId;
    channel_ = picker.m_nChosenChannel;
    SendToPage(kMsgVehicleChosen, WPARAM(vehicleId_), 0);
    RefreshVehicle();
}

void CDlgRecSearchCondition::SearchFromTrack(const QDateTime& begin, const QDateTime& end, const QString& name) {
    day_.SetTime(QDateTime(begin.date(), QTime(0, 0, 0)));
    begin_.SetTime(begin);
    const auto hms = [](const QTime& t) { return t.hour() * 10000 + t.minute() * 100 + t.second(); };
    end_.SetTime(hms(end.time()) > hms(begin.time()) ? end : QDateTime(begin.date(), QTime(23, 59, 59)));
    SetDlgItemText(IDC_VEHICLE, name);
    if (const FleetHandle v = COMMONMGRVEHI_FindDevByName(name.toStdWString())) {
        vehicleId_ = COMMONVEHICLE_GetDevInt(v, 1);
        channel_ = -1;
    }
    OnSearch();
}

int CDlgRecSearchCondition::SelectedAlarmCode() const {
    const int sel = alarm_.GetCurSel();
    return sel >= 0 ? int(alarm_.GetItemData(sel)) : 0;
}

void CDlgRecSearchCondition::EnableControls(bool enable) {
    for (UINT id : {IDC_PICK, IDC_DAY, IDC_BEGIN, IDC_END, IDC_FT_RECORD, IDC_FT_PICTURE, IDC_FT_LOG, IDC_RT_NORMAL,
                    IDC_RT_ALARM, IDC_RT_ALL, IDC_ALARM})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
    if (enable) ApplyFileTypeTable();
    else
        for (UINT id : kLocationRadios)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

void CDlgRecSearchCondition::OnSearch() {
    if (search_) {
        if (fdclient::ShowMsgTipById(27025, {}, 1) == IDOK) StopSearch();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QDate day = day_.GetTime().date();
    const QDateTime b(day, begin_.GetTime().time()), e(day, end_.GetTime().time());
    beginStamp_ = b;
    if (b >= e) {
        fdclient::ShowMsgTipById(27029);
        end_.SetFocus();
        return;
    }
    FleetHandle v = vehicleId_ ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId_) : FleetHandle();
    if (!v) {
        PickVehicle();
        v = vehicleId_ ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId_) : FleetHandle();
        if (!v) return;
    }
    const FleetHandle dev = COMMONVEHICLE_GetDevInfo(v, 1);
    if (!dev) return;
    identity_ = COMMONDEV_GetDevStr(dev, 2);
    alarmCode_ = recordType_ == 1 ? SelectedAlarmCode() : 0;
    search_ = CreateSearch(location_, fileType_);
    if (!search_) return;
    search_->SetNotify(GetSafeHwnd(), kMsgSearchState, kMsgSearchResult);
    SearchArgs a;
    a.identity = identity_;
    a.channel = channel_;
    a.recordType = recordType_;
    a.year = day.year(), a.month = day.month(), a.day = day.day();
    a.beginSecond = Seconds(b.time());
    a.endSecond = Seconds(e.time());
    a.alarmType = alarmCode_;
    SetDlgItemText(IDC_SEARCH, Tx(27026));
    EnableControls(false);
    SendToPage(kMsgSearchStarts, WPARAM(fileType_), LPARAM(alarmCode_));
    SendToPage(kMsgAlarmType, WPARAM(alarmCode_), 0);
    SendToPage(kMsgLoading, 1, 0);
    if (!search_->Start(a)) {
        // a refused start ends the search at once with its error text
        StopSearch();
        fdclient::ShowMsgTip(Tx(27033) + QString::fromStdWString(GETErrorString(1)));
    }
}

void CDlgRecSearchCondition::StopSearch() {
    SendToPage(kMsgLoading, 0, 0);
    if (search_) search_->Stop();
    search_.reset();
    SetDlgItemText(IDC_SEARCH, Tx(27009));
    EnableControls(true);
}

void CDlgRecSearchCondition::OnState(int code, int value) {
    if (!search_ || !search_->open()) return;
    if (code == kSearchFinished) {
        StopSearch();
    } else if (code == kSearchFailed) {
        StopSearch();
        fdclient::ShowMsgTip(Tx(27033) + QString::fromStdWString(GETErrorString(value)));
    }
}

void CDlgRecSearchCondition::OnResult(std::unique_ptr<FoundFile> found) {
    auto out = std::make_unique<ResultRecord>();
    out->rec.file = found->file;
    out->rec.fileType = search_ ? search_->fileType() : fileType_;
    out->rec.location = search_ ? search_->location() : location_;
    out->rec.SetDeviceIdno(port::WideToUtf8(identity_));
    out->fullPath = std::move(found->fullPath);
    if (recordType_ != -1 && recordType_ != out->rec.RecordType()) return;
    if (recordType_ == 1 && location_ == 1 && !AlarmFilterPasses(alarmCode_, out->rec.AlarmBits())) return;
    SendToPage(kMsgSearchResult, reinterpret_cast<WPARAM>(out.release()), 0);  // the receiver owns it
}

}  // namespace fdrecord
