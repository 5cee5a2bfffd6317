#pragma once
// The push-to-talk server of the simulator: the line protocol of the client's
// push-to-talk control (see src/outside/ptt/ptt_proto.h) on a TCP port of 127.0.0.1.
// Accounts are device ids with their passwords; a login proves the password with a
// keyed hash over the server's nonce. Temporary groups are numbered from 1; what
// happened is kept as lines ("LOGIN D1", "JOIN D1 1", "LEAVE D1 1", "REFUSED D1").
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fleetsim {

class PttServer {
public:
    PttServer();
    ~PttServer();
    PttServer(const PttServer&) = delete;
    PttServer& operator=(const PttServer&) = delete;

    void AddAccount(const std::string& device, const std::string& password);
    // Listens on 127.0.0.1:`port` (0: any free port); false when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t port() const { return port_; }

    std::vector<std::string> Log() const;
    // The members of a temporary group (empty when it is gone).
    std::vector<std::string> Members(int group) const;

private:
    void Accept();
    void Serve(int fd);
    std::string Answer(const std::vector<std::string>& fields, const std::string& nonce, std::string& device);

    mutable std::mutex lock_;
    std::map<std::string, std::string> accounts_;
    std::map<int, std::vector<std::string>> groups_;
    std::map<std::string, int> memberOf_;
    std::vector<std::string> log_;
    int nextGroup_ = 1;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> clients_;
    std::vector<int> clientFds_;
};

}  // namespace fleetsim
