/*
 * Plays the media side of the platform: it tells clients where to fetch live video and streams
 * them a looping H.264 test clip over RTSP, with RTP interleaved on the same TCP connection.
 * HandleDatagram answers an address request with this server's addresses and port; the client then
 * connects, AcceptLoop gives the connection its own thread, and Serve hands it to the session
 * object or speaks RTSP itself. Settings, counters, the clip cache and the table of active streams
 * are shared under lock_, while connLock_ guards the connection descriptors and threads. Serve
 * reads the fault settings anew for each picture, so tests can change them while a stream runs.
 */
#include "media_server.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "sim_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace fleetsim {
namespace {

// Pictures go out every 1000 / 25 = 40 ms. The clip of 50 pictures lasts two seconds, with a key
// frame at pictures 0 and 25, so it can loop back to its start without upsetting a decoder.
constexpr int kFps = 25;
constexpr int kClipFrames = 50;
constexpr int kGop = 25;
// Counts bytes of the NAL unit. A fragment adds two header bytes, so an RTP payload can reach 1402
// bytes.
constexpr size_t kMaxRtpPayload = 1400;

// Decodes up to the first character outside the alphabet, "=" included, and drops leftover bits
// that fill no byte. "TWE=" gives the values 19, 22 and 4, which is "Ma" and two spare bits.
std::string Base64Decode(const std::string& in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = val(c);
        if (v < 0) break;
        // Old bits fall off the top of the unsigned accumulator, which does no harm: at most 12
        // bits are still waiting at a time.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// NAL units of an Annex-B picture (without start codes).
std::vector<std::pair<const uint8_t*, size_t>> SplitNals(const std::vector<uint8_t>& au) {
    // The result points into au, so it is valid just as long as au is alive and unchanged.
    std::vector<std::pair<const uint8_t*, size_t>> nals;
    const size_t n = au.size();
    // npos means that no start code was seen yet; bytes before the first one belong to no unit.
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= n) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (start != std::string::npos) {
                // Zeros before a start code are cut off, because a four-byte code is found at its
                // second byte. In 00 00 00 01 67 AA 00 00 00 01 68 the second match is at index 7,
                // end moves back to 6, and the first unit is 67 AA.
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                nals.emplace_back(au.data() + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it and runs to the end; a start code with nothing
    // behind it adds no unit.
    if (start != std::string::npos && start < n) nals.emplace_back(au.data() + start, n - start);
    return nals;
}

// One "$"-framed RTP packet on channel `ch`. The RTP timestamp and SSRC fields carry
// the picture's millisecond stamp as the client reads them (little-endian 64 bits).
void AddRtp(std::vector<uint8_t>& out, int ch, int pt, bool marker, uint16_t seq, uint64_t stampMs,
            const uint8_t* a, size_t na, const uint8_t* b = nullptr, size_t nb = 0) {
    // Counts the 12-byte RTP header and both payload parts, but not the four framing bytes, as the
    // interleaved format wants. A full fragment gives 12 + 2 + 1400 = 1414, sent as 05 86.
    const size_t len = 12 + na + nb;
    const size_t at = out.size();
    out.resize(at + 4 + len);
    // Taken after the resize, which may move the buffer. Callers likewise keep offsets into out,
    // not pointers.
    uint8_t* p = out.data() + at;
    p[0] = '$';
    p[1] = uint8_t(ch);
    p[2] = uint8_t(len >> 8);
    p[3] = uint8_t(len);
    p[4] = 0x80;
    p[5] = uint8_t((marker ? 0x80 : 0) | pt);
    // RTP version 2, with no padding, extension or contributing sources.
    p[6] = uint8_t(seq >> 8);
    p[7] = uint8_t(seq);
    PutU32(p + 8, uint32_t(stampMs));
    PutU32(p + 12, uint32_t(stampMs >> 32));
    std::memcpy(p + 16, a, na);
    if (nb) std::memcpy(p + 16 + na, b, nb);
}

// The garbage fault: the coded picture data of a video packet is damaged in place
// (its framing and NAL unit header stay whole, so the receiver still reassembles the
// frames and hands them to its decoder). Parameter sets are left alone.
void DamagePayload(uint8_t* payload, size_t n) {
    // Shorter payloads are left as they are.
    if (n < 8) return;
    const int type = payload[0] & 0x1F;
    // In a fragment (type 28) the second byte holds the type of the unit that was split, so that
    // byte is the one tested for parameter sets.
    const size_t header = type == 28 ? 2 : 1;  // a fragment keeps its two header bytes
    const int nal = type == 28 ? (payload[1] & 0x1F) : type;
    // Types 7 and 8 are the parameter sets, and 24 is the aggregation packet that Serve fills with
    // them.
    if (nal == 7 || nal == 8 || type == 24) return;
    // Flips bits in each third byte after the header: with a one-byte header those are bytes 1, 4,
    // 7 and so on. The size stays the same, so the length sent in the framing still fits.
    for (size_t i = header; i < n; i += 3) payload[i] ^= 0xA5;
}

// One parsed request. The method "$" marks interleaved frames that were skipped, not a real
// request.
struct Request {
    std::string method;
    int cseq = 0;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Takes one item off the front of buf and returns true, or returns false and leaves buf alone
// until more bytes come. It appends to req.headers, so the caller has to pass a fresh Request each
// time.
bool ReadRequest(std::string& buf, Request& req) {
    // Skip interleaved frames the client sends (sender-report answers).
    size_t pos = 0;
    while (pos < buf.size() && buf[pos] == '$') {
        if (buf.size() - pos < 4) return false;
        // The casts to uint8_t matter where char is signed: a length byte of 0xC8 would otherwise
        // turn negative.
        size_t len = size_t(uint8_t(buf[pos + 2])) << 8 | uint8_t(buf[pos + 3]);
        if (buf.size() - pos < 4 + len) return false;
        // Frames that follow each other directly are skipped together and reported as one "$". If
        // the last of them is incomplete, the ones before it wait in buf with it.
        req.method.assign(1, '$');
        pos += 4 + len;
    }
    if (pos > 0) {
        buf.erase(0, pos);
        return true;
    }
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t nl = head.find("\r\n");
    std::string first = head.substr(0, nl);
    // The URL is what stands between the first and the last space of the request line.
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    if (sp1 != std::string::npos && sp2 > sp1) req.url = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // Walks the header lines, with nl at the line break before the current one. A request without
    // headers has no line break left in head, so the loop is not entered.
    while (nl != std::string::npos) {
        size_t next = head.find("\r\n", nl + 2);
        std::string line = head.substr(nl + 2, next == std::string::npos ? std::string::npos : next - nl - 2);
        nl = next;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (name == "CSeq") req.cseq = std::atoi(value.c_str());
        req.headers.emplace_back(name, value);
    }
    return true;
}

}  // namespace

// Returns one Annex-B picture per entry, in display order. The result is empty when libx264 is not
// available or does not open with these settings, so callers have to expect an empty clip.
std::vector<std::vector<uint8_t>> EncodeTestPattern(int width, int height, int frames, int gop) {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, kFps};
    ctx->framerate = AVRational{kFps, 1};
    ctx->gop_size = gop;
    // Without B-frames the pictures leave the encoder in the order they are shown, so a list index
    // is also a position in time.
    ctx->max_b_frames = 0;
    ctx->bit_rate = int64_t(width) * height * 2;  // about 1.8 Mbit/s at 720p
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Scene-cut detection is off so that key frames fall just where the group size puts them. The
    // headers are repeated so that each key frame brings its parameter sets: a decoder can start
    // there, and Serve finds them at the front of the picture.
    av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    // Collects what the encoder has ready and stops when it wants more input or has reached its
    // end. The bytes are copied before the packet is released.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this call gives
        // the frame a buffer of its own in that case.
        av_frame_make_writable(frame);
        // A diagonal ramp that shifts by 3 per picture and wraps at 256, so that successive
        // pictures differ. Rows are addressed through linesize, which can be larger than the
        // width.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
        // In YUV 4:2:0 the two colour planes have half the width and half the height.
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y + i * 2);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x + i * 5);
            }
        frame->pts = i;
        // Forces the key frames: with a group of 25, pictures 0 and 25 are coded as I-frames.
        frame->pict_type = (i % gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended; the second drain takes what it
    // still held back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// The session object is built from the member fleet_, not from the parameter, which is already
// moved from. fleet_ must therefore be declared ahead of sessions_ in the class.
MediaServer::MediaServer(Fleet fleet)
    : fleet_(std::move(fleet)), sessions_(std::make_unique<MediaSessions>(fleet_)) {}

MediaServer::~MediaServer() { Stop(); }

// Binds, listens and starts the accept thread. With port 0 the system picks a port, which
// getsockname reads back into port_ for the address replies.
bool MediaServer::Start(uint16_t port, const std::string& bindAddress) {
    bind_ = bindAddress;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) return false;
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a new run bind the port while connections of the previous one are still in TIME_WAIT.
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t len = sizeof addr;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 128) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(listen_);
        listen_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    {
        std::lock_guard g(lock_);
        // Addresses given through SetAddresses before the start are kept; otherwise clients are
        // sent to the bind address.
        if (lan_.empty()) lan_ = client1_ = bindAddress;
    }
    // The pipe has to exist before the accept thread starts, which polls its read end.
    if (pipe2(wake_, O_CLOEXEC) != 0) return false;
    stop_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// The exchange makes a second call, such as the one from the destructor, return at once. The
