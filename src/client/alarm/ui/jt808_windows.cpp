/*
 * Hosts a window of the outside JT/T 808 library in a modal popup. The constructor asks the
 * library for the type's size, OnInitDialog hands over the language and the records, and a posted
 * message then makes the library window inside the frame. The ready call or a time limit ends the
 * loading popup, whichever comes first. A result from the library goes on to the event pane with
 * the alarm's guid. The library gets addresses of members of the dialog, so OnDestroy destroys its
 * window before it frees the alarm.
 */
#include "jt808_windows.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/controls/msg_tip.h"
#include "client/shell/lang_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "outside/jt808plug/jt808_body.h"
#include "outside/jt808plug/jt808plug.h"
#include "port/paths.h"

using namespace portui;

namespace {

// Shared by all the windows and read when the loading popup starts, so a change does not touch a
// wait already running.
int g_readyLimitMs = 15000;

// Indexed by window type, so the order matters: type 4 gives 83007 and type 11 gives 84134, the
// text the alarm menu uses for its handle command.
constexpr int kTitles[36] = {83002, 83003, 83004, 83005, 83007, 83008, 83009, 83010, 83011, 83013, 83014, 84134,
                             83015, 83016, 83017, 83018, 83019, 83020, 83021, 83022, 83023, 83025, 83026, 83029,
                             83028, 83027, 83030, 83032, 83033, 83034, 83035, 83037, 83040, 83042, 83043, 83044};

// Runs in the constructor's initializer list, so the template is registered before the base class
// gets its id. The once flag keeps later windows from registering it again.
UINT Registered() {
    static std::once_flag once;
    std::call_once(once, [] {
        using K = CtlKind;
        RegisterDialogTemplate({CDlgDB::IDD, 240, 160, QString(), DS_POPUP_FRAMELESS, {
            {CDlgDB::IDC_FRAME, K::Static, QString(), 0, 20, 240, 140},
            {CDlgDB::IDC_NOTE, K::Static, QString(), 8, 60, 224, 24, 0, true}}});
    });
    return CDlgDB::IDD;
}

QString Tx(int id) { return QString::fromStdWString(LangText(id)); }

// The library's words by its keys: the client's texts, so its windows speak the
// language the client shows.
constexpr struct {
    const char* key;
    int text;
} kLibraryTexts[] = {{"terminal", 83100}, {"send", 83101},     {"no_terminal", 83102}, {"failed", 83103},
                     {"done", 83104},     {"alarm", 83105},    {"emergency", 83106},   {"display", 83107},
                     {"speak", 83108},    {"advert", 83109},   {"lock", 83110},        {"unlock", 83111},
                     {"serial", 83112},   {"a0", 83113},       {"a3", 83114},          {"a20", 83115},
                     {"a21", 83116},      {"a22", 83117},      {"a27", 83118},         {"a28", 83119},
                     {"empty", 83120},    {"no_kind", 83121},  {"sending", 83122}};

// The language file handed to the library: the one installed with it for the current
// language when there is one, else a file of "key=text" lines written from the
// client's texts. It is one file under the data root, written anew each time, so a
// program that replaces itself (a restart) leaves no folder behind.
std::wstring LibraryLanguageFile() {
    // The installed path is also the answer when the folder or the file cannot be written, so the
    // caller gets a path in each case.
    const std::wstring installed = COMMONLANG_GetMDVRConfigLangPath(L"808");
    if (QFileInfo(QString::fromStdWString(installed)).isFile()) return installed;
    const std::string folder = port::GetDataRoot() + "tmp";
    if (!port::MakeDirs(folder, 0700)) return installed;
    const QString path = QString::fromStdString(folder + "/jt808-language");
    // QSaveFile puts the new content in place only on commit, so a failed write does not leave
    // half a file under this name.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return installed;
    QByteArray lines;
    for (const auto& t : kLibraryTexts) {
        // one line each: a line break in a text would end it early
        const QString text = Tx(t.text).simplified();
        if (text.isEmpty()) continue;  // the library keeps its own word
        lines += QByteArray(t.key) + '=' + text.toUtf8() + '\n';
    }
    f.write(lines);
    return f.commit() ? path.toStdWString() : installed;
}

// The smallest size the library's window inside the frame lays its words out in.
QSize LibraryWindowNeed(CWnd* frame) {
    // Takes the larger width and the larger height over the direct children. Without children the
    // size stays at -1 by -1.
    QSize need;
    if (!frame || !frame->widget()) return need;
    for (QWidget* w : frame->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        need = need.expandedTo(w->minimumSizeHint());
    return need;
}

// A text in a fixed 260-character wide buffer, as the library reads it.
std::vector<wchar_t> Wide260(const std::wstring& text) {
    std::vector<wchar_t> b(260, 0);
    // At most 259 characters are copied, so the last element stays zero and a longer text is cut
    // but still terminated.
    std::wcsncpy(b.data(), text.c_str(), 259);
    return b;
}

}  // namespace

// The info record starts as 596 zero bytes, so a type 32 window has a full buffer to hand over
// even when SetInfoRecord was not called.
CDlgDB::CDlgDB(int type, const IJt808Session& session, CWnd* parent)
    : fdui::CDlgPopupBase(Registered(), parent), type_(type), session_(session), info_(596, 0) {
    const int32_t t = type;
    height_ = Dll_GetWindowHeight(&t);
    width_ = Dll_GetWindowWidth(&t);
    MapMessage(WM_CREATE_PLUGIN_WINDOW, [this](WPARAM, LPARAM) {
        OnCreatePluginWindow();
        return LRESULT(0);
    });
    MapMessage(WM_PLUGIN_RESULT, [this](WPARAM, LPARAM l) { return OnPluginResult(l); });
}

CDlgDB::~CDlgDB() = default;

void CDlgDB::SetInfoRecord(const void* record) {
    // Copies all 596 bytes, so the caller's record must be at least that long. Null leaves the
    // earlier content.
    if (record) std::memcpy(info_.data(), record, info_.size());
}

void CDlgDB::SetAlarm(const _tagGPSVehicleAlarm* alarm) {
    // Keeps its own copy, so the caller's record may go while the window is open. Null drops the
    // copy, and the library is then handed 0 as the alarm.
    alarm_ = alarm ? std::make_unique<_tagGPSVehicleAlarm>(*alarm) : nullptr;
}

void CDlgDB::SetReadyLimitMs(int ms) { g_readyLimitMs = ms; }

int CDlgDB::TitleTextOf(int type) { return type >= 0 && type < 36 ? kTitles[type] : 0; }

int CDlgDB::OnCreate() {
    const int r = fdui::CDlgPopupBase::OnCreate();
    if (!loading_) {
        loading_ = std::make_unique<fdclient::CDlgLoading>(this);
        if (loading_->Create(fdclient::CDlgLoading::IDD, this)) loading_->ShowWindow(SW_HIDE);
    }
    return r;
}

// The type decides which records the library gets, and all of them are handed over before its
// window is made. Vehicle, text, info record and alarm must therefore be set before DoModal.
BOOL CDlgDB::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    KeepSize();
    const std::wstring lang = LibraryLanguageFile();
    Dll_SetLangPath(lang.c_str());
    const intptr_t alarm = reinterpret_cast<intptr_t>(alarm_.get());
    if (type_ == 11) {
        // Both buffers end with this block, so their addresses hold only during the calls. The
        // alarm's address holds until OnDestroy.
        const auto text = Wide260(text_);
        const auto user = Wide260(session_.LoginUser());
        CP808_Msg(JT808PLUG_MSG_TEXT, 1, reinterpret_cast<intptr_t>(text.data()));
        CP808_Msg(JT808PLUG_MSG_USER, 1, reinterpret_cast<intptr_t>(user.data()));
        CP808_Msg(JT808PLUG_MSG_ALARM, 1, alarm);
    } else if (type_ == 32) {
        CP808_Msg(JT808PLUG_MSG_INFO, 1, reinterpret_cast<intptr_t>(info_.data()));
        CP808_Msg(JT808PLUG_MSG_ALARM, 1, alarm);
    } else if (type_ == 34 || type_ == 35) {
        CP808_Msg(JT808PLUG_MSG_ALARM, 1, alarm);
        CP808_Msg(JT808PLUG_MSG_VEHICLE, 1, reinterpret_cast<intptr_t>(&vehicle_.value));
    } else {
        CP808_Msg(JT808PLUG_MSG_VEHICLE, 1, reinterpret_cast<intptr_t>(&vehicle_.value));
        CP808_Msg(JT808PLUG_MSG_TREE, 1, 0);
    }
    // Posted rather than called, so that the library window is made after this method has
    // returned.
    PostMessage(WM_CREATE_PLUGIN_WINDOW, 0, 0);
    SetTimer(kTimerReady, 1000);
    return TRUE;
}

