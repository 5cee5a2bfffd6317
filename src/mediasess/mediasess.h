#pragma once
// Media session library: the exported interface.
#if defined(MEDIASESS_BUILDING)
#define MEDIASESS_API extern "C" __attribute__((visibility("default")))
#else
#define MEDIASESS_API extern "C"
#endif

// The server that media requests go to, and the session text their headers carry.
MEDIASESS_API int MEDIASESS_SetDirSvr(const char* szHost, unsigned short usPort);
MEDIASESS_API int MEDIASESS_SetSession(const char* szSession);
