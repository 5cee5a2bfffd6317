/*
 * Serves in-memory files and device call pages over HTTP, with the body's framing, stalls and
 * piece sizes set by WebBehaviour. An accept thread gives each connection its own thread running
 * Serve, which copies the body and behaviour under lock_ and sends without holding it. lock_
 * guards files, behaviour and statistics; connLock_ guards the list of connection threads. Stop
 * ends the accept thread first, then waits for the connections.
 */
#include "web_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim_util.h"
#include "device_video_commands.h"

namespace fleetsim {
namespace {

// The CRC-32 that PNG chunks carry, one bit at a time. 0u - (crc & 1u) is all ones or all zeros,
// so the polynomial is applied only when the low bit is set. Passing an earlier result as crc
// continues it over more data.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, the order of PNG's lengths and CRCs and of the zlib checksum.
void PutBe32(std::string& s, uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char((v >> sh) & 0xFF));
}

// The length counts the data alone, while the CRC covers type and data together. type must have at
// least four characters.
void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBe32(png, uint32_t(data.size()));
    std::string typed(type, 4);
    typed += data;
    png += typed;
    PutBe32(png, Crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

std::string BaseName(const std::string& path) {
    // The query is cut before the last slash is sought, so a slash inside it does no harm:
    // /a/logo.png?v=1/2 gives logo.png.
    std::string p = path.substr(0, path.find_first_of("?#"));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

WebServer::WebServer() {
    files_["logo.png"] = MakePng(120, 40);
    files_["logo.ini"] = "[NAME]\r\nNAME=Fleet platform\r\n[LOGO]\r\nLEFTRIGHT=0\r\n";
    // where the client sends an operator who has no player for local recordings
    files_["download.html"] =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Player download</title></head>\n"
        "<body><h1>Recording player</h1><p>Install the recording player to play downloaded recordings.</p>"
        "</body></html>\n";
    // the pictures alarms of type 38 name
    files_["alarm_a.png"] = MakePng(320, 240);
    files_["alarm_b.png"] = MakePng(240, 320);
}

WebServer::~WebServer() { Stop(); }

std::string WebServer::MakePng(int width, int height) {
    // PNG does not allow a zero width or height.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr, uint32_t(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    Chunk(png, "IHDR", ihdr);
    // Raw scan lines (filter byte 0), a gradient so the picture is not blank.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            raw.push_back(char(x * 255 / width));
            raw.push_back(char(y * 255 / height));
            raw.push_back(char(0x80));
        }
    }
    // zlib stream of stored blocks.
    std::string z("\x78\x01", 2);
    for (size_t off = 0; off < raw.size() || off == 0;) {
        // A stored block holds at most 65535 bytes. Each starts with a flag byte (1 on the last),
        // then the length and its complement, low byte first. A 320 x 240 picture has 230640 raw
        // bytes and takes four blocks, the last of 34035.
        const size_t n = std::min<size_t>(65535, raw.size() - off);
        const bool last = off + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, off, n);
        off += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes; b must add the a just updated, so the order of the two
    // assignments matters.
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    PutBe32(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

bool WebServer::Start(uint16_t port, const std::string& bindAddress) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) return false;
    // If the wanted port cannot be bound, a second round with port 0 takes any free one, so
    // callers must read the port back. Start gives up once port 0 fails too.
    for (uint16_t p : {port, uint16_t(0)}) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        addr.sin_port = htons(p);
        socklen_t len = sizeof addr;
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 16) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            listen_ = s;
            port_ = ntohs(addr.sin_port);
            break;
        }
        close(s);
        if (p == 0) return false;
    }
    stop_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void WebServer::Stop() {
    // The exchange lets one caller do the shutdown; a repeated call returns at once.
    if (stop_.exchange(true)) return;
    // Once this thread has ended nobody adds to conns_, so the list swapped out below is complete.
    // The connection threads are joined without holding connLock_.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard g(connLock_);
        conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
}

void WebServer::SetFile(const std::string& name, std::string content) {
    std::lock_guard g(lock_);
    files_[name] = std::move(content);
}