void CDlgDB::OnCreatePluginWindow() {
    CWnd* frame = GetDlgItem(IDC_FRAME);
    if (frame) frame->MoveWindow(QRect(0, GetTitleHeight(), width_, std::max(0, height_ - GetTitleHeight())));
    uint64_t w = 0;
    // Success takes both a return of 0 and a window handle that is not 0. Otherwise window_ stays
    // 0 and the note is shown below.
    if (frame && Dll_CreateWindow(frame->m_hWnd, &w, type_) == 0 && w) {
        window_ = w;
        // the type's size is a minimum: a window whose words need more room gets it
        const QSize need = LibraryWindowNeed(frame);
        // With a type size of 600 by 400, a title of 30 and a need of 640 by 380, the popup grows
        // to 640 by 410 and the frame to 640 by 380. The new size goes into width_ and height_
        // first, because OnSize forces the window back to them.
        if (need.width() > width_ || need.height() + GetTitleHeight() > height_) {
            width_ = std::max(width_, need.width());
            height_ = std::max(height_, need.height() + GetTitleHeight());
            KeepSize();
            frame->MoveWindow(QRect(0, GetTitleHeight(), width_, std::max(0, height_ - GetTitleHeight())));
        }
        Dll_MoveWindow(window_);
    }
    if (const int title = TitleTextOf(type_)) SetWindowText(Tx(title));
    if (!window_) {
        // nothing to wait for: say so in the host instead of a popup that never ends
        SetDlgItemText(IDC_NOTE, Tx(90002));
        if (CWnd* note = GetDlgItem(IDC_NOTE)) note->ShowWindow(SW_SHOW);
        return;
    }
    if (loading_) loading_->ShowLoading(this);
    SetTimer(kTimerReadyLimit, UINT(std::max(1, g_readyLimitMs)));
}

