#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

CWinApp* g_app = nullptr;
std::atomic<int> g_pending{0};

// One posted message on its way to the GUI thread. Destroying it frees a record that
// nobody adopted, delivered or not.
class PostedMessage : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l, port::OwnedRecord rec)
        : QEvent(EventType()), hwnd(h), message(m), wParam(w), lParam(l), record(std::move(rec)) {
        ++g_pending;
    }
    ~PostedMessage() override { --g_pending; }
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    port::OwnedRecord record;
};

thread_local PostedMessage* t_delivering = nullptr;

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != PostedMessage::EventType()) return QObject::event(e);
        auto* msg = static_cast<PostedMessage*>(e);
        CWnd* wnd = CWnd::FromHandle(msg->hwnd);
        if (!wnd || !wnd->widget()) return true;  // the window died after the post
        PostedMessage* outer = std::exchange(t_delivering, msg);
        ResetDefault();
        wnd->WindowProc(msg->message, msg->wParam, msg->lParam);
        TakeDefault();
        t_delivering = outer;
        return true;
    }
};

std::mutex g_dispatchMu;
Dispatcher* g_dispatcher = nullptr;

bool SinkPost(HWND hwnd, UINT message, WPARAM w, LPARAM l, port::OwnedRecord* record) {
    std::lock_guard lock(g_dispatchMu);
    if (!g_dispatcher || !WindowTable().Contains(hwnd)) return false;
    port::OwnedRecord rec;
    if (record) rec = std::move(*record);
    QCoreApplication::postEvent(g_dispatcher, new PostedMessage(hwnd, message, w, l, std::move(rec)));
    return true;
}

LRESULT SinkSend(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    AssertGuiThread("SendMessage");
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? wnd->SendMessage(message, w, l) : 0;
}

bool SinkIsWindow(HWND hwnd) { return WindowTable().Contains(hwnd); }

void* SinkAdopt(LPARAM lParam, const std::type_info& type) {
    PostedMessage* msg = t_delivering;
    if (!msg || !msg->record || reinterpret_cast<LPARAM>(msg->record.get()) != lParam) return nullptr;
    if (!msg->record.type() || *msg->record.type() != type) return nullptr;
    return msg->record.release();
}

const port::MessageSink kSink{SinkPost, SinkSend, SinkIsWindow, SinkAdopt};

// Pre-translation of key messages: the application first, then the target window and
// its ancestors up to the top-level window.
class KeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        // a key the target did not take travels up to its parents as the same event
        if (ke == last_ && ke->timestamp() == lastStamp_ && ke->key() == lastKey_ && lastTarget_ &&
            target->isAncestorOf(lastTarget_))
            return false;
        last_ = ke;
        lastTarget_ = target;
        lastStamp_ = ke->timestamp();
        lastKey_ = ke->key();
        UINT vk = VkFromQtKey(ke->key());
        if (!vk) return false;
        CWnd* wnd = CWnd::FromChildWidget(target);
        MSG msg;
        msg.hwnd = wnd ? wnd->m_hWnd : 0;
        msg.message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        msg.wParam = vk;
        msg.lParam = ke->isAutoRepeat() ? (1 << 30) : 0;
        msg.pt = QCursor::pos();
        if (g_app && g_app->PreTranslateMessage(&msg)) return true;
        for (CWnd* w = wnd; w; w = w->widget() && !w->widget()->isWindow() ? w->GetParent() : nullptr) {
            if (w->PreTranslateMessage(&msg)) return true;
            if (!w->widget()) break;
        }
        return false;
    }

private:
    QKeyEvent* last_ = nullptr;
    QPointer<QWidget> lastTarget_;
    quint64 lastStamp_ = 0;
    int lastKey_ = 0;
};

struct Registered {
    std::mutex mu;
    QHash<QString, UINT> byName;
    QHash<UINT, QString> byNumber;
    UINT next = 0xC000;
};
Registered& RegisteredNames() {
    static Registered r;
    return r;
}

std::function<void(CDialog&)> g_modalHook;
std::function<UINT(const CMenu&, QPoint)> g_menuHook;

void InstallFontSubstitutes() {
    // faces the windows name, mapped to the families this system has
    const QStringList latin{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("DejaVu Sans")};
    for (const char* face : {"Tahoma", "Arial", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
                             "Segoe UI", "Verdana", "System"})
        QFont::insertSubstitutions(QString::fromLatin1(face), latin);
    for (const QString& face : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                QStringLiteral("NSimSun"), QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                QStringLiteral("黑体"), QStringLiteral("SimHei")})
        QFont::insertSubstitutions(face, cjk);
}

}  // namespace

std::function<void(CDialog&)>& ModalHook() { return g_modalHook; }
std::function<UINT(const CMenu&, QPoint)>& MenuHook() { return g_menuHook; }
void SetModalHook(std::function<void(CDialog&)> hook) { g_modalHook = std::move(hook); }
void SetMenuHook(std::function<UINT(const CMenu&, QPoint)> hook) { g_menuHook = std::move(hook); }
int PendingPostedMessages() { return g_pending.load(); }

void InstallDelivery() {
    std::lock_guard lock(g_dispatchMu);
    if (!g_dispatcher) g_dispatcher = new Dispatcher;
}

void UninstallDelivery() {
    Dispatcher* d;
    {
        std::lock_guard lock(g_dispatchMu);
        d = std::exchange(g_dispatcher, nullptr);
    }
    delete d;  // undelivered messages are destroyed with it; their records freed
}

UINT RegisterWindowMessage(const QString& name) {
    if (name.isEmpty()) return 0;
    Registered& r = RegisteredNames();
    std::lock_guard lock(r.mu);
    QString key = name.toCaseFolded();
    auto it = r.byName.find(key);
    if (it != r.byName.end()) return it.value();
    if (r.next > 0xFFFF) return 0;
    UINT number = r.next++;
    r.byName.insert(key, number);
    r.byNumber.insert(number, name);
    return number;
}
UINT RegisterClipboardFormat(const QString& name) { return RegisterWindowMessage(name); }
QString GetClipboardFormatName(UINT format) {
    Registered& r = RegisteredNames();
    std::lock_guard lock(r.mu);
    return r.byNumber.value(format);
}

CWinApp::CWinApp(int& argc, char** argv) {
    if (QCoreApplication::instance()) {
        std::fprintf(stderr, "portui: one application object per process\n");
        std::abort();
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = std::make_unique<QApplication>(argc, argv);
    g_app = this;
    InstallFontSubstitutes();
    InstallDelivery();
    keyFilter_ = std::make_unique<KeyFilter>();
    app_->installEventFilter(keyFilter_.get());
}

CWinApp::~CWinApp() {
    if (app_) app_->removeEventFilter(keyFilter_.get());
    keyFilter_.reset();
    UninstallDelivery();
    g_app = nullptr;
    app_.reset();
}

CWinApp* CWinApp::Get() { return g_app; }
BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }
int CWinApp::Run() { return QApplication::exec(); }
void CWinApp::Quit(int code) { QApplication::exit(code); }

}  // namespace portui

// Found by every copy of port/winmsg.cpp in the process.
extern "C" __attribute__((visibility("default"))) const port::MessageSink* fleetdesk_portui_message_sink() {
    return &portui::kSink;
}
