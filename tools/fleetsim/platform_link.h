#pragma once
// The simulator's side of the shell's platform requests: the superior-platform link
// (request kinds 6 log in, 7 log out, 8 link state) of the message-centre business
// command, the digest a password change compares with, and a web answer cut short
// (a logo download that ends before its announced length).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fleet.h"

namespace fleetsim {

// The result byte of a message-centre business request (the 580-byte record):
// kind 6 links (0), kind 7 unlinks (0), kind 8 answers 0 while linked and 2 while
// not; kinds 1 to 4 are accepted for a known vehicle identity (0) else 1; other
// kinds are accepted.
uint8_t Shell3BusinessResult(const std::vector<uint8_t>& body, const Fleet& fleet);
bool Shell3Linked();
void Shell3ResetLink();

// The digest the user logs in with now: the changed one, else the password's.
std::string Shell3CurrentDigest(const User& user);

// A web port whose every answer announces `announced` bytes of content and sends only
// `sent` of them before closing the connection.
class CutShortWebServer {
public:
    CutShortWebServer(size_t announced, size_t sent) : announced_(announced), sent_(sent) {}
    ~CutShortWebServer();
    bool Start();  // on a free loopback port
    uint16_t port() const { return port_; }
    void Stop();

private:
    void Loop();
    size_t announced_, sent_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace fleetsim
