#pragma once
// The platform client's management commands that the video grid sends (PTZ and
// colour) and the release of their replies. The program binds the platform client
// as a shared library, whose exports are found on first use; a program that links
// it statically (the tests) fills the table itself. An empty entry sends nothing.
#include "platlink/platlink.h"

struct VideoPlatformLink {
    int (*sendPtz)(const char* idno, int channel, int command, int speed, int parameter, void* user,
                   FUNMngMsgCB cb) = nullptr;
    int (*setVideoColor)(const char* idno, int channel, int v1, int v2, int v3, int v4, int v5, void* user,
                         FUNMngMsgCB cb, PLATLINK_HANDLE* handle) = nullptr;
    int (*releaseMsg)(PLATLINK_MngMsg* msg) = nullptr;
    int (*releaseHandle)(PLATLINK_HANDLE handle) = nullptr;
};

// The table, resolved from the loaded platform client on first use.
VideoPlatformLink& VideoPlatform();
