/*
 * Runs a line-based login and group service on loopback TCP: one thread accepts, and each
 * connection gets a thread that reads lines and sends one answer per line. Accounts, groups,
 * memberships and the log are shared between connections under one lock, while the nonce and the
 * logged-in device belong to a single connection. A connection has to log in before it can join or
 * leave. Membership hangs on the device name, so it outlasts a disconnect.
 */
#include "ptt_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "outside/ptt/ptt_proto.h"

namespace fleetsim {

namespace {
// Each of the 32 hex digits takes the low four bits of a fresh random draw. Serve makes one nonce
// per connection, so a login proof is bound to the connection it was made for.
std::string Nonce() {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s.push_back(digits[rd() & 15]);
    return s;
}
// send may take only part of the text, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a signal that would end the process.
bool SendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}
// Equal texts in a time that does not depend on where they differ.
bool SameProof(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    // A differing byte leaves a bit set in `d` that later equal bytes cannot clear.
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}
}  // namespace

PttServer::PttServer() = default;
PttServer::~PttServer() { Stop(); }

void PttServer::AddAccount(const std::string& device, const std::string& password) {
    std::lock_guard g(lock_);
    accounts_[device] = password;
}

bool PttServer::Start(uint16_t port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    // Lets a fixed port be bound again while connections of an earlier run still linger in the
    // system.
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // Stop copes with a half-started server: it skips descriptors still at -1 and threads that
        // never began.
        Stop();
        return false;
    }
    port_ = ntohs(a.sin_port);
    // The thread starts last because it polls both the listening socket and the wake pipe from its
    // first step.
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

// The order matters. The acceptor is woken and joined first, so no client can be added afterwards;
// then shutdown makes blocked recv calls return. The lock is released before the client threads
// are joined, because each needs it to finish an answer and to remove its descriptor.
void PttServer::Stop() {
    if (wake_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard g(lock_);
        for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : clients_) t.join();
    clients_.clear();
    clientFds_.clear();
    for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void PttServer::Accept() {
    while (true) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) return;
        // The wake pipe is looked at before the listener, so a stop wins over a waiting
        // connection.
        if (p[1].revents) return;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Held over both insertions, so the descriptor is already listed when the new thread comes
        // to remove it.
        std::lock_guard g(lock_);
        clientFds_.push_back(fd);
        clients_.emplace_back([this, fd] { Serve(fd); });
    }
}

void PttServer::Serve(int fd) {
    const std::string nonce = Nonce();
    std::string device;  // set once logged in
    std::string inbox;
    if (SendAll(fd, ptt::FormatLine({"PTT/1", "HELLO", nonce}))) {
        char buf[512];
        while (true) {
            // One recv may bring half a line or several. Complete lines are taken from the front
            // one by one, and more is read only when no newline is left.
            const size_t nl = inbox.find('\n');
            if (nl == std::string::npos) {
                // Bounds a line that never ends: the inbox can pass the limit by at most one
                // 512-byte read.
                if (inbox.size() > ptt::kMaxLine) break;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                inbox.append(buf, size_t(n));
                continue;
            }
            const auto fields = ptt::ParseLine(std::string_view(inbox).substr(0, nl + 1));
            inbox.erase(0, nl + 1);
            // A line that does not parse gets an error answer, and the connection stays open.
            const std::string answer =
                fields ? Answer(*fields, nonce, device) : ptt::FormatLine({"ERR", "bad line"});
            if (!SendAll(fd, answer)) break;
        }
    }
    ::close(fd);
    std::lock_guard g(lock_);
    clientFds_.erase(std::remove(clientFds_.begin(), clientFds_.end(), fd), clientFds_.end());
}

// The lock covers the whole answer, so checking a group and changing it are one step to other
// connections. `device` is the caller's login state and changes only on a successful login.
std::string PttServer::Answer(const std::vector<std::string>& f, const std::string& nonce, std::string& device) {
    std::lock_guard g(lock_);
    const std::string& verb = f[0];
    if (verb == "LOGIN" && f.size() == 5) {
        const auto it = accounts_.find(f[1]);
        // An unknown device and a wrong proof get the same answer, so the reply does not tell
        // which it was.
        if (it == accounts_.end() || !SameProof(ptt::LoginProof(it->second, nonce, f[1]), f[4])) {
            log_.push_back("REFUSED " + f[1]);
            return ptt::FormatLine({"ERR", "login"});
        }
        device = f[1];
        log_.push_back("LOGIN " + device);
        return ptt::FormatLine({"OK"});
    }
    if (device.empty()) return ptt::FormatLine({"ERR", "not logged in"});
    if (verb == "JOIN" && f.size() == 3 && f[2] == device) {
        int group = 0;
        if (f[1].empty()) {
            // The number is drawn before the membership check below, so group numbers can have
            // gaps.
            group = nextGroup_++;
        } else {
            // Text that is no number gives 0, which is never a group because numbering starts at
            // 1.
            group = std::atoi(f[1].c_str());
            if (!groups_.count(group)) return ptt::FormatLine({"ERR", "no such group"});
        }
        if (memberOf_.count(device)) return ptt::FormatLine({"ERR", "already in a group"});
        groups_[group].push_back(device);
        memberOf_[device] = group;
        log_.push_back("JOIN " + device + " " + std::to_string(group));
        return ptt::FormatLine({"OK", std::to_string(group)});
    }
    if (verb == "LEAVE" && f.size() == 2 && f[1] == device) {
        const auto it = memberOf_.find(device);
        if (it == memberOf_.end()) return ptt::FormatLine({"ERR", "not in a group"});
        // Copied out because the entry is erased before the number is logged and answered.
        const int group = it->second;
        auto& members = groups_[group];
        members.erase(std::remove(members.begin(), members.end(), device), members.end());
        // An emptied group disappears, and its number is not given out again since the counter
        // only grows.
        if (members.empty()) groups_.erase(group);
        memberOf_.erase(it);
        log_.push_back("LEAVE " + device + " " + std::to_string(group));
        return ptt::FormatLine({"OK", std::to_string(group)});
    }
    return ptt::FormatLine({"ERR", "bad command"});
}

std::vector<std::string> PttServer::Log() const {
    std::lock_guard g(lock_);
    return log_;
}

std::vector<std::string> PttServer::Members(int group) const {
    std::lock_guard g(lock_);
    const auto it = groups_.find(group);
    return it == groups_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace fleetsim
