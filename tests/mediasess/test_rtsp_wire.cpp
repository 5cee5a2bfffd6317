// RTSP requests and replies, SDP, interleaved frames, address replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mediasess/addr_reply.h"
#include "mediasess/rtsp_wire.h"

using namespace mediasess;

TEST(RtspWire, SessionAddressIsBase64OfTheSessionText) {
    // Base64 turns three bytes into four characters, so these inputs cover the empty text, two
    // padding signs after one byte, one after two bytes and none after three.
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    // The encoded text keeps the argument order, writes true as 1, and adds two values that no
    // argument gives: the 3 after the session and the closing 0. Host and port stay readable
    // outside the encoding.
    const std::string addr = MakeSessionAddress("S1", "DEV7", 2, 1, true, "10.0.0.5", 6604);
    EXPECT_EQ(addr, "rtsp://10.0.0.5:6604/" + Base64Encode("S1,3,DEV7,2,1,1,0"));
    // Only the first 32 characters of the session text go into the address.
    const std::string longSession(39, 'x');
    // Seven of the 39 characters are dropped and the comma follows directly after the 32nd.
    EXPECT_EQ(MakeSessionAddress(longSession, "D", 0, 0, false, "h", 1),
              "rtsp://h:1/" + Base64Encode(std::string(32, 'x') + ",3,D,0,0,0,0"));
}

