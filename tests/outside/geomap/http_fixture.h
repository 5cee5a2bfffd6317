#pragma once
// A tiny HTTP service on loopback for the geocoder tests: each connection's
// request is read up to its blank line and handed to the test's handler, whose
// answer is sent back before the connection closes. A handler may hold the
// connection open (to test time-outs) until the service is told to let go.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fdtest {

class LoopbackHttp {
public:
    // What to do with one request: the bytes to answer, or hold the connection.
    struct Answer {
        std::string bytes;
        bool hold = false;
    };
    using Handler = std::function<Answer(const std::string& request)>;

    explicit LoopbackHttp(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackHttp() {
        Release();
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (auto& t : workers_) t.join();
    }

    uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Requests received so far (each up to its blank line).
    std::vector<std::string> requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }
    // Waits (up to 10 s) until at least `n` requests have arrived.
    bool WaitRequests(size_t n) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= n; });
    }
    // Lets held connections close.
    void Release() {
        {
            std::lock_guard lock(mu_);
            released_ = true;
        }
        cv_.notify_all();
    }

    // A "200" reply with a JSON body.
    static std::string Json(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

private:
    void Serve() {
        for (;;) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            if (stopping_) {
                ::close(c);
                return;
            }
            workers_.emplace_back([this, c] { Handle(c); });
        }
    }

    void Handle(int c) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        const Answer answer = handler_(request);
        {
            std::lock_guard lock(mu_);
            requests_.push_back(request);
        }
        cv_.notify_all();
        if (answer.hold) {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return released_; });
        }
        size_t sent = 0;
        while (sent < answer.bytes.size()) {
            const ssize_t n = ::send(c, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> requests_;
    bool released_ = false;
};

}  // namespace fdtest
