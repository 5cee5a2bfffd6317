#include "dlg_login.h"

#include "client/controls/fit_texts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>
#include <QtCore/QCoreApplication>
#include <QtCore/QByteArray>
#include <QtCore/QMetaObject>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "app_texts.h"
#include "app_msg_tip.h"
#include "edition_behaviours.h"
#include "client/shell/http_request.h"
#include "outside/geomap/view/geomapview.h"
#include "client/topbar/dlg_login_set.h"
#include "client/topbar/shell_open.h"
#include "client/topbar/topbar_files.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/path_manager.h"
#include "foundation/end_elsewhere.h"
#include "platlink/platlink.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "port/tick.h"
#include "port/winmsg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

namespace fdapp {

using namespace portui;

namespace {
constexpr UINT_PTR kTimerHandOver = 100;
constexpr UINT_PTR kTimerStart = 102;
constexpr int kIniDirPort = 13, kIniServerIP = 16, kIniUser = 11, kIniDirSvr = 12, kIniAutoLogin = 43;

void OnLoginStateCallback(int msg, void* user) {
    // platform client's thread: only post
    port::PostMessage(static_cast<HWND>(reinterpret_cast<uintptr_t>(user)), kMsgLoginState, WPARAM(msg), 0);
}

CComboBox* Combo(CWnd* dlg, UINT id) { return static_cast<CComboBox*>(dlg->GetDlgItem(id)); }
}  // namespace

bool LoginPortRefuses(const std::string& host, uint16_t port, int waitMs) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return false;
    const int s = socket(res->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool refused = false;
    // an empty datagram on a connected socket: a port nothing listens on comes back as
    // a refusal; a server takes it for nothing
    if (s >= 0 && connect(s, res->ai_addr, res->ai_addrlen) == 0 && send(s, "", 0, 0) == 0) {
        pollfd pfd{s, POLLIN, 0};
        if (poll(&pfd, 1, waitMs) > 0) {
            char byte;
            refused = recv(s, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNREFUSED;
        }
    } else if (s >= 0) {
        refused = errno == ECONNREFUSED;
    }
    if (s >= 0) close(s);
    freeaddrinfo(res);
    return refused;
}

namespace {

// The directory server's web port: "/3/22" sent bare, the number after `port"` and
// one more character, up to the next quote. -1 when nothing answers.
int FetchWebPort(const std::string& host, uint16_t port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return -1;
    int s = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        freeaddrinfo(res);
        return -1;
    }
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    int rc = connect(s, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (rc != 0) {
        pollfd p{s, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (poll(&p, 1, 2000) != 1 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            close(s);
            return -1;
        }
    }
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    const char req[] = "/3/22";
    if (send(s, req, 5, MSG_NOSIGNAL) != 5) {
        close(s);
        return -1;
    }
    std::string header, body;
    bool ok = HttpReadReply(s, header, body, 5000);
    close(s);
    if (!ok) return -1;
    auto at = body.find("port\"");
    if (at == std::string::npos) return -1;
    at += 6;
    auto end = body.find('"', at);
    if (end == std::string::npos) return -1;
    try {
        return std::stoi(body.substr(at, end - at));
    } catch (...) {
        return -1;
    }
}
}  // namespace

// What the loader learns for other panes: it runs on the loader's thread, so each
// value is handed to the GUI thread. The map's address and load-position switch go
// to the map library; the shield page is refreshed through the main window, which
// owns it (a handle value, read at once, never a window pointer). Whether the fleet's
// groups are left out is the edition-15 holder's answer: a read of the edition bits
// the program settled at its start, safe on the loader's thread.
class CDlgLogin::LoaderLinks final : public ILoaderLinks {
public:
    LoaderLinks(port::HWND owner, const CVersionForPwik& groupless) : owner_(owner), groupless_(groupless) {}
    void MapServer(const std::wstring& host, int webPort) override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [host, webPort] { MAP_SetMapIPPort(host.c_str(), webPort); },
            Qt::QueuedConnection);
    }
    void MapLoadPos(int on) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [on] { MAP_SetMapLoadPos(on); }, Qt::QueuedConnection);
    }
    port::HWND ShieldPage() override { return owner_; }
    bool FleetWithoutGroups() const override { return groupless_.IsVersion() != 0; }

private:
    const port::HWND owner_;
    const CVersionForPwik& groupless_;
};

