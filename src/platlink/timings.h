#pragma once
// The library's waits and periods in milliseconds. The defaults are the protocol's;
// tests shorten them so that silence and relogin can be seen in seconds.
#include <atomic>
#include <cstdint>

namespace platlink {

struct Timings {
    // login channel
    uint32_t loginSendWaitMs = 5000;
    uint32_t loginReplyWaitMs = 5000;
    uint32_t keepAliveMs = 10000;
    uint32_t silenceMs = 30000;
    uint32_t reloginMs = 10000;
    uint32_t loginPollMs = 1000;
    // request operations
    uint32_t resolveMs = 10000;
    uint32_t tcpConnectMs = 10000;
    uint32_t tcpSendMs = 30000;
    uint32_t tcpRecvMs = 30000;
    uint32_t udpReplyMs = 10000;
    uint32_t listConnectMs = 5000;
    // HTTP commands
    uint32_t httpConnectMs = 10000;
    uint32_t httpSendMs = 10000;
    uint32_t httpSilenceMs = 30000;
    // data channels and directory queries
    uint32_t dataSilenceMs = 60000;
    uint32_t dataKeepAliveMs = 4000;
    uint32_t dataRetryPauseMs = 1000;
    uint32_t dataConnectMs = 10000;
    uint32_t dirSilenceMs = 60000;
    uint32_t dirKeepAliveMs = 3000;
    uint32_t dirReplyMs = 12000;
    // management commands
    uint32_t mngScanMs = 500;
    uint32_t mngResendMs = 10000;
    uint32_t mngTimeoutMs = 21000;
    // the superior-platform business requests: the operator waits for these, so they are
    // given up this long after they first went, resent or not
    uint32_t mngBusinessAnswerMs = 8000;
};

// Process-wide; set before the objects that read it are started.
Timings& GetTimings();

// Retry count of repeated requests (2 unless set between 1 and 10).
int GetRetryCount();
void SetRetryCount(int count);

}  // namespace platlink
