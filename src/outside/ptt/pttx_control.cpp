// The push-to-talk control: a status strip in its parent, the radio's serial port and
// a connection to the push-to-talk server, worked on one thread of its own so that no
// call of the host waits for the network.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "outside/ptt/ptt_proto.h"
#include "outside/ptt/ptt_serial.h"
#include "outside/ptt/pttx_api.h"

#define PTTX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// PTTX_CreateControl refuses to make a control until DllRegisterServer has set this.
std::atomic<bool> g_registered{false};
// Guards g_devices, which the host writes and the workers of the controls read.
std::mutex g_devLock;
std::map<int, std::string> g_devices;

// One exchange with the talk server (a login: connection, greeting, answer; a group
// command: the command and its answer) ends within this time, however the server
// sends.
constexpr int kNetTimeoutMs = 5000;
using Clock = std::chrono::steady_clock;

// Writes through a volatile pointer so that the compiler keeps the zeroing even though the string
// is cleared right after.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

std::string Utf8(const char16_t* s) {
    if (!s) return {};
    return QString::fromUtf16(s).toStdString();
}

// Splits its work between two threads: the host's calls only queue tasks, and one worker runs them
// in order, owning the serial port and the socket. Results come back through Event, not through
// return values.
class Control {
public:
    Control(QWidget* parent, int x, int y, int cx, int cy) {
        strip_ = new QWidget(parent);
        strip_->setObjectName(QStringLiteral("pttx"));
        auto* row = new QHBoxLayout(strip_);
        status_ = new QLabel(strip_);
        status_->setObjectName(QStringLiteral("pttx_status"));
        row->addWidget(status_);
        strip_->setGeometry(x, y, cx, cy);
        strip_->show();
        // Polled next to the socket in Wait, so the destructor can interrupt a network wait. If it
        // cannot be made, Wait polls the socket alone.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        worker_ = std::thread([this] { Run(); });
    }
    // Stops the worker before anything it uses is released. stop_ ends the task loop; stopping_
    // and wake_ end a wait inside a running task. The descriptors and the password are touched
    // only after the join, when no other thread can use them.
    ~Control() {
        {
            std::lock_guard g(lock_);
            stop_ = true;
        }
        cv_.notify_all();
        // a network wait of the worker ends at once: its socket is closed by the
        // worker as it stops, before the join returns
        stopping_ = true;
        if (wake_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        }
        worker_.join();
        CloseNet();
        if (wake_ >= 0) ::close(wake_);
        if (serial_ >= 0) ::close(serial_);
        Wipe(password_);
        delete strip_.data();  // gone already when its parent went first
    }

    // Takes the lock that Event holds while it calls the sink, so once this returns the previous
    // sink is no longer running. For the same reason a sink must not call Advise itself.
    void Advise(PTTX_EventFn fn, void* user) {
        std::lock_guard g(sinkLock_);
        sink_ = fn, sinkUser_ = user;
    }