// accept thread is joined first, so no connection can be added while the open ones are shut down.
void MediaServer::Stop() {
    if (stop_.exchange(true)) return;
    if (wake_[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(wake_[1], "x", 1);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard g(connLock_);
        // Shutting a socket down wakes a thread that waits in poll or recv on it; closing it is
        // left to that thread.
        for (int fd : connFds_) shutdown(fd, SHUT_RDWR);
        // The threads are moved out and joined without connLock_, because each of them takes that
        // lock to remove its descriptor before it ends. Joining under the lock would deadlock.
        conns.swap(connThreads_);
    }
    for (auto& t : conns) t.join();
    for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// For a vehicle V with devices D1 and D2, naming any of the three makes the fault match all three.
// An empty device leaves the set empty, and Serve then applies the fault to every stream.
void MediaServer::SetFaultChannel(const std::string& device, int channel) {
    // A live address names a device by its own identity or by its vehicle's (the
    // server generation decides): the fault follows the unit under either name.
    std::set<std::string> names;
    if (!device.empty()) {
        names.insert(device);
        for (const Vehicle& v : fleet_.vehicles) {
            bool unit = v.idno == device;
            for (const Device& d : v.devices) unit = unit || d.idno == device;
            if (!unit) continue;
            names.insert(v.idno);
            for (const Device& d : v.devices) names.insert(d.idno);
        }
    }
    std::lock_guard g(lock_);
    faultDevice_ = device;
    faultNames_ = std::move(names);
    faultChannel_ = channel;
}
void MediaServer::SetAddrResult(int result) { std::lock_guard g(lock_); addrResult_ = result; }
void MediaServer::SetAddrSilent(bool on) { std::lock_guard g(lock_); addrSilent_ = on; }
void MediaServer::SetAddresses(const std::string& lan, const std::string& c1, const std::string& c2) {
    std::lock_guard g(lock_);
    lan_ = lan;
    client1_ = c1;
    client2_ = c2;
}
// Affects connections made later: Serve fetches its clip once, when the connection starts.
void MediaServer::SetVideoSize(int w, int h) { std::lock_guard g(lock_); width_ = w; height_ = h; }
void MediaServer::SetStapA(bool on) { std::lock_guard g(lock_); stapA_ = on; }
void MediaServer::SetFault(MediaFault fault, int after, int lossEvery) {
    std::lock_guard g(lock_);
    fault_ = fault;
    faultAfter_ = after;
    // Serve divides by this value, so it is kept at 1 or more. With 1, each video packet is lost.
    lossEvery_ = lossEvery > 0 ? lossEvery : 1;
}
// With 0, the address replies name the port this server really listens on.
void MediaServer::SetRtspPort(uint16_t port) {
    std::lock_guard g(lock_);
    rtspPort_ = port;
}

void MediaServer::SetServerValue(uint32_t value) { std::lock_guard g(lock_); serverValue_ = value; }
// Requests are then answered with 404, while streams that already play go on.
void MediaServer::SetRefuseRtsp(bool on) { std::lock_guard g(lock_); refuse_ = on; }

// Serve erases an entry when its last stream ends, so no entry means 0.
int MediaServer::ActiveSessions(const std::string& device, int channel, int stream) const {
    std::lock_guard g(lock_);
    auto it = active_.find({device, channel, stream});
    return it == active_.end() ? 0 : it->second;
}

int MediaServer::ActiveSessionCount() const {
    std::lock_guard g(lock_);
    int n = 0;
    for (auto& [key, count] : active_) n += count;
    return n;
}

MediaStats MediaServer::stats() const {
    std::lock_guard g(lock_);
    return stats_;
}

// Encodes each picture size once and shares the result between connections. The first caller for a
// size puts a future into the cache and encodes; the others find the future and wait on it. An
// empty clip is kept like any other, and Serve then sends no pictures.
std::shared_ptr<const std::vector<std::vector<uint8_t>>> MediaServer::Clip() {
    using ClipPtr = std::shared_ptr<const std::vector<std::vector<uint8_t>>>;
    std::promise<ClipPtr> made;
    std::shared_future<ClipPtr> clip;
    std::pair<int, int> size;
    bool encode = false;
    {
        std::lock_guard g(lock_);
        size = {width_, height_};
        auto it = clips_.find(size);
        if (it != clips_.end()) {
            clip = it->second;
        } else {
            clip = made.get_future().share();
            // Stored before the encoding starts, so a second session of the same size waits
            // instead of encoding as well. The encoding itself runs without lock_, which keeps
            // address requests and other streams going.
            clips_.emplace(size, clip);
            encode = true;
        }
    }
    if (!encode) return clip.get();  // waits while another session encodes it
    try {
        made.set_value(std::make_shared<const std::vector<std::vector<uint8_t>>>(
            EncodeTestPattern(size.first, size.second, kClipFrames, kGop)));
        std::lock_guard g(lock_);
        ++stats_.clipsEncoded;
    } catch (...) {
        {
            std::lock_guard g(lock_);
            clips_.erase(size);  // the next session tries again
        }
        // Wakes the sessions that wait on this future: they get the same exception, as does this
        // caller through the get below.
        made.set_exception(std::current_exception());
    }
    return clip.get();
}

// Returns true when the datagram was dealt with here, which includes swallowing it in silence, and
// false when it is for someone else.
bool MediaServer::HandleDatagram(const uint8_t* data, size_t n,
                                 const std::function<void(const std::vector<uint8_t>&)>& reply) {
    // Address requests (676 bytes) of media sessions and of the file channels served here;
    // other data channels are left to the session server.
    if (n != 676 || data[0] != '#' || data[1] != 0x08 || data[5] != 3 || GetU16(data + 6) != 1) return false;
    if (!MediaSessions::Claims(data, n)) return false;
    // A 48-byte header, a record of 204 bytes and the four-byte server value at offset 48 + 204 =
    // 252. It starts out zeroed, so unused text space stays zero.
    std::vector<uint8_t> m(48 + 204 + 4, 0);
    {
        std::lock_guard g(lock_);
        ++stats_.addrRequests;
        stats_.lastAddrSession = Text(data + 12, 32);
        if (n >= 52 + 48) {
            stats_.lastAddrKind = GetU32(data + 48);
            stats_.lastAddrDevice = Text(data + 56, 32);
        }
        // Tested after the counters, so a test can see that a request came even though it gets no
        // reply.
        if (addrSilent_) return true;
        m[0] = '#';
        m[1] = 0x08;
        PutU16(&m[2], GetU16(data + 2));
        m[4] = uint8_t(addrResult_);
        m[5] = 3;
        PutU16(&m[6], 2);
        PutU32(&m[8], uint32_t(m.size()));
        uint8_t* rec = &m[48];
        // The text fields take 128, 32 and 32 bytes, and each copy stops one byte short so that a
        // terminating zero remains.
        std::memcpy(rec + 4, lan_.data(), std::min<size_t>(lan_.size(), 127));
        std::memcpy(rec + 132, client1_.data(), std::min<size_t>(client1_.size(), 31));
        std::memcpy(rec + 164, client2_.data(), std::min<size_t>(client2_.size(), 31));
        PutU16(rec + 198, rtspPort_ ? rtspPort_ : port_);
        PutU32(&m[252], serverValue_);
    }
    // Called after lock_ is released, so the callback is free to use this object.
    reply(m);
    return true;
}

void MediaServer::AcceptLoop() {
    while (!stop_) {
        pollfd pfd[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The wake-up byte is never read. It ends the poll early, and since the listening socket
        // is not ready the loop goes round and sees stop_.
        if (poll(pfd, 2, 200) <= 0 || !(pfd[0].revents & POLLIN)) continue;
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard g(lock_);
            ++stats_.connections;
        }
        // Held until both lists are filled, so the new thread cannot try to remove its descriptor
        // in between.
        std::lock_guard g(connLock_);
        connFds_.push_back(fd);
        connThreads_.emplace_back([this, fd] {
            Serve(fd);
            {
                std::lock_guard g2(connLock_);
                // The descriptor leaves the list before it is closed. The system may reuse the
                // number right after the close, and Stop would then shut down a stranger's socket.
                std::erase(connFds_, fd);
            }
            close(fd);
        });
    }
}

// Runs one connection to its end on its own thread; the caller closes the descriptor. In the RTSP
// part a single loop both answers requests and sends pictures, using the poll timeout as its
// clock.
void MediaServer::Serve(int fd) {
    // A session request ('#' 0x08 command header) is an "@@@" session or a file
    // channel; anything else is RTSP.
    {
        pollfd pfd{fd, POLLIN, 0};
        while (!stop_ && poll(&pfd, 1, 200) == 0) {
        }
        uint8_t first = 0;
        // Peeking leaves the byte in the socket, so whichever protocol follows reads its data from
        // the beginning.
        if (stop_ || recv(fd, &first, 1, MSG_PEEK) != 1) return;
        if (first == '#') {
            uint8_t head[48];
            size_t got = 0;
            // TCP may deliver the header in pieces; up to five seconds may pass between two of
            // them.
            while (got < sizeof head) {
                if (poll(&pfd, 1, 5000) <= 0) return;
                ssize_t k = recv(fd, head + got, sizeof head - got, 0);
                if (k <= 0) return;
                got += size_t(k);
            }
            const uint32_t total = GetU32(head + 8);
            // The total includes the header. The lower bound keeps total - 48 from wrapping round,
            // and the upper one limits the body to 4096 bytes.
            if (head[1] != 0x08 || head[5] != 3 || total < 48 || total > 48 + 4096) return;
            std::vector<uint8_t> body(total - 48);
            got = 0;
            while (got < body.size()) {
                if (poll(&pfd, 1, 5000) <= 0) return;
                ssize_t k = recv(fd, body.data() + got, body.size() - got, 0);
                if (k <= 0) return;
                got += size_t(k);
            }
            sessions_->Serve(fd, head, body, stop_);
            return;
        }
    }
    std::string in;
    std::string sessionId = "5EED" + std::to_string(fd);
    bool playing = false;
    // The live session this connection plays, counted while it plays.
    std::optional<std::tuple<std::string, int, int>> activeKey;
    // Serve returns from many places, so the count is taken back in a destructor. The guard lives
    // outside the blocks that lock lock_; on a return from inside one, that lock is released
    // before this destructor takes it.
    struct ActiveGuard {
        MediaServer* self;
        std::optional<std::tuple<std::string, int, int>>* key;
        ~ActiveGuard() {
            if (!*key) return;
            std::lock_guard g(self->lock_);
            if (--self->active_[**key] <= 0) self->active_.erase(**key);
        }
    } activeGuard{this, &activeKey};
    auto clip = Clip();
    size_t index = 0;
    uint64_t stampMs = 0;
    // The number passes from 65535 to 0 after 36 video packets, so receivers meet the wrap early
    // in a stream.
    uint16_t seq = 65500;  // wraps soon
    uint16_t audioSeq = 0;
    int sent = 0, videoPackets = 0;
    auto next = std::chrono::steady_clock::now();
    auto lastReport = next;
    while (!stop_) {
        int waitMs = 200;
        if (playing) {
            auto now = std::chrono::steady_clock::now();
            // Sleeps until the next picture is due, or not at all when it is late, while requests
            // still end the wait at once.
            waitMs = now >= next ? 0 : int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
        }
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, waitMs);
        if (r > 0) {
            char buf[4096];
            ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0) return;
            in.append(buf, size_t(k));
            Request req;
            // One read can bring several requests, or part of one; the rest stays in the buffer
            // for the next turn.
            while (ReadRequest(in, req)) {
                // Held for the whole turn, sending included, since text below refers into stats_.
                // Nothing called from here may take lock_ again.
                std::lock_guard g(lock_);
                if (req.method == "$") {
                    ++stats_.senderReportAnswers;
                    req = Request{};
                    continue;
                }
                stats_.methods.push_back(req.method);
                std::string path = req.url;
                size_t slash = path.rfind('/');
                if (req.method == "SETUP" && slash != std::string::npos && slash + 1 == path.size()) {
                    // A SETUP address can end in a slash with no track after it; that slash is
                    // dropped so that the last path segment is again the encoded address.
                    path.pop_back();  // the track name is empty
                    slash = path.rfind('/');
                }
                if (slash != std::string::npos) stats_.lastAddressText = Base64Decode(path.substr(slash + 1));
                std::string extra, body;
                int status = 200;
                // The device in the address must be one of the fleet; a vehicle's own
                // identity names it too (a server whose vehicles are their own devices).
                const std::string& text = stats_.lastAddressText;
                // Finds the third field, the device: in "s1,0,cab1,2,0" it lies between the second
                // and third comma and is "cab1". With fewer than three commas dev stays empty.
                size_t c1 = text.find(','), c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
                size_t c3 = c2 == std::string::npos ? c2 : text.find(',', c2 + 1);
                std::string dev = c3 == std::string::npos ? "" : text.substr(c2 + 1, c3 - c2 - 1);
                const bool known = fleet_.FindReporter(dev) != nullptr;
                if (refuse_ || !known) status = 404;
                if (req.method == "DESCRIBE" && status == 200) {
                    // The payload types, 97 for audio and 96 for video, have to match those given
                    // to AddRtp below.
                    body = "v=0\r\no=- 0 0 IN IP4 " + bind_ + "\r\ns=live\r\nt=0 0\r\n"
                           "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726/8000/1\r\n"
                           "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\n"
                           "a=x-dimensions:" + std::to_string(width_) + "," + std::to_string(height_) + "\r\n";
                    extra = "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
                } else if (req.method == "SETUP") {
                    std::string transport;
                    for (auto& [n, v] : req.headers)
                        if (n == "Transport") transport = v;
                    // The client's transport line is sent back as it came. The stream itself uses
                    // fixed channels: 0 for audio, 2 for video and 3 for sender reports.
                    extra = "Session: " + sessionId + "\r\nTransport: " + transport + "\r\n";
                } else if (req.method == "PLAY" && status == 200) {
                    extra = "Session: " + sessionId + "\r\nRange: npt=0.000-\r\n";
                    playing = true;
                    ++stats_.plays;
                    // A repeated PLAY on the same connection is not counted again.
                    if (!activeKey) {
                        // "<session>,<kind>,<device>,<channel>,<stream>,..."
                        std::vector<std::string> f;
                        size_t from = 0;
                        for (size_t at; (at = text.find(',', from)) != std::string::npos; from = at + 1)
                            f.push_back(text.substr(from, at - from));
                        f.push_back(text.substr(from));
                        // With fewer fields the stream plays but is not counted, and a fault tied
                        // to a device does not touch it.
                        if (f.size() >= 5) {
                            activeKey.emplace(f[2], std::atoi(f[3].c_str()), std::atoi(f[4].c_str()));
                            ++active_[*activeKey];
                        }
                    }
                    // Restarts the clock, so the time before PLAY is not made up with a burst of
                    // pictures.
                    next = std::chrono::steady_clock::now();
                } else if (req.method == "SET_PARAMETER") {
                    for (auto& [n, v] : req.headers)
                        if (n != "CSeq" && n != "User-Agent" && n != "Session") stats_.parameters.emplace_back(n, v);
                } else if (req.method == "TEARDOWN") {
                    ++stats_.teardowns;
                }
                std::string resp = "RTSP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                                   "\r\nCSeq: " + std::to_string(req.cseq) + "\r\n" + extra + "\r\n" + body;
                if (!SendAll(fd, resp.data(), resp.size())) return;
                // Leaves after the answer has gone out, so the client still gets its reply.
                if (req.method == "TEARDOWN") return;
                // ReadRequest appends headers, so the old ones would otherwise turn up in the next
                // request.
                req = Request{};
            }
        }
        if (!playing || std::chrono::steady_clock::now() < next || !clip || clip->empty()) continue;
        MediaFault fault;
        int after, lossEvery;
        bool stap;
        {
            // The settings are copied once per picture: a change takes hold at the next one, and
            // no picture is sent under two settings.
            std::lock_guard g(lock_);
            fault = fault_;
            after = faultAfter_;
            lossEvery = lossEvery_;
            stap = stapA_;
            // With a device named, the fault stays just on streams of that unit on the chosen
            // channel.
            if (!faultDevice_.empty() && (!activeKey || !faultNames_.count(std::get<0>(*activeKey)) ||
                                          std::get<1>(*activeKey) != faultChannel_))
                fault = MediaFault::kNone;
        }
        if (fault == MediaFault::kClose && sent >= after) return;
        // Steps from the planned time, not from now, so small delays do not add up. It comes
        // before the stall test so that the schedule moves on during a stall, and no backlog
        // bursts out when the stall ends.
        next += std::chrono::milliseconds(1000 / kFps);
        if (fault == MediaFault::kStall && sent >= after) continue;
        // One picture: video packets, then an audio frame; a sender report each second.
        const auto& au = (*clip)[index];
        // The clip repeats, while stampMs keeps rising across the loop.
        index = (index + 1) % clip->size();
        std::vector<uint8_t> out;
        out.reserve(au.size() + 4096);
        auto nals = SplitNals(au);
        size_t first = 0;
        if (stap) {
            // Parameter sets at the front go out as one aggregation packet.
            std::vector<uint8_t> agg{24};
            while (first < nals.size() && ((nals[first].first[0] & 0x1F) == 7 || (nals[first].first[0] & 0x1F) == 8)) {
                // In an aggregation packet (type 24) each unit follows its own two-byte length,
                // high byte first.
                agg.push_back(uint8_t(nals[first].second >> 8));
                agg.push_back(uint8_t(nals[first].second));
                agg.insert(agg.end(), nals[first].first, nals[first].first + nals[first].second);
                ++first;
            }
            if (first > 0) AddRtp(out, 2, 96, false, seq++, stampMs, agg.data(), agg.size());
        }
        for (size_t i = first; i < nals.size(); ++i) {
            const uint8_t* nal = nals[i].first;
            const size_t n = nals[i].second;
            const bool lastNal = i + 1 == nals.size();
            auto emit = [&](const uint8_t* a, size_t na, const uint8_t* b, size_t nb, bool marker) {
                ++videoPackets;
                if (fault == MediaFault::kLoss && videoPackets % lossEvery == 0) {
                    // The lost packet still uses up a sequence number, so the receiver sees a gap.
                    // With lossEvery 10, the 10th, 20th and further video packets are left out.
                    ++seq;
                    return;
                }
                const size_t at = out.size();
                AddRtp(out, 2, 96, marker, seq++, stampMs, a, na, b, nb);
                // The offset of 16 skips four framing bytes and the 12-byte RTP header.
                if (fault == MediaFault::kGarbage) DamagePayload(out.data() + at + 16, na + nb);
            };
            if (n <= kMaxRtpPayload) {
                emit(nal, n, nullptr, 0, lastNal);
                continue;
            }
            // Builds FU-A fragments: the indicator keeps the top three bits of the unit's header,
            // and the second byte carries its type with a start (0x80) or end (0x40) bit. A
            // 3000-byte unit with header 65 goes out as 1400, 1400 and 199 bytes behind 7C 85, 7C
            // 05 and 7C 45.
            const uint8_t indicator = uint8_t((nal[0] & 0xE0) | 28);
            // The unit's own header byte is not sent, because the receiver rebuilds it from the
            // two fragment bytes.
            size_t pos = 1;
            while (pos < n) {
                const size_t k = std::min(kMaxRtpPayload, n - pos);
                uint8_t fu[2] = {indicator, uint8_t(nal[0] & 0x1F)};
                if (pos == 1) fu[1] |= 0x80;
                if (pos + k == n) fu[1] |= 0x40;
                // The marker goes on the last packet of the picture and tells the receiver that it
                // is complete.
                emit(fu, 2, nal + pos, k, lastNal && pos + k == n);
                pos += k;
            }
        }
        static const uint8_t audio[80] = {};
        // Audio has its own sequence numbers and bypasses emit, so the loss and garbage faults
        // leave it alone.
        AddRtp(out, 0, 97, true, audioSeq++, stampMs, audio, sizeof audio);
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= std::chrono::seconds(1)) {
            lastReport = now;
            // An RTCP sender report: type 200, with a length field of 6 for seven 32-bit words,
            // the first not counted, which makes 28 bytes.
            uint8_t sr[28] = {0x80, 200, 0, 6};
            PutU32(sr + 8, uint32_t(stampMs));
            out.insert(out.end(), {'$', 3, 0, 28});
            out.insert(out.end(), sr, sr + sizeof sr);
        }
        if (!SendAll(fd, out.data(), out.size())) return;
        // Advances by the 40 ms of the sending schedule. A stalled turn does not get here, so
        // stamp and picture go on from where they stopped.
        stampMs += 1000 / kFps;
        ++sent;
        std::lock_guard g(lock_);
        ++stats_.framesSent;
    }
}

}  // namespace fleetsim
