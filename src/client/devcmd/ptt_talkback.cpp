/*
 * Loads a push-to-talk control from a plugin library and drives it from a dialog of connection
 * settings. RegisterLibrary must succeed first, because CreateControl takes the path it left in a
 * shared variable; after that, properties and methods reach the control by number through PutInt
 * and Call. The dialog fills its fields from the saved settings, and OnOK checks them, passes them
 * to the control, enables the join button and saves them. OnJoin then switches between joining and
 * leaving with the device read by OnOK. Cancel hides the window, and the control lives until the
 * window is destroyed.
 */
#include "ptt_talkback.h"

#include <dlfcn.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <map>
#include <mutex>

#include "client/controls/msg_tip.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "foundation/log_file.h"
#include "foundation/plugin_entity.h"
#include "port/paths.h"

namespace fddevcmd {

using namespace portui;

namespace {

// The registered control library (one class here).
std::mutex g_lock;
// Empty until a registration has succeeded, which is how CreateControl knows that there is nothing
// to load. Read and written under g_lock.
std::string g_registeredPath;

// The control library and its folder: plain, ours or root's, not writable by others.
bool IsSafeLibrary(const std::string& path) {
    return IsTrustedPluginFile(path, PluginParentFolder(path), PluginNaming::kAnyName);
}

void* Open(const std::string& path) {
    // the library stays in the process once loaded, as a registered control would
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// The characters are overwritten first, because clear() by itself would let the buffer go with its
// old content.
void Wipe(QString& s) {
    std::fill(s.begin(), s.end(), QChar(u'\0'));
    s.clear();
}

// Runs in the constructor's initializer list, so the template exists before the base class is
// given its id. The once-flag keeps later dialogs from registering it again.
UINT Registered() {
    static std::once_flag once;
    std::call_once(once, [] {
        using K = CtlKind;
        // the control takes (1, 27) to (600, 100) in pixels; the settings lie below it
        RegisterDialogTemplate({CDlgKeshTalkBack::IDD, 404, 200, QString(), DS_POPUP_FRAMELESS, {
            {1460, K::Static, QString(), 8, 72, 50, 10},
            {CDlgKeshTalkBack::IDC_COM, K::Combo, QString(), 60, 70, 80, 120, CBS_DROPDOWNLIST},
            {1461, K::Static, QString(), 150, 72, 50, 10},
            {CDlgKeshTalkBack::IDC_BAUD, K::Edit, QString(), 202, 70, 80, 12, ES_NUMBER},
            {1463, K::Static, QString(), 8, 90, 50, 10},
            {CDlgKeshTalkBack::IDC_SERVER, K::Edit, QString(), 60, 88, 80, 12},
            {1462, K::Static, QString(), 150, 90, 50, 10},
            {CDlgKeshTalkBack::IDC_PORT, K::Edit, QString(), 202, 88, 80, 12, ES_NUMBER},
            {1464, K::Static, QString(), 8, 108, 50, 10},
            {CDlgKeshTalkBack::IDC_DEVICE, K::Edit, QString(), 60, 106, 80, 12},
            {1465, K::Static, QString(), 150, 108, 50, 10},
            {CDlgKeshTalkBack::IDC_PASSWORD, K::Edit, QString(), 202, 106, 80, 12, ES_PASSWORD},
            {1466, K::Static, QString(), 8, 126, 50, 10},
            {CDlgKeshTalkBack::IDC_ALIAS, K::Edit, QString(), 60, 124, 80, 12},
            {1467, K::Static, QString(), 150, 126, 50, 10},
            {CDlgKeshTalkBack::IDC_GROUP, K::Edit, QString(), 202, 124, 80, 12},
            {CDlgKeshTalkBack::IDC_STATUS, K::Static, QString(), 8, 148, 280, 10},
            {IDOK, K::DefButton, QString(), 290, 170, 50, 14, 0, false, true},
            {CDlgKeshTalkBack::IDC_JOIN, K::Button, QString(), 346, 170, 50, 14, 0, false, true}}});
    });
    return CDlgKeshTalkBack::IDD;
}

PTTX_VARIANT Int(int v) { return PTTX_VARIANT{PTTX_INT, v, nullptr}; }
// The variant borrows the string's buffer, so the string must stay alive and unchanged until the
// call that uses it has returned.
PTTX_VARIANT Text(const std::u16string& s) { return PTTX_VARIANT{PTTX_TEXT, 0, s.c_str()}; }

}  // namespace

std::string KeshPttXPath() { return port::GetAppDir() + "plugin/KeshTalkBack/KeshPttX.ocx"; }

// ---- the control window ----------------------------------------------------------------

CKeshPttX::~CKeshPttX() { DestroyControl(); }

// Both entry points must exist, though just the registering one is called, and it must return 0.
// The path is stored only then, so a failed attempt leaves an earlier registered path in place.
bool CKeshPttX::RegisterLibrary(const std::string& path) {
    if (!IsSafeLibrary(path)) return false;
    void* lib = Open(path);
    if (!lib) return false;
    auto reg = reinterpret_cast<PTTX_RegisterFn>(::dlsym(lib, "DllRegisterServer"));
    auto unreg = reinterpret_cast<PTTX_RegisterFn>(::dlsym(lib, "DllUnregisterServer"));
    const bool ok = reg && unreg && reg() == 0;
    ::dlclose(lib);
    if (ok) {
        std::lock_guard g(g_lock);
        g_registeredPath = path;
    }
    return ok;
}

// Any earlier control is destroyed first, so the object holds one at a time. False can also come
// after the strip window was made, for example when an entry point is missing, so callers must go
// by the result and not by the window's existence.
bool CKeshPttX::CreateControl(const char* clsid, CWnd* parent, const QRect& rect, UINT id) {
    DestroyControl();
    std::string path;
    {
        std::lock_guard g(g_lock);
        // Copied out so that the file check and the loading run without holding the lock.
        path = g_registeredPath;
    }
    if (path.empty() || !IsSafeLibrary(path) || !Create(parent, rect, id)) return false;
    void* lib = Open(path);
    if (!lib) return false;
    auto create = reinterpret_cast<PTTX_CreateFn>(::dlsym(lib, "PTTX_CreateControl"));
    auto advise = reinterpret_cast<PTTX_AdviseFn>(::dlsym(lib, "PTTX_Advise"));
    invoke_ = reinterpret_cast<PTTX_InvokeFn>(::dlsym(lib, "PTTX_Invoke"));
    destroy_ = reinterpret_cast<PTTX_DestroyFn>(::dlsym(lib, "PTTX_DestroyControl"));
    ::dlclose(lib);  // kept loaded (no delete)
    // The destroy function is required before a control is made, so that a control once created
    // can also be destroyed. Advise is optional.
    if (!create || !invoke_ || !destroy_ || !widget()) return false;
    // The position is 0, 0 because the control sits inside this window's own widget, which already
    // has the place given by `rect`.
    control_ = create(clsid, widget(), 0, 0, rect.width(), rect.height());
    if (control_ && advise) advise(control_, &CKeshPttX::OnEvent, nullptr);
    return control_ != nullptr;
}

// The control's events come from its own thread; this window does not act on them.
void CKeshPttX::OnEvent(void*, int32_t, int32_t) {}

// May be called repeatedly: the pointer is cleared, so the calls from OnDestroy, the dialog and
// the destructor end the control once.
void CKeshPttX::DestroyControl() {
    if (control_ && destroy_) destroy_(control_);
    control_ = nullptr;
}

void CKeshPttX::OnDestroy() {
    DestroyControl();  // before the window that holds its strip goes
    CWnd::OnDestroy();
}

// Does nothing without a control, as does Call, so the dialog may call either after a failed load.
void CKeshPttX::PutInt(int dispid, int value) {
    const PTTX_VARIANT v = Int(value);
    if (control_ && invoke_) invoke_(control_, dispid, PTTX_PROPERTYPUT, &v, 1);
}

// The arguments reach the control in the order of the list, and the control's answer is not passed
// back to the caller.
void CKeshPttX::Call(int dispid, const std::vector<PTTX_VARIANT>& args) {
    if (control_ && invoke_) invoke_(control_, dispid, PTTX_METHOD, args.data(), int32_t(args.size()));
}

// ---- the window ------------------------------------------------------------------------

CDlgKeshTalkBack::CDlgKeshTalkBack(CWnd* parent) : fdui::CDlgPopupBase(Registered(), parent) {
    MapCommand(IDC_JOIN, [this] { OnJoin(); });
}

// Clears the other settings along with the password, since OnOK leaves them in the members for as
// long as the dialog object lives.
CDlgKeshTalkBack::~CDlgKeshTalkBack() {
    for (QString* s : {&password_, &com_, &server_, &port_, &baud_, &device_, &alias_, &group_}) Wipe(*s);
}

BOOL CDlgKeshTalkBack::OnInitDialog() {
    // The base goes first, because the child controls must exist before the buttons are subclassed
    // and the labels are set.
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(69220));
    ok_.SubclassDlgItem(IDOK, this);
    join_.SubclassDlgItem(IDC_JOIN, this);
    ok_.SetImages(nullptr, nullptr);
    join_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    join_.SetText(Tx(69223));
    SetDlgItemText(1460, QStringLiteral("COM"));
    SetDlgItemText(1461, Tx(70163));
    SetDlgItemText(1462, Tx(61026));
    SetDlgItemText(1463, QStringLiteral("IP"));
    SetDlgItemText(1464, QStringLiteral("%1ID").arg(Tx(16109)));
    SetDlgItemText(1465, Tx(10102));
    SetDlgItemText(1466, Tx(39907));
    SetDlgItemText(1467, Tx(21006));