// Both timers fire once, as each is killed on its first tick. The first registers the ready call
// about a second after the start, the second ends a wait that took too long.
void CDlgDB::OnTimer(UINT_PTR id) {
    if (id == kTimerReady) {
        KillTimer(kTimerReady);
        CP808_Msg(JT808PLUG_MSG_READY, reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(&OnPluginReady));
        return;
    }
    if (id == kTimerReadyLimit) {
        KillTimer(kTimerReadyLimit);
        // Nothing is logged when the popup is already hidden.
        if (loading_ && loading_->IsWindowVisible()) {
            CLogFileA::GetInstance()->WriteLog(2, "JT808 window %d did not say it was ready in time", type_);
            HideLoading();
        }
        return;
    }
    fdui::CDlgPopupBase::OnTimer(id);
}

void CDlgDB::OnPluginReady(void* host, int) {
    // the library may answer after the host is gone: find it again among the live windows
    for (const DialogEntry& e : LiveDialogs()) {
        CWnd* w = CWnd::FromHandle(e.dialog);
        // The host pointer is only compared, never followed, until a live dialog matches it. With
        // no match the call does nothing.
        if (w == host) {
            static_cast<CDlgDB*>(w)->HideLoading();
            return;
        }
    }
}

void CDlgDB::HideLoading() {
    KillTimer(kTimerReadyLimit);
    if (loading_) loading_->HideLoading();
}