CDlgLogin::CDlgLogin(ILoginHost* host, CWnd* parent)
    : CDialog(IDD_LOGIN, parent),
      host_(host),
      loaderLinks_(std::make_unique<LoaderLinks>(parent ? parent->GetSafeHwnd() : port::HWND(0),
                                                 CVersionForPwik::Instance())),
      loader_(std::make_unique<CLoadThread>(loaderLinks_.get())) {
    MapCommand(1003, [this] { OnExit(); });
    MapCommand(1004, [this] { OnExit(); });
    MapCommand(1092, [this] {
        if (widget()) widget()->showMinimized();
    });
    MapCommand(1005, [this] { OnSetting(); });
    MapCommand(1410, [this] { OnRememberClicked(); });
    MapCommand(1411, [this] { OnAutoClicked(); });
    MapControl(1384, CBN_SELCHANGE, [this] { OnUserSelChange(); });
    MapMessage(kMsgLoginState, [this](WPARAM w, LPARAM) { return OnLoginMsg(w); });
    MapMessage(kMsgLoginLoadStep, [this](WPARAM w, LPARAM l) { return OnLoadMsg(w, l); });
    MapMessage(kMsgLoginProbe, [this](WPARAM w, LPARAM) {
        // a refusal found for this very attempt, still running
        if (loggingIn_ && uint32_t(w) == attempt_) {
            AbortLogin(10158, ServerAndPort());
            ShowFields();
        }
        return LRESULT(0);
    });
    MapMessage(kMsgWebPort, [this](WPARAM w, LPARAM) {
        webPort_ = static_cast<int>(static_cast<intptr_t>(w));
        const int link = pendingLink_;
        pendingLink_ = -1;
        if (webPort_ < 0) {
            ShowMsgTipById(10141, QString(), 0, this);
        } else if (link >= 0) {
            // only web addresses with a host are opened
            fdtopbar::OpenWebLink(LinkUrl(link, server_.trimmed(), webPort_));
        }
        return LRESULT(0);
    });
}

CDlgLogin::~CDlgLogin() {
    Unregister();
    // the loader's indexes of a large fleet take a while to free: not on the GUI thread
    seq_.reset();
    loader_->SetNotify(0, 0);
    foundation::EndElsewhere(std::move(loader_));
}

void CDlgLogin::Prefill(const QString& server, const QString& user, const QString& password, bool autoLogin) {
    server_ = server;
    user_ = user;
    password_ = password;
    prefilled_ = true;
    prefillAuto_ = autoLogin;
    // the command line's server and port hold for this run only: they are not saved
    // as the operator's settings
    commandLineServer_ = !server.isEmpty();
}

void CDlgLogin::SetCommandLinePort(int port) {
    if (port > 0 && port <= 65535) prefillPort_ = port;
}

int CDlgLogin::DirPort() const { return prefillPort_ > 0 ? prefillPort_ : COMMONINI_ReadIniInt(kIniDirPort); }

void CDlgLogin::Unregister() {
    // only when this dialog is the one registered
    if (m_hWnd) PLATLINK_RegLoginMsg(nullptr, nullptr);
}

void CDlgLogin::FillCombo(UINT id, const QStringList& items) {
    CComboBox* c = Combo(this, id);
    if (!c) return;
    c->ResetContent();
    for (const QString& s : items) c->AddString(s);
}

BOOL CDlgLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    PlainLabels(*this);
    SetupControls();
    port_ = DirPort();
    SetDlgItemText(1014, QString::number(port_));
    SetWindowText(AppText(10115));
    SetDlgItemText(1018, AppText(10101));
    SetDlgItemText(1019, AppText(10102));
    SetDlgItemText(1020, AppText(10107));
    SetDlgItemText(1220, AppText(61026));
    SetDlgItemText(1410, AppText(10139));
    SetDlgItemText(1411, AppText(10140));
    if (auto* u = Combo(this, 1384)) u->LimitText(kMaxUserChars);
    if (auto* p = static_cast<CEdit*>(GetDlgItem(1013))) p->SetLimitText(kMaxPasswordChars);

    store_.Load();
    canRemember_ = CLoginStore::CanRemember();
    store_.MigrateClearPasswords(port_);
    for (auto [combo, section] : {std::pair{&servers_, "Nuvix-Ostrel-IP"}, std::pair{&users_, "Nuvix-Ostrel-User"}}) {
        combo->SetSectionName(section);
        combo->SetEntryFormat("#%d");
        combo->SetAutoSave(1);
        combo->SetAutoRefresh(1);
        combo->SetMaxCount(30);
        combo->LoadList();
        combo->RefreshList();
    }
    FillCombo(1440, store_.logins.Items());
    if (!canRemember_) {
        // no desktop secret store: passwords are not remembered, and the box's tip says why
        remember_box_.SetCheckState(0);
        auto_box_.SetCheckState(0);
        if (CWnd* b = GetDlgItem(1410)) {
            b->EnableWindow(FALSE);
            if (b->widget()) b->widget()->setToolTip(AppText(10150));
        }
        if (CWnd* b = GetDlgItem(1411)) b->EnableWindow(FALSE);
    }
    if (prefilled_) {
        ShowFields();
    } else {
        if (auto* c = Combo(this, 1096); c && c->GetCount() > 0) c->SetCurSel(0);
        if (auto* c = Combo(this, 1384); c && c->GetCount() > 0) c->SetCurSel(0);
    }
    ReadFields();
    if (user_.isEmpty()) GotoDlgCtrl(GetDlgItem(1384));
    else if (password_.isEmpty()) GotoDlgCtrl(GetDlgItem(1013));
    else if (server_.isEmpty()) GotoDlgCtrl(GetDlgItem(1096));
    else GotoDlgCtrl(GetDlgItem(1));
    if (widget()) {
        // the operator's own picture (stored by the logo setup) when there is one, else the skin's
        const QImage bg(QString::fromStdString(fdtopbar::LoginPicturePath()));
        widget()->setProperty("fd_bg", bg);
    }
    CenterWindow();
    LayoutForEdition();
    SetTimer(kTimerStart, 0);
    return FALSE;
}