    // Registration comes first, as creation uses the path it stores. QRect counts both corner
    // points as inside, so the strip is 600 wide and 74 high (100 - 27 + 1).
    if (CKeshPttX::RegisterLibrary(KeshPttXPath()) &&
        control_.CreateControl(PTTX_CLSID, this, QRect(QPoint(1, 27), QPoint(600, 100)), IDC_CONTROL)) {
        loaded_ = true;
        control_.PutInt(12, COMMONLANG_GetCurrentLangType() == 0 ? 0 : 1);
        control_.PutInt(11, 120);
    } else {
        CLogFileA::GetInstance()->WriteLog(2, "push-to-talk control not available");
    }
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COM))) {
        for (int n = 1; n <= 32; ++n) {
            const int at = combo->AddString(QStringLiteral("COM%1").arg(n));
            // The item data holds the port number while the selection is an index from 0: COM3 is
            // item 2 with data 3.
            combo->SetItemData(at, n);
        }
    }
    // Without the control the settings can still be seen, but OK is not enabled here and OnOK
    // returns at once; the status line shows a text instead.
    if (loaded_) GetDlgItem(IDOK)->EnableWindow(TRUE);
    else SetDlgItemText(IDC_STATUS, Tx(69221));
    ReadSettings();
    LayOut();
    return TRUE;
}

