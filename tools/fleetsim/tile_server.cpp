/*
 * A background thread polls the listening socket, takes one connection at a time, reads the
 * request head and answers with a generated PNG or a 404. Start binds and reads the real port back
 * before the thread begins; Stop raises a flag the accept loop checks, joins the thread and only
 * then closes the socket. Tiles are computed from zoom and position on each request and nothing is
 * cached.
 */
#include "tile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fleetsim {

TileServer::~TileServer() { Stop(); }

bool TileServer::Start(const std::string& bindAddress, uint16_t port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0) {
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    // With port 0 the kernel picks the port, so the bound address is read back for port() to
    // report.
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TileServer::Stop() {
    stop_ = true;
    // Joined before the close so Run never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

void TileServer::Run() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The 100 ms timeout bounds how long an idle loop takes to notice stop_.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        ::close(fd);
    }
}

void TileServer::Serve(int fd) {
    // Reads the request head (bounded), answers, closes.
    std::string head;
    char buf[1024];
    // The blank line may arrive split over two reads, so the whole head is searched again each
    // time. A client silent for 2 s is dropped without an answer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<size_t>(n));
    }
    int z = -1, x = -1, y = -1;
    char tail[8] = {};
    std::vector<uint8_t> body;
    if (std::sscanf(head.c_str(), "GET /tile/%d/%d/%d.%3s HTTP/1.", &z, &x, &y, tail) == 4 && !std::strcmp(tail, "png"))
        body = MakeTile(z, x, y);
    std::string reply;
    if (body.empty()) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n";
        reply.append(reinterpret_cast<const char*>(body.data()), body.size());
        ++served_;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
        // send may take only part of the reply, hence the loop; MSG_NOSIGNAL turns a vanished
        // client into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> TileServer::MakeTile(int z, int x, int y) {
    // A zoom has 2^z tiles a side, so zoom 3 accepts 0 to 7. z is checked first, which keeps the
    // shift in range.
    if (z < 0 || z > 20 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z)) return {};
    constexpr int kSize = 256;
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    // Stays within 150 to 239, so the darker base - 40 cannot wrap; zoom 5 gives 175, or 135 on
    // dark tiles.
    const uint8_t base = static_cast<uint8_t>(150 + (z * 23) % 90);
    const bool dark = (x + y) % 2 == 1;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            uint8_t* p = &rgb[(py * kSize + px) * 3];
            const bool edge = px < 2 || py < 2;
            p[0] = edge ? 60 : static_cast<uint8_t>(dark ? base - 40 : base);
            p[1] = edge ? 60 : static_cast<uint8_t>(dark ? 200 : 225);
            p[2] = edge ? 60 : static_cast<uint8_t>(dark ? 170 : 190);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size; the second one writes, and the vector is
    // then cut to the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace fleetsim
