// RTSP requests and replies, SDP scan and the interleaved frame scan.
#include "mediasess/rtsp_wire.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace mediasess {
namespace {

// The casts to unsigned char matter: std::tolower is undefined for negative values, and a plain
// char above 127 may be negative.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && IEquals(text.substr(0, prefix.size()), prefix);
}

// Decimal digits after optional blanks; false when there are none. Values past
// the type's range saturate.
bool ReadUnsigned(std::string_view text, size_t& pos, uint64_t& value) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // The start is noted after the blanks, so a text of blanks alone counts as having no digits
    // and gives false.
    size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Once the value reaches 2^40, further digits are stepped over but no longer added. The
        // largest result is therefore below 2^40 * 10, which cannot overflow 64 bits, and `pos`
        // still ends behind the whole number.
        if (value < (uint64_t(1) << 40)) value = value * 10 + uint64_t(text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// The status number of "RTSP/<version> <number>".
bool ReadStatus(std::string_view line, unsigned& status) {
    // For "RTSP/1.0 200 OK" the scan starts at position 5, steps over the token "1.0" and reads
    // 200; the reason text is not looked at. The prefix is compared with its case.
    if (line.substr(0, 5) != "RTSP/") return false;
    size_t pos = 5;
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t tokenStart = pos;
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    // A line that ends right after "RTSP/" has no version token and is refused.
    if (pos == tokenStart) return false;
    uint64_t v = 0;
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t p = pos;
    if (!ReadUnsigned(line, p, v)) return false;
    status = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(v);
    return true;
}

// Lines are split at '\n' alone, so a CRLF ending leaves one '\r' here. A line that ended with a
// bare '\n' passes unchanged.
std::string_view TrimCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters go out for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (size_t rest = bytes.size() - i) {
        // One or two bytes are left over, and the missing ones count as zero bits. The single byte
        // "M" (0x4D) gives the indexes 19 and 16, so "TQ" followed by two '=' signs; two bytes
        // give three characters and one '='.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The text that gets encoded for session "S1", device "D7", channel 0, stream 1 with audio is
// "S1,3,D7,0,1,1,0". Only the first 32 characters of the session are used, and the fields are
// joined by commas without any escaping.
std::string MakeSessionAddress(std::string_view session, std::string_view devIdno, int channel, int streamType,
                               bool audioFlag, std::string_view host, uint16_t port) {
    std::string text;
    text.append(session.substr(0, 32));
    text += ",3,";
    text.append(devIdno);
    for (const std::string& part : {std::to_string(channel), std::to_string(streamType)}) {
        text += ',';
        text += part;
    }
    text += audioFlag ? ",1,0" : ",0,0";
    std::string address = "rtsp://";
    address.append(host);
    address += ':';
    address += std::to_string(port);
    address += '/';
    address += Base64Encode(text);
    // The limit covers the whole address, scheme and host included, so a longer one loses its end.
    if (address.size() > kRtspTextMax) address.resize(kRtspTextMax);
    return address;
}

std::string BuildRtspRequest(const RtspRequest& r) {
    static const char* const kMethods[] = {"", "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "SET_PARAMETER", "TEARDOWN"};
    std::string out;
    out.reserve(256 + r.address.size());
    // A kind outside the enum falls back to index 1, OPTIONS, which keeps the table access in
    // range; the empty entry at 0 only lines the names up with the enum values.
    out += kMethods[r.kind >= kRtspOptions && r.kind <= kRtspTeardown ? r.kind : 1];
    out += ' ';
    if (r.kind == kRtspSetup && !r.url.empty()) {
        out.append(r.url);
    } else {
        out.append(r.address);
        if (r.kind == kRtspSetup) out += '/';  // the track name is empty
    }
    out += " RTSP/1.0\r\nCSeq: " + std::to_string(r.cseq) + "\r\nUser-Agent: " + kUserAgent + "\r\n";
    // SETUP carries the session line only once there is an id to send. PLAY, SET_PARAMETER and
    // TEARDOWN write it even when the id is empty, and OPTIONS and DESCRIBE leave it out.
    const bool withSession = r.kind == kRtspSetup ? !r.session.empty() : (r.kind >= kRtspPlay);
    if (withSession) {
        out += "Session: ";
        out.append(r.session);
        out += "\r\n";
    }
    switch (r.kind) {
    case kRtspSetup:
        out += "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(r.channelLow) + "-" +
               std::to_string(r.channelHigh) + "\r\n";
        break;
    case kRtspPlay:
        out += "Range: npt=0.000-\r\n";
        break;
    case kRtspSetParameter:
        // The parameter travels as a header line of its own, before the closing blank line; the
        // request has no body and no Content-Length.
        out.append(r.paramName);
        out += ": ";
        out.append(r.paramValue);
        out += "\r\n";
        break;
    default:
        break;
    }
    out += "\r\n";
    return out;
}

// The header must be complete up to its blank line before anything is read from it. On kNeedMore
// `consumed` stays 0, so the caller can scan the same bytes again once more have arrived; `reply`
// may be partly filled by then and is not to be used.
ReplyScan ScanRtspReply(const char* data, size_t length, RtspReply& reply, size_t& consumed) {
    consumed = 0;
    reply = RtspReply{};
    const std::string_view all(data, length);
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string_view::npos) return ReplyScan::kNeedMore;
    const size_t headerLen = end + 4;
    // The closing blank line is cut off, so the last header line has no '\n' and ends the loop
    // through npos. Data that begins with "\r\n\r\n" gives one empty line, which fails as a status
    // line: the four bytes are consumed and ignored.
    const std::string_view header = all.substr(0, end);

    bool haveStatus = false, haveCSeq = false, haveLength = false;
    uint64_t contentLength = 0;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart <= header.size()) {
        size_t nl = header.find('\n', lineStart);
        std::string_view line = TrimCr(header.substr(lineStart, nl == std::string_view::npos ? std::string_view::npos
                                                                                           : nl - lineStart));
        if (first) {
            haveStatus = ReadStatus(line, reply.status);
            first = false;
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view name = line.substr(0, colon);
            size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            std::string_view value = line.substr(v);
            uint64_t number = 0;
            size_t p = 0;
            if (IEquals(name, "CSeq")) {
                // A CSeq of 0 is treated like a missing one, which turns the whole reply into
                // kIgnored.
                if (ReadUnsigned(value, p, number) && number != 0) {
                    reply.cseq = number > 0x7FFFFFFF ? 0x7FFFFFFF : int(number);
                    haveCSeq = true;
                }
            } else if (IEquals(name, "Content-Length")) {
                if (ReadUnsigned(value, p, number)) {
                    contentLength = number;
                    haveLength = true;
                }
            } else if (IEquals(name, "Session")) {
                reply.session = std::string(value.substr(0, kRtspTextMax));
            } else if (IEquals(name, "Content-Base") ||
                       (IEquals(name, "Content-Location") && reply.contentBase.empty())) {
                // Content-Base overwrites whatever is there, while Content-Location fills only an
                // empty value, so Content-Base wins whichever of the two comes first.
                reply.contentBase = std::string(value.substr(0, 1024));
            }
        }
        if (nl == std::string_view::npos) break;
        lineStart = nl + 1;
    }
    if (haveLength) {
        // Comparing with what remains after the header avoids adding a huge Content-Length to
        // `headerLen`, which could overflow. With a 60-byte header, a length of 100 and 120 bytes
        // at hand, 60 remain and the reply has to wait.
        if (contentLength > length - headerLen) return ReplyScan::kNeedMore;
        reply.body = all.substr(headerLen, size_t(contentLength));
        consumed = headerLen + size_t(contentLength);
    } else {
        // Without a Content-Length the reply ends at its blank line, and whatever follows belongs
        // to the next scan.
        consumed = headerLen;
    }
    return haveStatus && haveCSeq ? ReplyScan::kReply : ReplyScan::kIgnored;
}

std::string SessionId(std::string_view value) {
    // Without a ';' find gives npos and substr keeps the whole value. "1234 ;timeout=60" becomes
    // "1234".
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
}

std::string ResolveControl(std::string_view base, std::string_view control) {
    if (control.empty()) return {};
    if (control == "*") return std::string(base);
    if (IStartsWith(control, "rtsp://") || IStartsWith(control, "rtsps://")) return std::string(control);
    // The relative case is plain joining: base ".../live" and control "track1" give
    // ".../live/track1", and a base that already ends in '/' gets no second one. Segments such as
    // ".." are not resolved.
    std::string url(base);
    if (url.empty() || url.back() != '/') url += '/';
    url.append(control);
    return url;
}

void ScanSdp(std::string_view body, TrackInfo tracks[2]) {
    // The track that attribute lines currently belong to. It is null before the first "m=" line,
    // so session-level attributes are passed over.
    TrackInfo* current = nullptr;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        std::string_view line = TrimCr(body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        pos = nl == std::string_view::npos ? body.size() : nl + 1;
        if (line.empty()) continue;
        // A line that is not of the form "x=" ends the scan; what was recorded up to there stays.
        if (line.size() < 2 || !std::islower(static_cast<unsigned char>(line[0])) || line[1] != '=') break;
        // sscanf needs a terminated string, which a view into the body does not offer.
        const std::string text(line.substr(0, 1024));
        if (text[0] == 'm') {
            char media[64] = {};
            unsigned short port = 0;
            unsigned pt = 0;
            // Cleared first, so that the attributes of a medium not recognised below are not
            // credited to the track before it.
            current = nullptr;
            // The second pattern takes the "port/count" form, at whose slash the first one stops.
            if (std::sscanf(text.c_str(), "m=%63s %hu RTP/AVP %u", media, &port, &pt) == 3 ||
                std::sscanf(text.c_str(), "m=%63s %hu/%*u RTP/AVP %u", media, &port, &pt) == 3) {
                // RTP payload types have seven bits, so 128 and above cannot occur in a packet.
                if (pt < 128) {
                    std::string_view name(media);
                    if (IStartsWith(name, "video")) current = &tracks[1];
                    else if (IStartsWith(name, "audio")) current = &tracks[0];
                    if (current) {
                        current->payloadType = pt;
                        current->present = true;
                    }
                }
            }
            continue;
        }
        if (!current || text[0] != 'a') continue;
        if (IStartsWith(line, "a=control:")) {
            std::string_view v = line.substr(10);
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            current->control = std::string(v.substr(0, 1024));
            continue;
        }
        if (IStartsWith(line, "a=fmtp:")) {
            const size_t at = line.find("sprop-parameter-sets=");
            if (at != std::string_view::npos) {
                // 21 is the length of "sprop-parameter-sets=". The value runs to the next ';', so
                // '=' padding inside it is kept.
                std::string_view v = line.substr(at + 21);
                v = v.substr(0, v.find(';'));
                while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
                current->paramSets = std::string(v.substr(0, 4096));
            }
            continue;
        }
        unsigned pt = 0, clock = 0, extra = 0;
        char encoding[64] = {};
        double a = 0, b = 0;
        int w = 0, h = 0;
        float rate = 0;
        int irate = 0;
        // "a=rtpmap:96 H264/90000" fills three fields: 96, "H264" and 90000. The fourth is
        // optional, and without a clock the rate keeps its earlier value.
        int n = std::sscanf(text.c_str(), "a=rtpmap: %u %63[^/]/%u/%u", &pt, encoding, &clock, &extra);
        if (n >= 2) {
            current->encoding = encoding;
            if (n >= 3) current->clockRate = clock;
        } else if (std::sscanf(text.c_str(), "a=range: npt = %lg - %lg", &a, &b) >= 1) {
            // One number is enough: an open range such as "npt=0-" leaves `b` at 0, so a range end
            // of 0 can mean that no end was given.
            current->rangeStart = a;
            current->rangeEnd = b;
        } else if (std::sscanf(text.c_str(), "a=x-dimensions:%d,%d", &w, &h) == 2) {
            current->width = w;
            current->height = h;
        } else if (std::sscanf(text.c_str(), "a=framerate: %f", &rate) == 1 ||
                   std::sscanf(text.c_str(), "a=framerate:%f", &rate) == 1) {
            current->frameRate = rate;
        } else if (std::sscanf(text.c_str(), "a=x-framerate: %d", &irate) == 1) {
            current->frameRate = irate;
        }
    }
}

bool LooksLikeRtsp(const uint8_t* text, size_t length) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so both cases match with one
    // comparison each.
    return length >= 4 && (text[0] | 0x20) == 'r' && (text[1] | 0x20) == 't' && (text[2] | 0x20) == 's' &&
           (text[3] | 0x20) == 'p';
}

