#pragma once
// Worker thread with a manual-reset stop event: Start runs the callback once on a
// new thread; the callback waits on the stop event between its rounds.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platlink {

class CThreadBase {
public:
    CThreadBase() = default;
    ~CThreadBase() { Stop(); }
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // 0 when started; 0 and nothing happens when a thread is present already.
    int Start(std::function<void()> body) {
        if (thread_.joinable()) return 0;
        {
            std::lock_guard g(mu_);
            stop_ = false;
        }
        thread_ = std::thread(std::move(body));
        return 0;
    }
    // Sets the stop event and waits for the thread without limit.
    void Stop() {
        SetStop();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
    }
    bool IsRunning() const { return thread_.joinable(); }
    void SetStop() {
        std::lock_guard g(mu_);
        stop_ = true;
        cv_.notify_all();
    }
    bool IsStopSet() const {
        std::lock_guard g(mu_);
        return stop_;
    }
    // Waits up to `ms` for the stop event; true when it is set.
    bool WaitStop(uint32_t ms) const {
        std::unique_lock g(mu_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
    }

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platlink
