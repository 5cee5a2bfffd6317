/*
 * Keeps named expiry times in a map while one worker thread removes those that are due and calls
 * the expiry callback for each. Add and Restart write an entry as text, expiry and total joined by
 * a dash, and RunPass reads it back to decide. The same pass compares the last noted input with
 * two idle intervals. m_lock guards the entries and the expiry callback, m_stopLock guards the
 * stop flag, and the last input and idle callbacks cross threads as atomics.
 */
#include "timer_manager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <chrono>
#include <cwchar>
#include <vector>

#include "fleetbase/common_settings.h"

namespace {

bool SplitValue(const std::wstring& value, int64_t& expiry, int64_t& total) {
    // The search starts at 1 so that the minus sign of a negative expiry is not taken for the
    // separator: "-5-30" splits into -5 and 30.
    const size_t dash = value.find(L'-', 1);
    if (dash == std::wstring::npos) return false;
    try {
        expiry = std::stoll(value.substr(0, dash));
        total = std::stoll(value.substr(dash + 1));
    } catch (...) {
        // stoll throws on text that is no number or is out of range; the caller then gets false.
        return false;
    }
    return true;
}

std::wstring MakeValue(int64_t expiry, int64_t total) {
    return std::to_wstring(expiry) + L"-" + std::to_wstring(total);
}

class InputFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel: CTimerManager::Instance().NoteInput(); break;
        default: break;
        }
        // The base filter returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

CTimerManager& CTimerManager::Instance() {
    static CTimerManager instance;
    return instance;
}

CTimerManager::CTimerManager() : m_lastInput(Now()) {}

CTimerManager::~CTimerManager() { Stop(); }

int64_t CTimerManager::Now() const {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so running entries keep their
    // length.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + m_offset.load();
}

int CTimerManager::Add(const std::wstring& key, int64_t milliseconds) {
    const int64_t now = Now();
    const int64_t expiry = now + milliseconds;
    std::lock_guard g(m_lock);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        m_entries.emplace(key, MakeValue(expiry, milliseconds));
        return 1;
    }
    int64_t oldExpiry = 0, total = 0;
    SplitValue(it->second, oldExpiry, total);
    // The total grows by as much as the expiry moves. Add of 30000 at 1000 gives "31000-30000";
    // the same call at 11000 gives "41000-40000".
    it->second = MakeValue(expiry, total + (expiry - oldExpiry));
    return 0;
}

int CTimerManager::Restart(const std::wstring& key) {
    const int64_t now = Now();
    std::lock_guard g(m_lock);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return 0;
    int64_t oldExpiry = 0, total = 0;
    SplitValue(it->second, oldExpiry, total);
    // The total shrinks to the time that really ran: "31000-30000" restarted at 11000 becomes
    // "11000-10000".
    it->second = MakeValue(now, total + (now - oldExpiry));
    return 1;
}

bool CTimerManager::Exists(const std::wstring& key) {
    std::lock_guard g(m_lock);
    return m_entries.count(key) != 0;
}

std::wstring CTimerManager::Value(const std::wstring& key) {
    std::lock_guard g(m_lock);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? std::wstring() : it->second;
}

void CTimerManager::SetExpiryCallback(ExpiryCallback cb, void* user) {
    std::lock_guard g(m_lock);
    m_expiry = cb;
    m_expiryUser = user;
}

void CTimerManager::SetCallback2(PeriodicCallback cb, void* user) {
    // The user pointer is stored before the callback, and RunPass loads them in the opposite
    // order, so a pass that sees a newly set callback also sees its user.
    m_userA = user;
    m_cbA = cb;
}

void CTimerManager::SetCallback3(PeriodicCallback cb, void* user) {
    m_userB = user;
    m_cbB = cb;
}

void CTimerManager::NoteInput() { m_lastInput = Now(); }

void CTimerManager::InstallInputFilter() {
    static InputFilter* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || filter) return;
    filter = new InputFilter(app);
    app->installEventFilter(filter);
}

void CTimerManager::RunPass() {
    const int64_t now = Now();
    {
        std::lock_guard g(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            int64_t expiry = 0, total = 0;
            if (!SplitValue(it->second, expiry, total)) {
                it = m_entries.erase(it);
                continue;
            }
            if (now >= expiry) {
                // Runs with m_lock held, so the callback must not call Add, Restart, Exists or
                // Value, which take the same lock. The total is a local copy and the key dies with
                // the erase below.
                if (m_expiry) m_expiry(m_expiryUser, it->first, &total);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Idle callbacks: measured from the operator's last input; each repeats after
    // another full interval of continued idleness.
    const int64_t input = m_lastInput.load();
    const int64_t a = int64_t(COMMONINI_ReadIniInt(32)) * 1000;
    // With a setting of 60 and the last input at 0, this fires at 60000 and 120000; input at 70000
    // moves the second to 130000. Input noted after now was read gives a negative difference and
    // cannot fire.
    if (a > 0 && now - std::max(input, m_lastA) >= a) {
        m_lastA = now;
        if (PeriodicCallback cb = m_cbA.load()) cb(m_userA.load());
    }
    const int64_t b = int64_t(COMMONINI_ReadIniInt(81)) * 1000;
    if (b > 0 && now - std::max(input, m_lastB) >= b) {
        m_lastB = now;
        if (PeriodicCallback cb = m_cbB.load()) cb(m_userB.load());
    }
}

void CTimerManager::Start() {
    if (m_thread.joinable()) return;
    // The idle callbacks count from the operator's last key or mouse input.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        InstallInputFilter();
    {
        std::lock_guard g(m_stopLock);
        // Reset before the thread exists; a flag left from an earlier Stop would end the new loop
        // at once.
        m_stop = false;
    }
    m_thread = std::thread([this] { Loop(); });
}

void CTimerManager::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard g(m_stopLock);
        m_stop = true;
    }
    m_stopCv.notify_all();
    // Waits for a running pass to finish. The callbacks run on this thread, so they must not call
    // Stop.
    m_thread.join();
}

void CTimerManager::Loop() {
    for (;;) {
        {
            std::lock_guard g(m_stopLock);
            if (m_stop) return;
        }
        // Runs without m_stopLock, so Stop can set the flag during a long pass.
        RunPass();
        std::unique_lock g(m_stopLock);
        if (m_stopCv.wait_for(g, std::chrono::milliseconds(m_passMs.load()), [this] { return m_stop; })) return;
    }
}