void CDlgLogin::SetupControls() {
    servers_.SubclassDlgItem(1096, this);
    users_.SubclassDlgItem(1384, this);
    remember_box_.SubclassDlgItem(1410, this);
    auto_box_.SubclassDlgItem(1411, this);
    loginBtn_.SubclassDlgItem(1, this);
    exitBtn_.SubclassDlgItem(1003, this);
    settingsBtn_.SubclassDlgItem(1005, this);
    minBtn_.SubclassDlgItem(1092, this);
    closeBtn_.SubclassDlgItem(1004, this);
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    auto images = [&skin](fdui::CCxButton& b, const char* normal, const char* over) {
        b.SetImages((skin + normal).c_str(), (skin + over).c_str());
    };
    images(settingsBtn_, "dlg_login_btn_sz.jpg", "dlg_login_btn_sz_over.jpg");
    images(closeBtn_, "login_btn_close.jpg", "login_btn_close_over.jpg");
    images(minBtn_, "login_btn_min.jpg", "login_btn_min_over.jpg");
    loginBtn_.SetText(AppText(10103));
    exitBtn_.SetText(AppText(10002));
    // the template places, before any edition moves them
    for (UINT id : {1018u, 1384u, 1019u, 1013u, 1020u, 1096u, 1410u, 1411u, 1u, 1003u, 1005u, 1092u, 1004u})
        if (CWnd* w = GetDlgItem(id)) {
            const QRect r = w->GetWindowRect();
            resourcePlaces_[id] = QRect(ScreenToClient(r.topLeft()), r.size());
        }
}

void CDlgLogin::LayoutForEdition() {
    skin_ = ComputeLoginSkin(LoginEditions::Current(), resourcePlaces_);
    if (skin_.window.isValid()) {
        const int w = skin_.window.width(), h = skin_.window.height();
        if (skin_.centred) {
            const QRect work = GetWorkArea();
            MoveWindow(work.left() + (work.width() - w) / 2, work.top() + (work.height() - h) / 2, w, h);
        } else {
            MoveWindow(0, 0, w, h);
        }
    }
    for (UINT id : skin_.hidden)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    for (const auto& [id, r] : skin_.place)
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(r);
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    auto path = [&skin](const QString& name) { return name.isEmpty() ? std::string() : skin + name.toStdString(); };
    auto set = [&path](fdui::CCxButton& b, const LoginButtonImages& i) {
        if (i.normal.isEmpty()) return;
        const std::string n = path(i.normal), o = path(i.over), d = path(i.disabled), p = path(i.pressed);
        // the pressed picture is the hover one unless the edition has its own
        b.SetImages(n.c_str(), p.empty() ? o.c_str() : p.c_str(), o.empty() ? nullptr : o.c_str(),
                    d.empty() ? nullptr : d.c_str());
    };
    set(loginBtn_, skin_.loginExit);
    set(exitBtn_, skin_.loginExit);
    set(settingsBtn_, skin_.settings);
    for (const auto& [id, r] : skin_.place)  // pictures take their own size: the places hold
        if (id == 1 || id == 1003)
            if (CWnd* w = GetDlgItem(id)) w->MoveWindow(r);
    // the skin's text colour for the labels, the check boxes and the button captions, so
    // that they stand out from the style's background (an edition's skin may whiten them)
    const COLORREF text = fdui::CPathManager::Get().GetPopupTextColor();
    for (fdui::CCxButton* b : {static_cast<fdui::CCxButton*>(&loginBtn_), static_cast<fdui::CCxButton*>(&exitBtn_)}) {
        b->SetNormalTextColor(text);
        b->SetHoverTextColor(text);
    }
    remember_box_.SetTextColor(text);
    auto_box_.SetTextColor(text);
    for (UINT id : {1002u, 1018u, 1019u, 1020u, 1220u})
        if (CWnd* w = GetDlgItem(id); w && w->widget()) {
            QPalette pal = w->widget()->palette();
            pal.setColor(QPalette::WindowText, ToQColor(text));
            w->widget()->setPalette(pal);
        }
    if (skin_.whiteCaptions)
        for (fdui::CCxButton* b : {static_cast<fdui::CCxButton*>(&loginBtn_), static_cast<fdui::CCxButton*>(&exitBtn_)}) {
            b->SetNormalTextColor(RGB(255, 255, 255));
            b->SetHoverTextColor(RGB(255, 255, 255));
        }
    if (skin_.whiteChecks) {
        remember_box_.SetTextColor(RGB(255, 255, 255));
        auto_box_.SetTextColor(RGB(255, 255, 255));
    }
    if (skin_.boldTahoma) {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(16);
        f.setBold(true);
        for (UINT id : {1018u, 1384u, 1019u, 1013u, 1020u, 1096u, 1410u, 1411u, 1u, 1003u})
            if (CWnd* w = GetDlgItem(id); w && w->widget()) w->widget()->setFont(f);
    }
    if (skin_.whiteLabels)
        for (UINT id : {1002u, 1018u, 1019u, 1020u, 1220u})
            if (CWnd* w = GetDlgItem(id); w && w->widget()) {
                QPalette pal = w->widget()->palette();
                pal.setColor(QPalette::WindowText, Qt::white);
                w->widget()->setPalette(pal);
            }
    // the editions' skins keep their own places; the standard window fits its texts
    if (!skin_.window.isValid()) FitTexts();
    Invalidate();
}

