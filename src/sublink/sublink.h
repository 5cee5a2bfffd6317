#pragma once
// Subscription client library: the exported interface.
#if defined(SUBLINK_BUILDING)
#define SUBLINK_API extern "C" __attribute__((visibility("default")))
#else
#define SUBLINK_API extern "C"
#endif

// The session text that the subscriptions' command headers carry.
SUBLINK_API int SUBLINK_SetSession(const char* szSession);