InterleavedScan ScanInterleaved(const uint8_t* data, size_t length,
                                const std::function<void(int, const uint8_t*, size_t)>& frame) {
    InterleavedScan scan;
    size_t pos = 0;
    // `pos` never passes `length`, so the unsigned difference cannot wrap. Five bytes are
    // required, one more than the head, so an empty frame at the very end waits until another byte
    // follows.
    while (length - pos >= 5) {
        const uint8_t* p = data + pos;
        if (p[0] == '$') {
            const size_t n = size_t(p[2]) << 8 | p[3];
            // The head 24 00 05 DC announces 1500 bytes on channel 0 and takes up 1504 in all. If
            // fewer have arrived, `pos` stays on the '$' and the frame is scanned again from its
            // head next time.
            if (n > length - pos - 4) break;
            frame(p[1], p + 4, n);
            pos += 4 + n;
            continue;
        }
        if (LooksLikeRtsp(p, length - pos)) {
            scan.rtspFollows = true;
            break;
        }
        // Neither a frame nor a reply starts here: move one byte on and look again, until the
        // stream is back in step.
        ++pos;
        ++scan.skipped;
    }
    scan.consumed = pos;
    return scan;
}

bool MakeSenderReportAnswer(const uint8_t* report, size_t length, uint8_t out[32]) {
    // The length is tested before the type byte is read. 28 bytes are needed because bytes 4 to 27
    // of the report are copied below.
    if (length < 28 || report[1] != 200) return false;
    out[0] = '$';
    out[1] = 3;
    out[2] = 0;
    // The length in the '$' head leaves out its own four bytes: 4 bytes of report head and 24
    // copied bytes make 28, and 32 in `out`.
    out[3] = 28;
    out[4] = 0x81;
    out[5] = 200;
    out[6] = 0;
    out[7] = 24;
    std::memcpy(out + 8, report + 4, 24);
    return true;
}

}  // namespace mediasess