void CDlgLogin::FitTexts() {
    auto shown = [this](UINT id) -> CWnd* {
        CWnd* w = GetDlgItem(id);
        return w && w->widget() && !w->widget()->isHidden() ? w : nullptr;
    };
    auto place = [this](CWnd* w) {
        const QRect r = w->GetWindowRect();
        return QRect(ScreenToClient(r.topLeft()), r.size());
    };
    const int right = GetClientRect().width() - 6;
    // the labels' column as wide as the widest label; the fields beside them start after it
    // and keep their right edges (a field keeps at least 100 pixels)
    constexpr UINT kLabels[] = {1018, 1019, 1020, 1220};
    constexpr UINT kFields[] = {1384, 1013, 1096, 1014, 1440};
    int column = 0, labelLeft = right;
    for (UINT id : kLabels)
        if (CWnd* l = shown(id)) {
            column = std::max({column, place(l).width(), fdclient::TextNeedWidth(*l)});
            labelLeft = std::min(labelLeft, place(l).left());
        }
    if (column > 0)
        for (UINT id : kLabels)
            if (CWnd* l = shown(id)) {
                const QRect r = place(l);
                if (r.width() >= column) continue;
                l->MoveWindow(r.left(), r.top(), column, r.height());
                // the fields on its row move past it
                for (UINT f : kFields)
                    if (CWnd* field = shown(f)) {
                        const QRect fr = place(field);
                        const bool sameRow = fr.top() < r.bottom() && fr.bottom() > r.top();
                        const int left = r.left() + column + 4;
                        if (!sameRow || fr.left() >= left || fr.right() < r.left()) continue;
                        const int newLeft = std::min(left, fr.right() - 100);
                        field->MoveWindow(newLeft, fr.top(), fr.right() + 1 - newLeft, fr.height());
                    }
            }
    // a check box narrower than its text reaches back to the labels' column, and on to
    // the right, as far as the controls beside it on its row leave room
    for (UINT id : {1410u, 1411u})
        if (CWnd* b = shown(id)) {
            const QRect r = place(b);
            const int need = fdclient::TextNeedWidth(*b);
            if (need <= r.width()) continue;
            int lo = std::min(labelLeft, r.left()), hi = right;
            for (UINT other : {1410u, 1411u, 1u, 1003u})
                if (CWnd* o = other != id ? shown(other) : nullptr) {
                    const QRect q = place(o);
                    if (q.top() >= r.bottom() || q.bottom() <= r.top()) continue;
                    if (q.right() < r.left()) lo = std::max(lo, q.right() + 5);
                    if (q.left() > r.right()) hi = std::min(hi, q.left() - 5);
                }
            const int newLeft = std::max(lo, r.right() + 1 - need);
            const int newRight = std::max(r.right() + 1, std::min(hi, newLeft + need));
            b->MoveWindow(newLeft, r.top(), newRight - newLeft, r.height());
        }
}

QRect CDlgLogin::LinkArea(int index) const {
    if (!skin_.links) return QRect();
    // the web area at (17, 17); the Android one 4 pixels below it (the app-store link is not offered)
    const QRect web(17, 17, 64, 64);
    if (index == 0) return web;
    if (index == 1) return web.translated(0, web.height() + 4);
    return QRect();
}

QString CDlgLogin::LinkUrl(int index, const QString& server, int webPort) {
    if (index == 0) return QStringLiteral("http://%1:%2").arg(server).arg(webPort);
    if (index == 1)
        return QStringLiteral("http://%1:%2/product/mobile/android/VELMOR7.0.0.10_20150801.apk").arg(server).arg(webPort);
    return QString();
}