TEST(RtspWire, RequestsCarryTheirLines) {
    const std::string a = "rtsp://h:1/QQ==";
    const std::string ua = std::string("User-Agent: ") + kUserAgent + "\r\n";
    struct Case {
        RtspRequest req;
        std::string text;
    };
    // The texts are compared whole, so the order of the header lines is fixed too. An empty
    // session leaves the Session line out, as in the first SETUP. SETUP alone puts a slash after
    // the address, and its channels 2 and 3 become interleaved=2-3. The name and value of
    // SET_PARAMETER travel as a header line, not as a body.
    const Case cases[] = {
        {{kRtspOptions, a, 1}, "OPTIONS " + a + " RTSP/1.0\r\nCSeq: 1\r\n" + ua + "\r\n"},
        {{kRtspDescribe, a, 2}, "DESCRIBE " + a + " RTSP/1.0\r\nCSeq: 2\r\n" + ua + "\r\n"},
        {{kRtspSetup, a, 3, "", 0, 1},
         "SETUP " + a + "/ RTSP/1.0\r\nCSeq: 3\r\n" + ua + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"},
        {{kRtspSetup, a, 4, "77", 2, 3},
         "SETUP " + a + "/ RTSP/1.0\r\nCSeq: 4\r\n" + ua +
             "Session: 77\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        {{kRtspPlay, a, 5, "77"}, "PLAY " + a + " RTSP/1.0\r\nCSeq: 5\r\n" + ua + "Session: 77\r\nRange: npt=0.000-\r\n\r\n"},
        {{kRtspSetParameter, a, 6, "77", 0, 1, "PtzCtrl", "1,2,3"},
         "SET_PARAMETER " + a + " RTSP/1.0\r\nCSeq: 6\r\n" + ua + "Session: 77\r\nPtzCtrl: 1,2,3\r\n\r\n"},
        {{kRtspTeardown, a, 7, "77"}, "TEARDOWN " + a + " RTSP/1.0\r\nCSeq: 7\r\n" + ua + "Session: 77\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildRtspRequest(c.req), c.text);
}

TEST(RtspWire, RepliesAreReadWhenWhole) {
    struct Case {
        std::string bytes;
        ReplyScan result;
        size_t consumed;
        unsigned status;
        int cseq;
        std::string session;
        std::string body;
    };
    // The tab and the space after the colon are skipped, while the timeout part stays in the
    // session value.
    const std::string ok = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession:\t ABC;timeout=60\r\n\r\n";
    // Consumed stays 0 while bytes are missing, so the caller can keep them and scan again with
    // more. In the whole 404 row, 46 bytes of head and 4 of body make 50, and the XX behind them
    // is left for the next scan. Ignored replies are consumed as well, otherwise a stream would
    // stay stuck in front of them.
    const Case cases[] = {
        {ok, ReplyScan::kReply, ok.size(), 200, 3, "ABC;timeout=60", ""},
        {ok.substr(0, 20), ReplyScan::kNeedMore, 0, 0, 0, "", ""},
        {"RTSP/1.0 404 No\r\ncseq:9\r\ncontent-length: 4\r\n\r\nab", ReplyScan::kNeedMore, 0, 0, 0, "", ""},
        {"RTSP/1.0 404 No\r\ncseq:9\r\ncontent-length: 4\r\n\r\nabcdXX", ReplyScan::kReply, 50, 404, 9, "", "abcd"},
        {"RTSP/1.0 200 OK\r\nServer: x\r\n\r\n", ReplyScan::kIgnored, 30, 200, 0, "", ""},        // no CSeq
        {"RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\n", ReplyScan::kIgnored, 28, 200, 0, "", ""},         // CSeq 0
        {"HTTP/1.0 200 OK\r\nCSeq: 2\r\n\r\n", ReplyScan::kIgnored, 28, 0, 2, "", ""},           // no status line
        {"RTSP/1.0\r\nCSeq: 2\r\n\r\n", ReplyScan::kIgnored, 21, 0, 2, "", ""},                  // no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        RtspReply r;
        size_t consumed = 0;
        EXPECT_EQ(ScanRtspReply(c.bytes.data(), c.bytes.size(), r, consumed), c.result);
        EXPECT_EQ(consumed, c.consumed);
        // Status, CSeq, session and body are compared for whole replies only; the other rows are
        // judged by result and consumed length.
        if (c.result == ReplyScan::kReply) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.cseq, c.cseq);
            EXPECT_EQ(r.session, c.session);
            EXPECT_EQ(std::string(r.body), c.body);
        }
    }
}

TEST(RtspWire, SdpScanRecordsTracks) {
    TrackInfo t[2];
    // Audio lands in slot 0 and video in slot 1, and the upper case VIDEO is still recognised. The
    // last media line would replace payload type 96 with 100 if the scan went on past the bogus
    // line.
    ScanSdp("v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726/8000/1\r\n"
            "m=VIDEO 0/2 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\na=x-dimensions:1280,720\r\n"
            "Bogus line\r\nm=video 0 RTP/AVP 100\r\n",
            t);
    EXPECT_TRUE(t[0].present);
    EXPECT_EQ(t[0].payloadType, 97u);
    EXPECT_EQ(t[0].encoding, "G726");
    EXPECT_EQ(t[0].clockRate, 8000u);
    EXPECT_EQ(t[1].payloadType, 96u);  // the scan stopped at the bogus line
    EXPECT_EQ(t[1].encoding, "H264");
    EXPECT_EQ(t[1].width, 1280);
    EXPECT_EQ(t[1].height, 720);
    EXPECT_DOUBLE_EQ(t[1].frameRate, 25);
    TrackInfo none[2];
    ScanSdp("v=0\r\ns=-\r\n", none);  // no media lines: nothing recorded
    EXPECT_FALSE(none[0].present || none[1].present);
}

TEST(RtspWire, InterleavedScanResynchronises) {
    std::vector<uint8_t> s = {'$', 2, 0, 3, 'a', 'b', 'c', 0x11, 0x22, '$', 0, 0, 1, 'z', 'R', 't', 'S', 'p', '/'};
    std::vector<std::pair<int, std::string>> frames;
    // A frame is a dollar sign, a channel byte, a length of two bytes with the high one first,
    // then the payload. Here 7 bytes of frame, 2 stray bytes and 5 bytes of frame make the 14
    // consumed. The scan halts before the RTSP text, matched whatever its case, so that the reply
    // scan can take it.
    auto scan = ScanInterleaved(s.data(), s.size(), [&](int ch, const uint8_t* b, size_t n) {
        frames.emplace_back(ch, std::string(reinterpret_cast<const char*>(b), n));
    });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::pair<int, std::string>{2, "abc"}));
    EXPECT_EQ(frames[1], (std::pair<int, std::string>{0, "z"}));
    EXPECT_EQ(scan.skipped, 2u);
    EXPECT_TRUE(scan.rtspFollows);
    EXPECT_EQ(scan.consumed, 14u);
    // An incomplete frame waits.
    const uint8_t part[] = {'$', 2, 0, 9, 1, 2};
    frames.clear();
    // The header promises 9 payload bytes and only 2 are there, so nothing is delivered or
    // consumed and the same bytes can be offered again once more have arrived.
    scan = ScanInterleaved(part, sizeof part, [&](int ch, const uint8_t*, size_t) { frames.emplace_back(ch, ""); });
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(scan.consumed, 0u);
}