LRESULT CDlgDB::OnPluginResult(LPARAM flags) {
    // A window opened for a vehicle has no alarm and so no guid to report under; its result is
    // dropped.
    if (!alarm_) return 0;
    const HWND pane = session_.EventPaneWnd();
    // The guid is passed as a pointer into alarm_, which works because the message is sent and not
    // posted.
    if (pane) port::SendMessage(pane, WM_PLUGIN_RESULT, WPARAM(flags), reinterpret_cast<LPARAM>(alarm_->szGuid));
    return 0;
}

void CDlgDB::KeepSize() {
    const QRect r = GetWindowRect();
    MoveWindow(r.x(), r.y(), width_, height_);
}

void CDlgDB::OnSize(UINT type, int cx, int cy) {
    fdui::CDlgPopupBase::OnSize(type, cx, cy);
    // KeepSize moves the window and so can bring this method up again; resizing_ stops that inner
    // call. Any other size, such as one from the user, is set back to width_ by height_.
    if (resizing_ || !widget() || width_ <= 0 || height_ <= 0) return;
    if (cx != width_ || cy != height_) {
        resizing_ = true;
        KeepSize();
        resizing_ = false;
    }
}

void CDlgDB::OnDestroy() {
    fdui::CDlgPopupBase::OnDestroy();
    // The library window goes first, while the alarm record it was given still exists.
    if (window_) Dll_DestroyWindow(window_);
    window_ = 0;
    alarm_.reset();
    if (loading_) {
        loading_->DestroyWindow();
        loading_.reset();
    }
}

namespace {
// Logs, tells the operator and returns false, so that the callers can return its result directly.
bool Refuse(int type, const std::string& target) {
    CLogFileA::GetInstance()->WriteLog(2, "JT808 window %d for %s is not available", type, target.c_str());
    fdclient::ShowMsgTipById(90002);
    return false;
}
}  // namespace

std::wstring AlarmWords(const _tagGPSVehicleAlarm& alarm) {
    _tagGPSVehicleAlarm copy = alarm;
    _tagAlarmTypeText type{};
    char16_t desc[260] = {};
    // The length of 259 leaves the last place of the zeroed buffer as the terminator.
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(copy), fleetbase::DeviceId{}, &type, desc, 259);
    type.szTypeText[259] = 0;
    QString words = QString::fromUtf16(type.szTypeText).trimmed();
    const QString detail = QString::fromUtf16(desc).trimmed();
    // A type "Overspeed" with the detail "80 km/h" gives "Overspeed: 80 km/h". A detail equal to
    // the type is not repeated, and without a type the detail stands alone.
    if (!detail.isEmpty() && detail != words) words += (words.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    return words.toStdWString();
}

// Blocks until the window closes. True means that the window was run, not that the operator
// handled the alarm.
bool OpenJt808Window(int type, const _tagGPSVehicleAlarm& alarm, const IJt808Session& session, CWnd* parent) {
    const std::string idno = alarmrec::DevIdno(alarm);
    if (!jt808::IsWindowTypeMade(type)) return Refuse(type, idno);
    CDlgDB dlg(type, session, parent);
    dlg.SetAlarm(&alarm);
    // the operator reads the alarm as the event pane shows it; the record itself carries its identity
    if (type == 11) dlg.SetText(AlarmWords(alarm));
    // An alarm without a device number still opens the window, with the id that an empty handle
    // gives.
    FleetHandle vehicle = idno.empty() ? FleetHandle{} : COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    dlg.SetVehicle(fleetbase::VehicleIdOf(vehicle));
    dlg.DoModal();
    return true;
}

bool OpenJt808VehicleWindow(int type, fleetbase::VehicleId vehicle, const IJt808Session& session, CWnd* parent) {
    if (!jt808::IsWindowTypeMade(type)) return Refuse(type, std::to_string(vehicle.value));
    CDlgDB dlg(type, session, parent);
    dlg.SetVehicle(vehicle);
    dlg.DoModal();
    return true;
}