void CDlgLogin::OnLButtonDown(UINT flags, QPoint p) {
    for (int i = 0; i < 2; ++i)
        if (LinkArea(i).contains(p)) {
            ReadFields();
            if (server_.trimmed().isEmpty()) {
                ShowMsgTipById(10110, QString(), 0, this);
                return;
            }
            pendingLink_ = i;
            QueryWebPort();
            return;
        }
    CDialog::OnLButtonDown(flags, p);
}

void CDlgLogin::OnSetting() {
    ReadFields();
    fdtopbar::CDlgLoginSet dlg(this);
    dlg.SetServer(server_);
    dlg.SetPort(DirPort());  // the command line's port while it holds
    if (dlg.DoModal() != IDOK) return;
    // the operator's own choice replaces the command line's
    prefillPort_ = 0;
    commandLineServer_ = false;
    port_ = COMMONINI_ReadIniInt(kIniDirPort);
    SetDlgItemText(1014, QString::number(port_));
    server_ = dlg.server();
    ShowFields();
}

void CDlgLogin::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    SetWindowRoundRgn(this, 6, 6);
}

void CDlgLogin::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    const QImage bg = widget() ? widget()->property("fd_bg").value<QImage>() : QImage();
    if (!bg.isNull()) dc.drawImage(c, bg);
    else {
        dc.fillRect(c, QColor(236, 240, 245));
        dc.fillRect(QRect(0, 0, c.width(), 40), QColor(48, 96, 160));
    }
    const QFont base = dc.font();
    QFont f = base;
    f.setBold(true);
    dc.setFont(f);
    dc.setPen(Qt::white);
    if (skin_.drawings.empty())
        dc.drawText(QRect(12, 0, c.width() - 24, 40), Qt::AlignVCenter | Qt::AlignLeft, AppText(10115));
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    auto font = [&base](int size, int weight) {
        if (size <= 0) return base;
        QFont t(QStringLiteral("Tahoma"));
        t.setPixelSize(size);
        t.setWeight(QFont::Weight(weight));
        return t;
    };
    for (const LoginDrawing& d : skin_.drawings) {
        dc.setFont(font(d.fontSize, d.weight));
        dc.setPen(d.colour);
        QRect textRect = d.rect;
        if (!d.picture.isEmpty()) {
            const QImage img(QString::fromStdString(skin) + d.picture);
            if (!img.isNull()) {
                const bool fills = img.width() >= d.rect.width() - 4;  // a panel picture covers its area
                const int textH = d.textId ? QFontMetrics(dc.font()).height() : 0;
                const QPoint at = fills ? d.rect.topLeft()
                                        : QPoint(d.rect.center().x() - img.width() / 2,
                                                 d.rect.top() + (d.rect.height() - textH - img.height()) / 2);
                dc.drawImage(fills ? QRect(at, d.rect.size()) : QRect(at, img.size()), img);
                textRect = QRect(d.rect.left(), at.y() + img.height(), d.rect.width(), textH + 4);
            }
        }
        if (d.textId)
            dc.drawText(textRect, (d.picture.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                        AppText(d.textId));
    }
    if (!skin_.links) return;
    dc.setFont(font(20, 600));
    dc.setPen(Qt::white);
    const char* pictures[2] = {"login_web.png", "login_android.png"};
    const int captions[2] = {69700, 69702};
    for (int i = 0; i < 2; ++i) {
        const QRect r = LinkArea(i);
        const QImage img(QString::fromStdString(skin + pictures[i]));
        if (!img.isNull()) dc.drawImage(r.center() - QPoint(img.width() / 2, img.height() / 2 + 8), img);
        // centred under the area, or from the window's edge when wider than that allows
        const QString caption = AppText(captions[i]);
        const int room = 2 * (r.center().x() - 2);
        const QRect under(2, r.bottom() - 16, std::max(room, QFontMetrics(dc.font()).horizontalAdvance(caption)), 22);
        dc.drawText(under, (under.width() > room ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, caption);
    }
}

LRESULT CDlgLogin::OnNcHitTest(QPoint screen) {
    // dragged by any point of its client area, except the link areas
    for (int i = 0; i < 2; ++i)
        if (LinkArea(i).contains(ScreenToClient(screen))) return HTCLIENT;
    LRESULT hit = CDialog::OnNcHitTest(screen);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CDlgLogin::ReadFields() {
    if (auto* c = Combo(this, 1384)) user_ = c->GetWindowText();
    password_ = GetDlgItemText(1013);
    if (auto* c = Combo(this, 1096)) server_ = c->GetWindowText();
    remember_ = IsRememberChecked();
    auto_ = IsAutoChecked();
}

void CDlgLogin::ShowFields() {
    if (auto* c = Combo(this, 1384)) c->SetWindowText(user_);
    SetDlgItemText(1013, password_);
    if (auto* c = Combo(this, 1096)) c->SetWindowText(server_);
    remember_box_.SetCheckState(remember_ && canRemember_ ? 1 : 0);
    auto_box_.SetCheckState(auto_ && canRemember_ ? 1 : 0);
}

void CDlgLogin::OnTimer(UINT_PTR id) {
    if (id == kTimerStart) {
        KillTimer(kTimerStart);
        const bool autoLogin = COMMONINI_ReadIniInt(kIniAutoLogin) != 0 && canRemember_;
        if (autoLogin) auto_box_.SetCheckState(1);
        if (!prefilled_) OnUserSelChange();
        if (autoLogin || prefillAuto_) OnOK();
        return;
    }
    if (id == kTimerHandOver) {
        if (host_ && host_->IsMainReady()) {
            KillTimer(kTimerHandOver);
            EndDialog(IDOK);
        }
        return;
    }
    CDialog::OnTimer(id);
}

void CDlgLogin::OnUserSelChange() {
    ReadFields();
    if (auto* c = Combo(this, 1384); c && c->GetCurSel() >= 0) user_ = c->GetLBText(c->GetCurSel());
    auto found = store_.Find(user_, port_);
    if (found) {
        password_ = found->password;
        if (auto* c = Combo(this, 1096)) {
            int i = c->FindStringExact(-1, found->server);
            if (i >= 0) c->SetCurSel(i);
            server_ = found->server;
        }
        remember_ = true;
    } else {
        remember_ = false;
        password_.clear();
    }
    ShowFields();
}

void CDlgLogin::OnRememberClicked() {
    // seen before the box changes: unchecking remember also unchecks automatic login
    if (IsRememberChecked()) auto_box_.SetCheckState(0);
}

void CDlgLogin::OnAutoClicked() {
    // seen before the box changes: checking automatic login also checks remember
    if (!IsAutoChecked()) remember_box_.SetCheckState(1);
}

void CDlgLogin::EnableInputs(bool enable) {
    for (UINT id : {1384u, 1013u, 1096u, 1005u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
    loginBtn_.SetText(AppText(enable ? 10103 : 10003));
}

void CDlgLogin::OnOK() {
    CWaitCursor wait;
    if (loggingIn_) {
        // the button cancels the running login
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        PLATLINK_LogoutDirSvr();
        if (loaderRunning_) loader_->StopDeviceLoad();
        loaderRunning_ = 0;
        seq_.reset();
        loggingIn_ = false;
        EnableInputs(true);
        if (CWnd* b = GetDlgItem(1)) b->EnableWindow(TRUE);
        return;
    }
    ReadFields();
    // a field longer than the login carries (a name given on the command line, say) is
    // refused naming it, never sent cut to another name
    const struct {
        qsizetype chars;
        int most, label;
        UINT control;
    } lengths[] = {{user_.size(), kMaxUserChars, 10101, 1384}, {password_.size(), kMaxPasswordChars, 10102, 1013}};
    for (const auto& f : lengths) {
        if (f.chars <= f.most) continue;
        QString text = AppText(90050).replace(QStringLiteral("%s"), AppText(f.label));
        for (const qsizetype n : {f.chars, qsizetype(f.most)}) {
            const qsizetype at = text.indexOf(QStringLiteral("%d"));
            if (at >= 0) text.replace(at, 2, QString::number(n));
        }
        ShowMsgTip(text, QString(), 0, this);
        GotoDlgCtrl(GetDlgItem(f.control));
        return;
    }
    if (host_) host_->SetLoginUser(user_);
    user_ = user_.trimmed();
    if (user_.isEmpty()) {
        ShowMsgTipById(10108, QString(), 0, this);
        GotoDlgCtrl(GetDlgItem(1384));
        return;
    }
    server_ = server_.trimmed();
    if (server_.isEmpty()) {
        ShowMsgTipById(10110, QString(), 0, this);
        GotoDlgCtrl(GetDlgItem(1096));
        return;
    }
    // the texts go out in the platform's code page: a character it has no place for is
    // refused here, naming its field, never sent as a stand-in (which the server would
    // only answer as a wrong password)
    std::string host, user, pwd;
    struct Field {
        const QString& text;
        std::string& out;
        int label;
        UINT control;
    } fields[] = {{server_, host, 10107, 1096}, {user_, user, 10101, 1384}, {password_, pwd, 10102, 1013}};
    for (const Field& f : fields) {
        QByteArray utf8 = f.text.toUtf8();
        const bool exact = port::Utf8ToAnsiExact(std::string_view(utf8.constData(), size_t(utf8.size())), f.out);
        std::fill(utf8.begin(), utf8.end(), '\0');
        if (!exact) {
            std::fill(pwd.begin(), pwd.end(), '\0');
            ShowMsgTip(AppText(40090).replace(QStringLiteral("%s"), AppText(f.label)), QString(), 0, this);
            GotoDlgCtrl(GetDlgItem(f.control));
            return;
        }
    }
    // the login carries the server and the user name in bytes of that code page: one
    // that fits its box in characters but not the login (a Chinese character takes two)
    // is refused naming it, never sent cut or to be turned away with no reason
    const struct {
        const std::string& bytes;
        size_t most;
        int label;
        UINT control;
    } carried[] = {{host, kMaxServerBytes, 10107, 1096}, {user, size_t(kMaxUserChars), 10101, 1384}};
    for (const auto& f : carried) {
        if (f.bytes.size() <= f.most) continue;
        std::fill(pwd.begin(), pwd.end(), '\0');
        QString text = AppText(40095).replace(QStringLiteral("%s"), AppText(f.label));
        for (const size_t n : {f.bytes.size(), f.most}) {
            const qsizetype at = text.indexOf(QStringLiteral("%d"));
            if (at >= 0) text.replace(at, 2, QString::number(n));
        }
        ShowMsgTip(text, QString(), 0, this);
        GotoDlgCtrl(GetDlgItem(f.control));
        return;
    }
    PLATLINK_RegLoginMsg(reinterpret_cast<void*>(static_cast<uintptr_t>(HWND(m_hWnd))), &OnLoginStateCallback);
    stepTick_ = startTick_ = port::GetTickCount();
    loggingIn_ = true;
    EnableInputs(false);
    loaderRunning_ = 0;
    const int rc = PLATLINK_LoginDirSvr(host.c_str(), static_cast<uint16_t>(port_), "", user.c_str(), pwd.c_str(), 1);
    std::fill(pwd.begin(), pwd.end(), '\0');  // the password is not kept past its sending
    // kept for the next start, written off this thread
    if (COMMONINI_QueueIniStrs({{kIniServerIP, server_.toStdWString()}}) != 1)
        AppLog(1, QStringLiteral("the login's server could not be saved in the settings"));
    COMMONAPP_SetLoginInfo(server_.toStdWString().c_str(), static_cast<uint16_t>(port_), L"",
                           user_.toStdWString().c_str(), password_.toStdWString().c_str());
    if (rc != 0) {
        // the platform client refused to start (a text too long, no socket): no
        // answer will come, so the login ends here
        AbortLogin(10120);
        ShowFields();
        return;
    }
    ProbeLoginPort();
}

QString CDlgLogin::ServerAndPort() const { return server_ + QLatin1Char(':') + QString::number(port_); }

void CDlgLogin::ProbeLoginPort() {
    const uint32_t attempt = ++attempt_;
    const std::string host = port::WideToAnsi(server_.toStdWString());
    const uint16_t port = static_cast<uint16_t>(port_);
    const HWND self = m_hWnd;
    std::thread([host, port, self, attempt] {
        // a dialog that is gone refuses the post: the finding is dropped
        if (LoginPortRefuses(host, port, 2000)) port::PostMessage(self, kMsgLoginProbe, WPARAM(attempt), 0);
    }).detach();
}

void CDlgLogin::AbortLogin(int textId, const QString& argument) {
    if (!loggingIn_) return;
    PLATLINK_LogoutDirSvr();
    if (loaderRunning_) loader_->StopDeviceLoad();
    loaderRunning_ = 0;
    seq_.reset();
    loggingIn_ = false;
    EnableInputs(true);
    if (CWnd* b = GetDlgItem(1)) b->EnableWindow(TRUE);
    if (argument.isEmpty()) ShowMsgTipById(textId, QString(), 0, this);
    else ShowMsgTip(AppText(textId).arg(argument), QString(), 0, this);
}

void CDlgLogin::TimingLog(int code) {
    static const char* const kTexts[] = {nullptr,
                                         "CDlgLogin::OnMsgLogin login time:%1",
                                         "CDlgLogin::OnMsgLogin load failed time:%1",
                                         "CDlgLogin::OnMsgLogin load finished time:%1",
                                         "CDlgLogin::OnMsgLogin load app info suc time:%1",
                                         "CDlgLogin::OnMsgLogin load user info suc time:%1",
                                         "CDlgLogin::OnMsgLogin load down dev time:%1",
                                         "CDlgLogin::OnMsgLogin load down alarm shiled suc time:%1",
                                         "CDlgLogin::OnMsgLogin load my map suc time:%1",
                                         "CDlgLogin::OnMsgLogin load config suc time:%1"};
    const uint32_t now = port::GetTickCount();
    const uint32_t since = now - (code == 3 ? startTick_ : stepTick_);
    if (code >= 1 && code <= 9) AppLog(2, QString::fromLatin1(kTexts[code]).arg(since));
    else AppLog(2, QStringLiteral("no log"));
    stepTick_ = now;
}

LRESULT CDlgLogin::OnLoginMsg(WPARAM code) {
    const int c = static_cast<int>(code);
    if (c == PLATLINK_LOGIN_OK) {
        if (!loggingIn_ || loaderRunning_) return 0;
        TimingLog(1);
        if (CWnd* b = GetDlgItem(1)) b->EnableWindow(FALSE);
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
        if (host_) host_->OnLoginAccepted();
        if (!commandLineServer_) servers_.AddItem(server_);
        users_.AddItem(user_);
        store_.Save(user_, password_, server_, port_, remember_ && canRemember_);
        SaveRecentServer();
        if (host_) host_->SetLoginServer(server_, port_);
        loaderRunning_ = 1;
        const int version = host_ ? host_->GetClientVersion() : 0;
        seq_ = std::make_unique<CLoadSequence>(*loader_, HWND(m_hWnd), version);
        seq_->Begin();
        return 0;
    }
    switch (c) {
    case GPS_LOGIN_DISCNT: break;
    case PLATLINK_LOGIN_REFUSED_1:
        GotoDlgCtrl(GetDlgItem(1384));
        AbortLogin(10118);
        break;
    case PLATLINK_LOGIN_REFUSED_4: AbortLogin(10118); break;
    case PLATLINK_LOGIN_REFUSED_2: AbortLogin(10119); break;
    case PLATLINK_LOGIN_REFUSED_6: AbortLogin(10131); break;
    case PLATLINK_LOGIN_REFUSED_9: AbortLogin(10132); break;
    case PLATLINK_LOGIN_PUSH_11: AbortLogin(10131); break;
    case PLATLINK_LOGIN_NO_HOST: AbortLogin(10157, server_); break;
    // every try of the login went unanswered
    case PLATLINK_LOGIN_FAILED: AbortLogin(10159, ServerAndPort()); break;
    default: AbortLogin(10120); break;
    }
    ShowFields();
    return 0;
}

void CDlgLogin::SaveRecentServer() {
    // a server the command line named is used, not remembered
    if (auto* c = commandLineServer_ ? nullptr : Combo(this, 1096)) {
        for (int i = 0; i < c->GetCount(); ++i)
            if (c->GetLBText(i).startsWith(server_, Qt::CaseInsensitive)) {
                c->DeleteString(i);
                break;
            }
        c->InsertString(0, server_);
        c->SetCurSel(0);
    }
    // in one write of the settings file, by the settings' writer thread (each write is
    // flushed to the disk, which the login does not wait for)
    std::vector<std::pair<int, std::wstring>> items{{kIniUser, user_.toStdWString()}};
    if (!commandLineServer_) items.emplace_back(kIniDirSvr, server_.toStdWString());
    items.emplace_back(kIniAutoLogin, auto_ && canRemember_ ? L"1" : L"0");
    if (COMMONINI_QueueIniStrs(items) != int(items.size()))
        AppLog(1, QStringLiteral("the login's user and server could not be saved in the settings"));
    const std::string base = port::WideToUtf8(COMMONCONFIG_GetAppDataPath());
    userFolder_ = UserFolderPath(base, user_, server_);
    if (!userFolder_.empty()) port::MakeDirs(userFolder_);
    if (host_) host_->SetUserFolder(userFolder_);
}

LRESULT CDlgLogin::OnLoadMsg(WPARAM code, LPARAM value) {
    if (!loggingIn_ || !seq_) return 0;
    const int c = static_cast<int>(code);
    static const std::pair<int, int> kLogs[] = {{3, 4}, {12, 5}, {4, 6}, {5, 7}, {7, 8}, {14, 9}};
    for (auto [step, log] : kLogs)
        if (step == c) TimingLog(log);
    if (c == kLoadAppInfo && value > 0 && host_ && host_->GetClientVersion() < value) host_->SetUpgradePending();
    switch (seq_->OnStep(c, value)) {
    case CLoadSequence::State::Done:
        TimingLog(3);
        if (host_) {
            host_->SetAccountKind(loader_->AccountKind());
            host_->OnLoginResult(1);
        }
        SetTimer(kTimerHandOver, 100);
        break;
    case CLoadSequence::State::Failed:
        if (CWnd* b = GetDlgItem(1)) b->EnableWindow(TRUE);
        AbortLogin(10124);
        TimingLog(2);
        break;
    default:
        break;
    }
    return 0;
}

void CDlgLogin::OnExit() {
    if (loggingIn_) {
        if (loaderRunning_) loader_->StopDeviceLoad();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        PLATLINK_LogoutDirSvr();
        loggingIn_ = false;
        loaderRunning_ = 0;
        seq_.reset();
    }
    EndDialog(IDCANCEL);
}

void CDlgLogin::OnCancel() { OnExit(); }

void CDlgLogin::OnDestroy() {
    KillTimer(kTimerHandOver);
    Unregister();
    CDialog::OnDestroy();
}

void CDlgLogin::QueryWebPort() {
    ReadFields();
    const std::string host = server_.trimmed().toStdString();
    const uint16_t port = static_cast<uint16_t>(DirPort());
    const HWND self = m_hWnd;
    std::thread([host, port, self] {
        const int p = FetchWebPort(host, port);
        // a dialog that is gone refuses the post: the answer is dropped
        port::PostMessage(self, kMsgWebPort, WPARAM(intptr_t(p)), 0);
    }).detach();
}

}  // namespace fdapp