    // Returns 0 when the call was accepted and 1 for an unknown id; 0 does not mean that the work
    // succeeded. Tasks run in the order of the calls, so 13 must come before 15, and 14 before 16.
    int Invoke(int dispid, int kind, const PTTX_VARIANT* a, int n) {
        // A missing argument or one of the wrong type reads as 0 or as empty text. A serial setup
        // without a baud rate thus passes here and fails later as event 6.
        auto Int = [&](int i) { return i < n && a[i].type == PTTX_INT ? a[i].i : 0; };
        auto Text = [&](int i) { return i < n && a[i].type == PTTX_TEXT ? Utf8(a[i].s) : std::string(); };
        if (kind == PTTX_PROPERTYPUT) {
            if (dispid == 11) keepAlive_ = Int(0);
            else if (dispid == 12) {
                // the client's language type: 0 its first language, English; else Chinese
                english_ = Int(0) == 0;
                // the strip says where the control stands until the first event
                if (status_ && status_->text().isEmpty())
                    status_->setText(QString::fromUtf8(english_ ? "Not logged in" : "未登录"));
            }
            else return 1;
            return 0;
        }
        switch (dispid) {
            case 13: {
                const int number = Int(0), baud = Int(1);
                Post([this, number, baud] { serialPort_ = number, baud_ = baud; });
                return 0;
            }
            case 14: {
                // A std::function must be copyable, and its copies share this one Account, so
                // wiping the password in the task clears it for all of them.
                auto s = std::make_shared<Account>(Account{Text(0), Int(1), Text(2), Text(3), Text(4), Text(5)});
                Post([this, s] {
                    // The old password is overwritten before the new one is assigned, since
                    // assignment alone could leave its bytes in memory.
                    Wipe(password_);
                    server_ = s->server, port_ = s->port, device_ = s->device, password_ = s->password;
                    alias_ = s->alias, group_ = s->group;
                    Wipe(s->password);
                });
                return 0;
            }
            case 15: Post([this] { OpenSerialPort(); }); return 0;
            case 16: Post([this] { Login(); }); return 0;
            case 18: {
                const std::string name = Text(0), device = Text(1);
                Post([this, name, device] { Group({"JOIN", name, device}, 3); });
                return 0;
            }
            case 19: {
                const std::string device = Text(0);
                Post([this, device] { Group({"LEAVE", device}, 4); });
                return 0;
            }
            default: return 1;
        }
    }

private:
    struct Account {
        std::string server;
        int port;
        std::string device, password, alias, group;
    };

