/*
 * Serves one client at a time on a loopback port from a single thread. Loop accepts a connection
 * and hands it to Serve, which answers requests and, after a successful PLAY, sends pictures from
 * the clip over and over. SendPicture turns each access unit into RTP packets inside interleaved
 * frames on the same connection. Start has to succeed before port() is of use, and Stop joins the
 * thread. Requests, answers and picture counts gather in a Seen under a mutex, which the test
 * reads as a copy.
 */
#pragma once
// A small RTSP server as general-purpose servers behave (RFC 2326): the SDP names a
// control URL per track, SETUP at any other URL is answered 404, PLAY without the
// session SETUP gave is answered 454, and the stream's access units begin with an
// access-unit delimiter and SEI. Video only, interleaved on the channels the client
// asks for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stdrtsp {

struct Options {
    bool paramSetsOutOfBand = false;  // SPS and PPS only in the SDP's sprop-parameter-sets
    bool h265 = false;                // an H.265 stream (H.265 NAL units on payload type 96)
    bool refuseSetup = false;         // every SETUP is answered 404
    bool forgetSession = false;       // PLAY is answered 454 whatever session it names
    size_t pieceBytes = 0;            // a picture goes out in pieces this long, each read apart (0: at once)
};

// Entry i of requests and of sessions belong to the same request and are added under one lock. The
// status is added after the answer has been sent, so statuses can be one entry shorter for a
// moment.
struct Seen {
    std::vector<std::string> requests;  // "METHOD url"
    std::vector<std::string> sessions;  // the Session header of each request ("" without one)
    std::vector<int> statuses;          // the status of each answer
    int pictures = 0;                   // access units sent
};

inline std::string Base64(const uint8_t* p, size_t n) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        // Three bytes become four characters: 67 42 00 gives the indexes 25, 52, 8 and 0, which is
        // "Z0IA". Missing bytes count as zero and their characters become '=', so a lone 68 gives
        // "aA==".
        const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < n ? k[(v >> 6) & 63] : '=';
        out += i + 2 < n ? k[v & 63] : '=';
    }
    return out;
}

// NAL units of an Annex-B access unit, without start codes.
inline std::vector<std::vector<uint8_t>> Nals(const std::vector<uint8_t>& au) {
    std::vector<std::vector<uint8_t>> out;
    // No start code seen yet; bytes ahead of the first one belong to no unit.
    size_t start = std::string::npos;
    for (size_t i = 0; i + 3 <= au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (start != std::string::npos) {
                // Zeros before a start code are not part of the unit, since a four-byte start code
                // begins with one more zero. In 00 00 01 67 42 00 00 00 01 68 the second match is
                // at index 6, and trimming moves the end back to 5, leaving 67 42.
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                out.emplace_back(au.begin() + long(start), au.begin() + long(end));
            }
            start = i + 3;
            i += 2;
        }
    }
    // The last unit has no start code after it and runs to the end of the buffer.
    if (start != std::string::npos && start < au.size()) out.emplace_back(au.begin() + long(start), au.end());
    return out;
}

class Server {
public:
    // `clip`: Annex-B H.264 access units as an encoder gives them (parameter sets
    // before each key picture).
    Server(std::vector<std::vector<uint8_t>> clip, Options o) : clip_(std::move(clip)), opt_(o) {}
    ~Server() { Stop(); }

    bool Start() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Port 0 lets the system choose a free port, which getsockname then reads back. On failure
        // the descriptor stays in listen_ for Stop to close.
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
        return true;
    }
    // The thread is joined before the listening socket is closed, so Loop does not poll a closed
    // descriptor. A second call finds nothing left to do, which lets the destructor follow an
    // explicit Stop.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
    }
    uint16_t port() const { return port_; }
    Seen seen() {
        std::lock_guard g(mu_);
        return seen_;
    }

