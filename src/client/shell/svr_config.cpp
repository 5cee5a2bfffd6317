/*
 * Turns the server's configuration word into yes/no answers for the menus and pages that ask.
 */
#include "svr_config.h"

#include <cstring>

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

CSvrConfig& CSvrConfig::Instance() {
    static CSvrConfig instance;
    return instance;
}

void CSvrConfig::SetConfig(const void* record) {
    if (!record) return;
    uint8_t b[4];
    std::memcpy(b, record, 4);
    // Built byte by byte, so the host's byte order does not matter: bytes 05 00 00 00 give word 5,
    // bits 0 and 2 set.
    SetWord(int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
}

int CSvrConfig::IsMapMarkerEnable() const {
    if (COMMONVERSION_IsVersions(edition::kNoRealStrip)) return 0;
    return Bit(0);
}
int CSvrConfig::IsResetEnable() const { return Bit(1); }
int CSvrConfig::IsDownSvrEnable() const { return Bit(2); }
int CSvrConfig::IsFlowEnable() const { return Bit(3); }
