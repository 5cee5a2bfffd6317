#pragma once
// The library's waits and periods in milliseconds. The defaults are the protocol's;
// tests shorten them so that failures and reconnections show in seconds.
#include <cstdint>

namespace mediasess {

struct Timings {
    uint32_t addrReplyMs = 5000;    // wait for an address reply
    uint32_t addrRetryMs = 5000;    // pause between address requests
    uint32_t connectMs = 5000;      // per address of the media server
    uint32_t firstReplyMs = 10000;  // from the connection to the session's acceptance
    uint32_t purgeMs = 5000;        // registry purge of unused connection objects
    uint32_t keepAliveMs = 5000;    // keep-alive packets of the "@@@" sessions
    // A connected session that receives nothing for this long is treated as lost.
    uint32_t silenceMs = 10000;
    uint32_t timerWaitMs = 1000;    // the snapshot timer's checker and the query queue's wait
    uint32_t deliverWaitMs = 100;   // the snapshot timer's deliverer wait
    uint32_t poolTrimMs = 300000;   // trim of the snapshot object pool
    uint32_t endRetryMs = 15000;    // an end packet this much before the record's end is early
    // An end packet this much before the end of a span asked for is early: the last
    // frame lies up to a frame interval before the span's end, and a record's end is
    // given in whole seconds.
    uint32_t spanEndSlackMs = 2000;
    // File channels (searches and downloads).
    uint32_t chanReplyMs = 10000;    // reply to a data-server or server-address request
    uint32_t chanRetryMs = 500;      // pause after an unanswered data-server request
    uint32_t chanConnectMs = 5000;   // per address of the data server
    uint32_t chanIoMs = 10000;       // send of a request and receive of its reply header
    uint32_t chanRoundMs = 1000;     // pause between the connect rounds of a channel
    uint32_t chanSilenceMs = 60000;  // a stream that moves no data this long is lost (keep-alives do not count)
    uint32_t chanKeepMs = 4000;      // keep-alives of a data channel
    uint32_t dirKeepMs = 3000;       // keep-alives of a server search stream
    uint32_t dirReplyMs = 12000;     // reply header of a server search
    uint32_t progressMs = 1000;      // download progress messages
};

// Process-wide; set before sessions start.
Timings& GetTimings();

}  // namespace mediasess