// The control's strip on top, the settings as two columns of label and field, the
// status line and the buttons; every text gets the room it needs in either language.
void CDlgKeshTalkBack::LayOut() {
    QWidget* w = widget();
    if (!w) return;
    // The layout belongs to the widget from here on. A widget takes one layout, so this method is
    // meant to run once per window.
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(8, GetTitleHeight() + 4, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto item = [this](UINT id) -> QWidget* {
        CWnd* c = GetDlgItem(id);
        return c ? c->widget() : nullptr;
    };
    // Rows are counted as they are filled, so without the control the settings move up to row 0
    // and no gap stays where the strip would be.
    int row = 0;
    if (QWidget* strip = control_.widget(); loaded_ && strip) {
        // the control keeps the size it was made with
        strip->setFixedSize(strip->size());
        grid->addWidget(strip, row++, 0, 1, 4, Qt::AlignLeft | Qt::AlignTop);
    }
    const UINT pairs[][4] = {{1460, IDC_COM, 1461, IDC_BAUD},
                             {1463, IDC_SERVER, 1462, IDC_PORT},
                             {1464, IDC_DEVICE, 1465, IDC_PASSWORD},
                             {1466, IDC_ALIAS, 1467, IDC_GROUP}};
    for (const auto& line : pairs) {
        for (int column = 0; column < 4; ++column) {
            QWidget* c = item(line[column]);
            if (!c) continue;
            // Odd columns hold the fields, which get at least 150 pixels; even columns hold the
            // labels, which keep their own width at the left.
            if (column % 2 == 1) c->setMinimumWidth(std::max(c->minimumWidth(), 150));
            grid->addWidget(c, row, column, column % 2 == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment());
        }
        ++row;
    }
    if (QWidget* status = item(IDC_STATUS)) {
        if (auto* label = qobject_cast<QLabel*>(status)) label->setWordWrap(true);
        grid->addWidget(status, row++, 0, 1, 4);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (UINT id : {UINT(IDOK), IDC_JOIN}) {
        QWidget* b = item(id);
        if (!b) continue;
        // wide enough for either caption of the join button, in the button's font
        const QFontMetrics fm(b->font());
        int text = fm.horizontalAdvance(b == join_.widget() ? Tx(69223) : Tx(10001));
        if (b == join_.widget()) text = std::max(text, fm.horizontalAdvance(Tx(69224)));
        // Leaves 24 pixels beside the text and 10 above and below together: a text 80 wide asks
        // for a button of at least 104.
        b->setMinimumSize(std::max(b->width(), text + 24), std::max(b->height(), fm.height() + 10));
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row++, 0, 1, 4);
    // `row` now names the empty row below the buttons (7 with the strip, 6 without), which takes
    // the spare height so the rows above stay together.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->activate();
    const QSize need = grid->sizeHint();
    // The hint becomes the lower limit, and the window is then enlarged where it falls short; a
    // larger window keeps its size.
    w->setMinimumSize(need);
    if (w->width() < need.width() || w->height() < need.height())
        w->resize(std::max(w->width(), need.width()), std::max(w->height(), need.height()));
}

void CDlgKeshTalkBack::ReadSettings() {
    // Setting 45 is the list index, not the port number, to match what OnOK saves.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COM))) combo->SetCurSel(COMMONINI_ReadIniInt(45));
    // These setting numbers must agree with those OnOK writes, or a field comes back with another
    // field's text.
    const std::pair<UINT, int> items[] = {{IDC_SERVER, 46}, {IDC_PORT, 47},  {IDC_BAUD, 48},    {IDC_DEVICE, 49},
                                          {IDC_ALIAS, 50},  {IDC_PASSWORD, 51}, {IDC_GROUP, 52}};
    for (const auto& [id, item] : items) {
        QString text = QString::fromStdWString(COMMONINI_ReadIniStr(item));
        SetDlgItemText(id, text);
        Wipe(text);
    }
}

// Reads the fields, requires all eight, configures the control and saves the settings last. An
// empty field therefore stops the method before the control or the settings are touched.
void CDlgKeshTalkBack::OnOK() {
    if (!loaded_) return;
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COM));
    const int sel = combo ? combo->GetCurSel() : -1;
    baud_ = GetDlgItemText(IDC_BAUD).trimmed();
    server_ = GetDlgItemText(IDC_SERVER).trimmed();
    port_ = GetDlgItemText(IDC_PORT).trimmed();
    device_ = GetDlgItemText(IDC_DEVICE).trimmed();
    Wipe(password_);
    // Not trimmed like the other fields, since spaces may be part of a password.
    password_ = GetDlgItemText(IDC_PASSWORD);
    alias_ = GetDlgItemText(IDC_ALIAS).trimmed();
    group_ = GetDlgItemText(IDC_GROUP).trimmed();
    const std::pair<bool, UINT> checks[] = {{sel >= 0, IDC_COM},          {!baud_.isEmpty(), IDC_BAUD},
                                            {!server_.isEmpty(), IDC_SERVER}, {!port_.isEmpty(), IDC_PORT},
                                            {!device_.isEmpty(), IDC_DEVICE}, {!password_.isEmpty(), IDC_PASSWORD},
                                            {!alias_.isEmpty(), IDC_ALIAS},   {!group_.isEmpty(), IDC_GROUP}};
    // The first empty field in this order gets the focus, and the password just read is wiped
    // before returning. A missing combo box counts as no selection, so `combo` is not null after
    // this loop.
    for (const auto& [present, id] : checks) {
        if (present) continue;
        fdclient::ShowMsgTipById(90004);
        if (CWnd* c = GetDlgItem(id)) c->SetFocus();
        Wipe(password_);
        return;
    }
    // Sends the port number from the item data, not the index: for COM3 the control gets 3, while
    // setting 45 gets 2.
    control_.Call(13, {Int(int(combo->GetItemData(sel))), Int(baud_.toInt())});
    {
        // Named strings, because Text() keeps only pointers into them and they must last until the
        // call returns. The password's copy is overwritten before the block ends.
        std::u16string server = server_.toStdU16String(), device = device_.toStdU16String(),
                       password = password_.toStdU16String(), alias = alias_.toStdU16String(),
                       group = group_.toStdU16String();
        control_.Call(14, {Text(server), Int(port_.toInt()), Text(device), Text(password), Text(alias), Text(group)});
        std::fill(password.begin(), password.end(), u'\0');
    }
    control_.Call(15);
    control_.Call(16);
    // Joining is opened up here because OnJoin uses the device_ that this method has just filled.
    GetDlgItem(IDC_JOIN)->EnableWindow(TRUE);
    COMMONINI_WriteIniInt(45, sel);
    COMMONINI_WriteIniStr(46, server_.toStdWString());
    COMMONINI_WriteIniStr(47, port_.toStdWString());
    COMMONINI_WriteIniStr(48, baud_.toStdWString());
    COMMONINI_WriteIniStr(52, group_.toStdWString());
    COMMONINI_WriteIniStr(49, device_.toStdWString());
    COMMONINI_WriteIniStr(50, alias_.toStdWString());
    // A named copy, so that its characters can be overwritten once the setting is written.
    std::wstring secret = password_.toStdWString();
    COMMONINI_WriteIniStr(51, secret);
    std::fill(secret.begin(), secret.end(), L'\0');
    Wipe(password_);
}

void CDlgKeshTalkBack::OnJoin() {
    // Uses the device as OnOK last read it; text typed into the field since then has no effect
    // until OK is pressed again.
    const std::u16string device = device_.toStdU16String();
    if (joined_) {
        control_.Call(19, {Text(device)});
        joined_ = false;
        join_.SetText(Tx(69223));
    } else {
        const std::u16string none;
        control_.Call(18, {Text(none), Text(device)});
        // Call returns nothing, so the flag and the caption follow what was asked of the control,
        // not what it answered.
        joined_ = true;
        join_.SetText(Tx(69224));
    }
}

// Hides instead of closing, so the control, its settings and a joined state stay as they are for
// the next showing.
void CDlgKeshTalkBack::OnCancel() { ShowWindow(SW_HIDE); }

// The edit field is emptied and the control destroyed before the base class runs, while the child
// windows can still be reached.
void CDlgKeshTalkBack::OnDestroy() {
    // the typed password does not outlive the window
    if (CWnd* edit = GetDlgItem(IDC_PASSWORD)) edit->SetWindowText(QString());
    Wipe(password_);
    control_.DestroyControl();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fddevcmd