    void Post(std::function<void()> task) {
        {
            std::lock_guard g(lock_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_all();
    }
    void Run() {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock g(lock_);
                cv_.wait(g, [this] { return stop_ || !tasks_.empty(); });
                // Checked before the queue, so tasks still waiting when the control is destroyed
                // are dropped.
                if (stop_) {
                    CloseNet();
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without lock_, so the host can keep posting while a task waits for the network.
            task();
        }
    }

    // Runs on the worker thread, and so does the sink it calls. The sink must not destroy the
    // control, because the destructor joins this very thread.
    void Event(int event, int value, const char* english, const char* chinese) {
        if (stopping_) return;  // the control is going: nobody waits for the outcome
        {
            std::lock_guard g(sinkLock_);
            if (sink_) sink_(sinkUser_, event, value);
        }
        const QString text = QString::fromUtf8(english_ ? english : chinese);
        QLabel* label = status_;
        // Widgets may be changed only on the GUI thread, so the text is queued to the label's
        // thread.
        QMetaObject::invokeMethod(label, [label, text] { label->setText(text); }, Qt::QueuedConnection);
    }

    void OpenSerialPort() {
        if (serial_ >= 0) ::close(serial_);
        std::string path;
        {
            std::lock_guard g(g_devLock);
            const auto it = g_devices.find(serialPort_);
            // A path set through PTTX_SetSerialDevice wins; otherwise number 3 leads to
            // /dev/ttyS2. A number of 0 or below gives an empty path, which OpenSerial refuses
            // with EINVAL.
            path = it != g_devices.end() ? it->second
                                         : (serialPort_ > 0 ? "/dev/ttyS" + std::to_string(serialPort_ - 1) : "");
        }
        serial_ = ptt::OpenSerial(path, baud_);
        if (serial_ >= 0) Event(5, 0, "Radio port ready", "电台串口已打开");
        else Event(6, errno, "Radio port could not be opened", "电台串口无法打开");
    }

    void CloseNet() {
        if (sock_ >= 0) ::close(sock_);
        sock_ = -1;
        // Leftover bytes belong to the old connection and would otherwise be read as the greeting
        // of the next one.
        inbox_.clear();
    }

    // Waits until `fd` is ready for `events`: false at the deadline, when the control
    // is going away or on an error.
    bool Wait(int fd, short events, Clock::time_point deadline) {
        while (!stopping_) {
            // Recomputed on each pass, so an interrupted poll does not extend the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
            const int r = ::poll(p, wake_ >= 0 ? 2 : 1, int(std::min<long long>(left, kNetTimeoutMs)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            // The wake descriptor is never read, so once written it stays ready and ends every
            // later wait as well.
            if (r > 0 && p[1].revents) return false;
            if (r > 0 && p[0].revents) return true;
        }
        return false;
    }

    // Tries the server's addresses in turn until one connects. They share the one deadline, so a
    // slow first address leaves less time for the next.
    bool Connect(Clock::time_point deadline) {
        CloseNet();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        const std::string port = std::to_string(port_);
        if (server_.empty() || port_ <= 0 || port_ > 65535 || ::getaddrinfo(server_.c_str(), port.c_str(), &hints, &res) != 0)
            return false;
        for (addrinfo* ai = res; ai && sock_ < 0; ai = ai->ai_next) {
            const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
            if (s < 0) continue;
            int r = ::connect(s, ai->ai_addr, ai->ai_addrlen);
            // A non-blocking connect finishes later: the socket turns writable on success and on
            // failure alike, and only SO_ERROR tells which.
            if (r != 0 && errno == EINPROGRESS) {
                int err = 0;
                socklen_t len = sizeof err;
                r = (Wait(s, POLLOUT, deadline) && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                        ? 0
                        : -1;
            }
            if (r == 0) sock_ = s;
            else ::close(s);
        }
        ::freeaddrinfo(res);
        return sock_ >= 0;
    }

    bool SendLine(const std::vector<std::string>& fields, Clock::time_point deadline) {
        const std::string line = ptt::FormatLine(fields);
        if (line.empty() || sock_ < 0) return false;
        size_t done = 0;
        while (done < line.size()) {
            // send may take only part of the line, so `done` marks where to go on. MSG_NOSIGNAL
            // turns a closed connection into an error instead of a SIGPIPE that would end the
            // process.
            const ssize_t n = ::send(sock_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(sock_, POLLOUT, deadline)) continue;
            return false;
        }
        return true;
    }

    // Returns one line and keeps what follows it: "OK 12\nOK" gives the fields "OK" and "12" and
    // leaves "OK" in inbox_. A line that does not parse gives nullopt, just like a timeout or a
    // closed connection.
    std::optional<std::vector<std::string>> ReadLine(Clock::time_point deadline) {
        while (true) {
            const size_t nl = inbox_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = inbox_.substr(0, nl + 1);
                inbox_.erase(0, nl + 1);
                return ptt::ParseLine(line);
            }
            // More than kMaxLine bytes without a newline cannot become a valid line, so reading
            // stops instead of letting the buffer grow.
            if (inbox_.size() > ptt::kMaxLine || sock_ < 0) return std::nullopt;
            if (!Wait(sock_, POLLIN, deadline)) return std::nullopt;
            char buf[512];
            const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            inbox_.append(buf, size_t(n));
        }
    }

    void Login() {
        // Cleared first, so a failed new login leaves the control logged out even if it was logged
        // in before.
        loggedIn_ = false;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kNetTimeoutMs);
        if (!Connect(deadline)) {
            Event(2, 0, "The talk server cannot be reached", "无法连接对讲服务器");
            return;
        }
        const auto hello = ReadLine(deadline);
        // The greeting must be exactly "PTT/1 HELLO nonce"; the nonce then goes into the proof in
        // place of the password.
        if (!hello || hello->size() != 3 || (*hello)[0] != "PTT/1" || (*hello)[1] != "HELLO") {
            CloseNet();
            Event(2, 0, "The talk server did not answer", "对讲服务器无应答");
            return;
        }
        std::string proof = ptt::LoginProof(password_, (*hello)[2], device_);
        const bool sent = SendLine({"LOGIN", device_, alias_, group_, proof}, deadline);
        Wipe(proof);
        const auto answer = sent ? ReadLine(deadline) : std::nullopt;
        if (!answer || answer->empty() || (*answer)[0] != "OK") {
            CloseNet();
            Event(2, 0, "The talk server refused the login", "对讲服务器拒绝登录");
            return;
        }
        loggedIn_ = true;
        Event(1, 0, "Logged in to the talk server", "已登录对讲服务器");
    }

    // Sends one command on the connection that Login left open and waits for its answer. doneEvent
    // is 3 for a join and 4 for a leave, and picks the event reported on success.
    void Group(const std::vector<std::string>& fields, int doneEvent) {
        if (!loggedIn_) {
            Event(7, 0, "Not logged in to the talk server", "未登录对讲服务器");
            return;
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kNetTimeoutMs);
        const auto answer = SendLine(fields, deadline) ? ReadLine(deadline) : std::nullopt;
        // The connection is dropped because an answer that came late would be taken for the answer
        // to the next command. The host has to log in again.
        if (!answer) {
            loggedIn_ = false;
            CloseNet();
            Event(8, 0, "The talk server went away", "对讲服务器已断开");
            return;
        }
        // A refusal leaves the connection and the login in place, unlike a missing answer.
        if (answer->empty() || (*answer)[0] != "OK") {
            Event(7, 0, "The talk server refused the group command", "对讲服务器拒绝组命令");
            return;
        }
        // "OK 12" gives 12; a plain "OK" or a value that is not a number gives 0.
        const int value = answer->size() > 1 ? std::atoi((*answer)[1].c_str()) : 0;
        if (doneEvent == 3) Event(3, value, "In the temporary group", "已加入临时组");
        else Event(4, value, "Left the temporary group", "已退出临时组");
    }

    // A QPointer turns null when the parent deletes the strip first, so the destructor does not
    // delete it twice.
    QPointer<QWidget> strip_;
    QLabel* status_ = nullptr;
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    // Guarded by lock_ for the condition variable; stopping_ is its atomic partner, read by Wait
    // and Event without the lock.
    bool stop_ = false;
    std::atomic<bool> stopping_{false};
    int wake_ = -1;  // written when the control goes: a network wait ends
    std::mutex sinkLock_;
    PTTX_EventFn sink_ = nullptr;
    void* sinkUser_ = nullptr;
    // the worker's own state
    std::atomic<int> keepAlive_{0};
    std::atomic<bool> english_{true};
    // From here on the fields are used by the worker's tasks, and by the destructor only after the
    // join, so they need no lock. A descriptor of -1 means none is open.
    int serialPort_ = 0, baud_ = 0, serial_ = -1;
    std::string server_, device_, password_, alias_, group_;
    int port_ = 0;
    int sock_ = -1;
    std::string inbox_;
    bool loggedIn_ = false;
};

}  // namespace

PTTX_EXPORT int32_t DllRegisterServer() {
    g_registered = true;
    return 0;
}
PTTX_EXPORT int32_t DllUnregisterServer() {
    g_registered = false;
    return 0;
}
// Gives null unless the library is registered and the class identifier matches. The caller owns
// the control and ends it with PTTX_DestroyControl; deleting the parent widget removes only the
// strip.
PTTX_EXPORT void* PTTX_CreateControl(const char* clsid, void* parent, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    if (!g_registered || !clsid || std::strcmp(clsid, PTTX_CLSID) != 0 || !parent) return nullptr;
    return new Control(static_cast<QWidget*>(parent), x, y, cx, cy);
}
PTTX_EXPORT int32_t PTTX_Invoke(void* control, int32_t dispid, int32_t kind, const PTTX_VARIANT* args, int32_t count) {
    return control ? static_cast<Control*>(control)->Invoke(dispid, kind, args, count) : 1;
}
PTTX_EXPORT int32_t PTTX_Advise(void* control, PTTX_EventFn sink, void* user) {
    if (!control) return 1;
    static_cast<Control*>(control)->Advise(sink, user);
    return 0;
}
PTTX_EXPORT void PTTX_DestroyControl(void* control) { delete static_cast<Control*>(control); }
PTTX_EXPORT void PTTX_SetSerialDevice(int32_t number, const char* path) {
    std::lock_guard g(g_devLock);
    // A null or empty path removes the entry and brings back the default device. The change takes
    // effect the next time the port is opened.
    if (path && *path) g_devices[number] = path;
    else g_devices.erase(number);
}