void WebServer::SetBehaviour(const WebBehaviour& b) {
    std::lock_guard g(lock_);
    behaviour_ = b;
}

WebStats WebServer::stats() const {
    std::lock_guard g(lock_);
    return stats_;
}

void WebServer::AcceptLoop() {
    while (!stop_) {
        pollfd pfd{listen_, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard g(connLock_);
        // The thread owns fd and closes it whichever way Serve returns. Finished threads stay in
        // conns_ until Stop joins them.
        conns_.emplace_back([this, fd] {
            Serve(fd);
            close(fd);
        });
    }
}

void WebServer::Serve(int fd) {
    std::string req;
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 16384) {
        pollfd pfd{fd, POLLIN, 0};
        // The short timeout is there to check stop_, so a quiet client cannot hold up Stop.
        if (poll(&pfd, 1, 100) <= 0) {
            if (stop_) return;
            continue;
        }
        char c[1024];
        ssize_t k = recv(fd, c, sizeof c, 0);
        if (k <= 0) return;
        req.append(c, size_t(k));
    }
    WebBehaviour b;
    std::string body;
    bool found = false;
    {
        // Body and behaviour are copied under one lock, so SetFile or SetBehaviour during a slow
        // send does not affect this answer.
        std::lock_guard g(lock_);
        ++stats_.requests;
        stats_.lastRequest = req.substr(0, req.find("\r\n\r\n") + 4);
        b = behaviour_;
        const size_t sp1 = req.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? sp1 : req.find(' ', sp1 + 1);
        if (req.rfind("GET ", 0) == 0 && sp2 != std::string::npos) {
            auto it = files_.find(BaseName(req.substr(sp1 + 1, sp2 - sp1 - 1)));
            if (it != files_.end()) body = it->second, found = true;
            // Gets the full target with its query, where files_ is searched by base name alone; a
            // page found here replaces a file of the same name.
            if (auto page = DeviceCallPage(req.substr(sp1 + 1, sp2 - sp1 - 1))) body = *page, found = true;
        }
    }
    std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    std::string out;
    // A 404 states length 0 under every framing, so the client need not wait for a close.
    if (!found) {
        head += "Content-Length: 0\r\n\r\n";
    } else if (b.framing == WebBehaviour::kLength) {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        out = body;
    } else if (b.framing == WebBehaviour::kChunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        const size_t step = 1000;
        // Sizes are in hex: 2500 bytes go out as chunks 3e8, 3e8 and 1f4, then the zero chunk that
        // ends the body.
        for (size_t off = 0; off < body.size(); off += step) {
            const size_t n = std::min(step, body.size() - off);
            char size[20];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            out += size;
            out.append(body, off, n);
            out += "\r\n";
        }
        out += "0\r\n\r\n";
    } else {
        head += "Connection: close\r\n\r\n";
        out = body;
    }
    if (!SendAll(fd, head.data(), head.size())) return;
    // The head has gone out but the body never follows. The wait runs in 20 ms steps so that Stop
    // can cut it short, and returning closes the connection.
    if (b.stallMs > 0) {
        for (int waited = 0; waited < b.stallMs && !stop_; waited += 20) usleep(20000);
        return;
    }
    // A pieceSize of 0 sends the body in one go; otherwise a 1 ms pause follows each piece.
    const size_t piece = b.pieceSize ? b.pieceSize : std::max<size_t>(out.size(), 1);
    for (size_t off = 0; off < out.size(); off += piece) {
        if (!SendAll(fd, out.data() + off, std::min(piece, out.size() - off))) return;
        if (b.pieceSize) usleep(1000);
    }
    if (b.framing == WebBehaviour::kClose || !found) return;  // the close ends the body
    // Keep the connection until the client closes it.
    char c;
    pollfd pfd{fd, POLLIN, 0};
    // Waits at most about 5 s (50 polls of 100 ms). Bytes that arrive are read and dropped, so a
    // connection serves one request; a recv of 0 or less means the client has gone.
    for (int i = 0; i < 50 && !stop_; ++i)
        if (poll(&pfd, 1, 100) > 0 && recv(fd, &c, 1, 0) <= 0) break;
}

}  // namespace fleetsim