TEST(RtspWire, SenderReportAnswer) {
    uint8_t sr[28];
    for (int i = 0; i < 28; ++i) sr[i] = uint8_t(i);
    // 200 is the RTCP packet type of a sender report; the other bytes count upwards so that a copy
    // from the wrong offset shows.
    sr[1] = 200;
    uint8_t out[32];
    ASSERT_TRUE(MakeSenderReportAnswer(sr, sizeof sr, out));
    // The answer is an interleaved frame on channel 3 with 28 bytes of payload: 4 new header
    // bytes, then the 24 bytes of the report from offset 4. With the 4 bytes of framing that fills
    // the 32 byte buffer exactly.
    const uint8_t head[8] = {'$', 3, 0, 28, 0x81, 200, 0, 24};
    EXPECT_EQ(std::memcmp(out, head, 8), 0);
    EXPECT_EQ(std::memcmp(out + 8, sr + 4, 24), 0);
    EXPECT_FALSE(MakeSenderReportAnswer(sr, 27, out));  // too short to answer
    sr[1] = 201;
    EXPECT_FALSE(MakeSenderReportAnswer(sr, sizeof sr, out));
}

TEST(AddrReply, ReadOnlyWhatIsThere) {
    // The message is a 48 byte header, a record starting at 48, and the server value in the last
    // four bytes from 252. The zero fill ends the copied address texts and leaves byte 4, the
    // result, at 0, which means accepted. The port has its low byte first, so 0x34, 0x12 reads as
    // 0x1234.
    std::vector<uint8_t> m(256, 0);
    m[0] = '#';
    m[1] = 0x08;
    m[5] = 3;
    m[6] = 2;
    std::memcpy(&m[48 + 4], "192.168.1.2", 11);
    std::memcpy(&m[48 + 132], "10.0.0.1", 8);
    m[48 + 198] = 0x34;
    m[48 + 199] = 0x12;
    m[252] = 7;
    AddrReply r;
    ASSERT_EQ(ParseAddrReply(m.data(), m.size(), r), AddrReplyCheck::kOk);
    EXPECT_EQ(r.lan, "192.168.1.2");
    EXPECT_EQ(r.client1, "10.0.0.1");
    EXPECT_EQ(r.port, 0x1234);
    EXPECT_EQ(r.serverValue, 7u);
    // An accepting reply too short for the record and the server value is refused.
    EXPECT_EQ(ParseAddrReply(m.data(), 252, r), AddrReplyCheck::kShort);
    // A refusing reply needs only its header.
    m[4] = 2;
    ASSERT_EQ(ParseAddrReply(m.data(), 48, r), AddrReplyCheck::kOk);
    EXPECT_EQ(r.result, 2);
    m[6] = 3;
    // With byte 6 changed from 2 to 3 even a message of full length is no longer taken for a
    // reply.
    EXPECT_EQ(ParseAddrReply(m.data(), m.size(), r), AddrReplyCheck::kNotReply);
    EXPECT_EQ(ParseAddrReply(m.data(), 47, r), AddrReplyCheck::kNotReply);
}