private:
    void Loop() {
        while (!stop_) {
            // The short timeout lets the loop notice stop_ when no client comes.
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
        }
    }

    static std::string Header(const std::string& text, const char* name) {
        // The leading line break makes the name match at the start of a header line and not inside
        // a value. The match is case-sensitive, and a missing header gives an empty string.
        const std::string key = std::string("\r\n") + name + ":";
        const size_t at = text.find(key);
        if (at == std::string::npos) return {};
        size_t v = at + key.size();
        while (v < text.size() && text[v] == ' ') ++v;
        return text.substr(v, text.find("\r\n", v) - v);
    }

    // The extra text must consist of whole header lines, each with its line break. A failed send
    // is not reported here; the connection's next read or picture send ends it.
    void Answer(int fd, int status, const std::string& cseq, const std::string& extra, const std::string& body = {}) {
        const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Session Not Found";
        std::string out = "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\nCSeq: " + cseq + "\r\n" + extra;
        if (!body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += "\r\n" + body;
        SendAll(fd, out.data(), out.size());
        std::lock_guard g(mu_);
        seen_.statuses.push_back(status);
    }

    static bool SendAll(int fd, const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        while (n > 0) {
            // Without MSG_NOSIGNAL, a client that has closed its end would raise SIGPIPE and end
            // the test process. A send may also take part of the data, hence the loop.
            const ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            b += w;
            n -= size_t(w);
        }
        return true;
    }

    std::string Sdp() const {
        std::string sets;
        if (opt_.paramSetsOutOfBand) {
            // The first access unit must hold the parameter sets; types 7 and 8 are the SPS and
            // PPS.
            for (const auto& n : Nals(clip_.at(0))) {
                const int t = n[0] & 0x1F;
                if (t != 7 && t != 8) continue;
                if (!sets.empty()) sets += ',';
                sets += Base64(n.data(), n.size());
            }
        }
        // The track's control value is relative, so a client has to join it to the Content-Base
        // from the DESCRIBE answer to get the URL that SETUP accepts.
        return std::string("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Session streamed\r\nt=0 0\r\na=control:*\r\n") +
               "m=video 0 RTP/AVP 96\r\na=rtpmap:96 " + (opt_.h265 ? "H265" : "H264") + "/90000\r\n" +
               "a=fmtp:96 packetization-mode=1" + (sets.empty() ? "" : ";sprop-parameter-sets=" + sets) + "\r\n" +
               "a=control:stream=0\r\n";
    }

    void Serve(int fd) {
        std::string in, base, session;
        int channel = 0;
        bool playing = false;
        size_t au = 0;
        uint16_t seq = 1000;
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            // While playing, the wait is shorter than the 10 ms picture interval, so requests and
            // pictures can share this thread.
            const int r = ::poll(&p, 1, playing ? 5 : 50);
            if (r > 0) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                // A request may arrive in several reads, or several in one, so bytes are kept
                // until a whole one can be cut off.
                in.append(buf, size_t(n));
            }
            // Requests ("$" frames from the client are skipped).
            for (;;) {
                while (!in.empty() && in[0] == '$') {
                    if (in.size() < 4) break;
                    // A frame is '$', a channel byte and a 16-bit length, then the data: a length
                    // of 00 08 means 12 bytes in all. An incomplete frame stays for the next read.
                    const size_t len = 4 + (size_t(uint8_t(in[2])) << 8 | uint8_t(in[3]));
                    if (in.size() < len) break;
                    in.erase(0, len);
                }
                const size_t end = in.find("\r\n\r\n");
                // A '$' still in front is an unfinished frame, whose data could happen to contain
                // the blank line that ends a request.
                if (in.empty() || in[0] == '$' || end == std::string::npos) break;
                // Keeps the last header's line break, which Header needs to find the end of that
                // value.
                const std::string req = in.substr(0, end + 2);
                in.erase(0, end + 4);
                const std::string method = req.substr(0, req.find(' '));
                const size_t u = method.size() + 1;
                const std::string url = req.substr(u, req.find(' ', u) - u);
                const std::string cseq = Header(req, "CSeq");
                const std::string sess = Header(req, "Session");
                {
                    std::lock_guard g(mu_);
                    seen_.requests.push_back(method + " " + url);
                    seen_.sessions.push_back(sess);
                }
                if (method == "DESCRIBE") {
                    // For a DESCRIBE of a URL ending in "/live", the SETUP URL must end in
                    // "/live/stream=0".
                    base = url + "/";
                    Answer(fd, 200, cseq, "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n", Sdp());
                } else if (method == "SETUP") {
                    if (opt_.refuseSetup || url != base + "stream=0") {
                        Answer(fd, 404, cseq, "");
                        continue;
                    }
                    const std::string t = Header(req, "Transport");
                    const size_t at = t.find("interleaved=");
                    // The 12 skips "interleaved=", and atoi stops at the dash, so
                    // "interleaved=2-3" gives channel 2. Without the parameter the channel stays
                    // as it was, at first 0.
                    if (at != std::string::npos) channel = std::atoi(t.c_str() + at + 12);
                    session = "7A3F09C2";
                    Answer(fd, 200, cseq,
                           "Session: " + session + ";timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" +
                               std::to_string(channel) + "-" + std::to_string(channel + 1) + "\r\n");
                } else if (method == "PLAY") {
                    // The comparison is exact, so a client that sends back the ";timeout=60" along
                    // with the identifier also gets 454.
                    if (opt_.forgetSession || session.empty() || sess != session) {
                        Answer(fd, 454, cseq, "");
                        continue;
                    }
                    // The answer goes out before playing is set, so it reaches the client ahead of
                    // the first picture.
                    Answer(fd, 200, cseq, "Session: " + session + ";timeout=60\r\nRange: npt=0.000-\r\n");
                    playing = true;
                } else {
                    Answer(fd, 200, cseq, session.empty() ? "" : "Session: " + session + "\r\n");
                    if (method == "TEARDOWN") return;
                }
            }
            if (playing && std::chrono::steady_clock::now() >= next) {
                // Counts on from the previous due time and not from now, so late turns are made
                // up. The time between connecting and PLAY is made up too, so the first pictures
                // follow each other faster.
                next += std::chrono::milliseconds(10);
                // The clip starts again after its last picture, while the stamp keeps rising. A
                // step of 3600 at 90000 Hz is 40 ms, so the stream runs about four times faster
                // than its stamps say.
                if (!SendPicture(fd, clip_[au % clip_.size()], channel, seq, uint32_t(au * 3600))) return;
                ++au;
                std::lock_guard g(mu_);
                ++seen_.pictures;
            }
        }
    }

    // One access unit: a delimiter and an SEI first, then the encoder's units.
    bool SendPicture(int fd, const std::vector<uint8_t>& au, int channel, uint16_t& seq, uint32_t stamp) {
        std::vector<std::vector<uint8_t>> nals;
        if (opt_.h265) {
            nals.push_back({0x46, 0x01, 0x50});  // AUD
            for (auto& n : Nals(au)) {
                // The same bytes under H.265 unit headers (VPS/SPS/PPS, IDR or trailing picture).
                const int t = n[0] & 0x1F;
                const int h = t == 7 ? 32 : t == 8 ? 34 : t == 5 ? 19 : t == 6 ? 39 : 1;
                // The H.265 type sits one bit up in a two-byte header: an H.264 IDR byte 65 has
                // type 5, which becomes 19 and is written as 26 01. The data behind it is still
                // H.264 coding, so the units can be unpacked but not decoded as H.265.
                n[0] = uint8_t(h << 1);
                n.insert(n.begin() + 1, 0x01);
                nals.push_back(std::move(n));
            }
        } else {
            nals.push_back({0x09, 0xF0});  // AUD
            // SEI: unregistered user data (a 16-byte UUID and 4 bytes)
            nals.push_back({0x06, 0x05, 0x14, 0x3B, 0x1C, 0x55, 0x0D, 0x21, 0x44, 0x4F, 0x8E, 0x9A, 0x17, 0x60,
                            0x2E, 0x71, 0x0C, 0x5B, 0x99, 'f', 'l', 'e', 'e', 0x80});
            for (auto& n : Nals(au)) {
                const int t = n[0] & 0x1F;
                if (opt_.paramSetsOutOfBand && (t == 7 || t == 8)) continue;
                nals.push_back(std::move(n));
            }
        }
        std::vector<uint8_t> out;
        // Appends one interleaved frame holding one RTP packet. The payload comes in two parts, so
        // a fragment header can go ahead of a slice of the unit without building a joined copy
        // first.
        auto rtp = [&](bool marker, const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
            // The length counts the 12-byte RTP header and the payload, but not the four bytes in
            // front: 2 + 1400 payload bytes give 1414, written as 05 86.
            const size_t len = 12 + na + nb;
            const uint8_t head[16] = {'$', uint8_t(channel), uint8_t(len >> 8), uint8_t(len), 0x80,
                                      uint8_t((marker ? 0x80 : 0) | 96), uint8_t(seq >> 8), uint8_t(seq),
                                      uint8_t(stamp >> 24), uint8_t(stamp >> 16), uint8_t(stamp >> 8), uint8_t(stamp),
                                      0x12, 0x34, 0x56, 0x78};
            // The counter belongs to Serve, so numbering runs on from picture to picture and wraps
            // from 65535 to 0.
            ++seq;
            out.insert(out.end(), head, head + 16);
            out.insert(out.end(), a, a + na);
            if (nb) out.insert(out.end(), b, b + nb);
        };
        for (size_t i = 0; i < nals.size(); ++i) {
            const auto& n = nals[i];
            // The RTP marker bit goes on the access unit's final packet, which tells the receiver
            // that the picture is complete.
            const bool last = i + 1 == nals.size();
            if (n.size() <= 1400) {
                rtp(last, n.data(), n.size(), nullptr, 0);
                continue;
            }
            if (opt_.h265) {
                // H.265 fragmentation units (type 49).
                const int t = (n[0] >> 1) & 0x3F;
                // Skips the two-byte unit header, whose type travels in the third fragment byte. A
                // unit of 3000 bytes leaves 2998, sent as 1400, 1400 and 198.
                for (size_t pos = 2; pos < n.size(); pos += 1400) {
                    const size_t k = std::min<size_t>(1400, n.size() - pos);
                    const uint8_t fu[3] = {uint8_t(49 << 1), 0x01,
                                           uint8_t(t | (pos == 2 ? 0x80 : 0) | (pos + k == n.size() ? 0x40 : 0))};
                    rtp(last && pos + k == n.size(), fu, 3, n.data() + pos, k);
                }
                continue;
            }
            for (size_t pos = 1; pos < n.size(); pos += 1400) {
                const size_t k = std::min<size_t>(1400, n.size() - pos);
                // The first byte keeps the unit's top three bits with type 28, the second carries
                // the real type with start and end flags. An IDR byte 65 gives 7C 85 first, 7C 05
                // in between and 7C 45 last.
                const uint8_t fu[2] = {uint8_t((n[0] & 0xE0) | 28),
                                       uint8_t((n[0] & 0x1F) | (pos == 1 ? 0x80 : 0) | (pos + k == n.size() ? 0x40 : 0))};
                rtp(last && pos + k == n.size(), fu, 2, n.data() + pos, k);
            }
        }
        if (opt_.pieceBytes == 0) return SendAll(fd, out.data(), out.size());
        // Pieces on their own segments, with a pause that lets the reader take each apart.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (size_t at = 0; at < out.size(); at += opt_.pieceBytes) {
            if (!SendAll(fd, out.data() + at, std::min(opt_.pieceBytes, out.size() - at))) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }

    // Not changed after construction, so the server thread reads it without the lock.
    std::vector<std::vector<uint8_t>> clip_;
    Options opt_;
    int listen_ = -1;
    uint16_t port_ = 0;
    // Set by Stop on the caller's thread and read by both loops of the server thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards seen_, which the server thread fills while the test reads it.
    std::mutex mu_;
    Seen seen_;
};

}  // namespace stdrtsp
