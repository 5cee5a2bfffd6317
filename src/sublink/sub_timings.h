#pragma once
// The subscription library's periods in milliseconds. The defaults are the
// protocol's; tests shorten them (set before subscriptions start).
#include <cstdint>

#include "sublink/sublink.h"

namespace sublink {

struct Timings {
    uint32_t registerRetryMs = 20000;  // no register reply / register again
    uint32_t keepAliveMs = 5000;
    uint32_t silenceMs = 60000;        // nothing received while registered
    uint32_t listConnectMs = 5000;     // device-list connect completion
    uint32_t listRetryMs = 10000;      // between device-list connect attempts
    uint32_t listReplyMs = 10000;      // device-list reply after the connection was made
    uint32_t housekeepingMs = 5000;    // retired connections
};

// Process-wide; exported so that tests of the library and its users can shorten it.
__attribute__((visibility("default"))) Timings& GetTimings();

}  // namespace sublink
