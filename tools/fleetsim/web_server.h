#pragma once
// The platform's web port: a small HTTP server that serves the files the client
// fetches by plain GET (the operator logo "logo.png" and its placement "logo.ini",
// the player download page "download.html"),
// found by the last component of the request path. Switches make the answers end
// the ways tests need: framed by Content-Length, chunked, ended by closing the
// connection, or stalled.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fleetsim {

struct WebBehaviour {
    enum Framing { kLength, kChunked, kClose };
    Framing framing = kLength;
    size_t pieceSize = 0;  // >0: the answer goes out in pieces of this size
    int stallMs = 0;       // >0: the header goes out, then nothing for this long
};

struct WebStats {
    int requests = 0;
    std::string lastRequest;
};

class WebServer {
public:
    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on `port` of `bindAddress`; when that port is taken (or 0), on a free one.
    bool Start(uint16_t port, const std::string& bindAddress);
    void Stop();
    uint16_t port() const { return port_; }

    // The content served for a file name (the last path component).
    void SetFile(const std::string& name, std::string content);
    void SetBehaviour(const WebBehaviour& b);
    WebStats stats() const;

    // A valid PNG picture of `width` x `height` pixels (stored, uncompressed blocks).
    static std::string MakePng(int width, int height);

private:
    void AcceptLoop();
    void Serve(int fd);

    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{true};
    std::thread acceptThread_;
    std::mutex connLock_;
    std::vector<std::thread> conns_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> files_;
    WebBehaviour behaviour_;
    WebStats stats_;
};

}  // namespace fleetsim
