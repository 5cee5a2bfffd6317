/*
 * Fills the fixed-size status record of a simulated device and keeps a reply delay per device
 * behind a mutex. The made-up values come from a hash of the device's identity, so they need no
 * storage and repeat from call to call; channel count and online state are read from the device.
 * The delays are only stored and looked up here, and the waiting is left to the caller.
 */
#include "device_status.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "sim_util.h"

namespace fleetsim {
namespace {

std::mutex& DelayLock() {
    static std::mutex m;
    return m;
}
std::map<std::string, int>& Delays() {
    static std::map<std::string, int> d;
    return d;
}

void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }

// Copies without a terminator. Callers pass one byte less than the slot, 63 of 64 for example, so
// the zero left by the memset ends even a text that was cut.
void PutField(uint8_t* p, size_t width, const std::string& text) {
    std::memcpy(p, text.data(), std::min(width, text.size()));
}

uint32_t Seed(const std::string& idno) {
    uint32_t h = 2166136261u;
    for (unsigned char c : idno) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

void FillDevStatus(const Device& dev, uint8_t* r) {
    std::memset(r, 0, kDevStatusSize);
    const uint32_t seed = Seed(dev.idno);
    const int channels = int(dev.channels.size());
    char text[64];
    std::snprintf(text, sizeof text, "T5.%u.%u build 2026%02u%02u", seed % 5, (seed >> 3) % 20, 1 + (seed >> 8) % 12,
                  1 + (seed >> 12) % 28);
    PutField(r, 63, text);
    // two disks: an SD card and a hard disk; the second entry of every third device is empty
    const bool secondDisk = seed % 3 != 0;
    PutField(r + 64, 63, secondDisk ? "SD1|HDD1" : "SD1");
    r[128] = 1;  // machine kind, uint16
    r[132] = uint8_t(secondDisk ? 2 : 1);
    r[133] = uint8_t(channels);
    PutI32(r + 172, 1);  // wireless module present
    PutI32(r + 176, int32_t(seed % 6));
    std::snprintf(text, sizeof text, "10.%u.%u.%u", (seed >> 4) % 250, (seed >> 12) % 250, 1 + (seed >> 20) % 250);
    PutField(r + 184, 31, text);
    const bool wifi = (seed >> 1) % 2 != 0;
    PutI32(r + 216, wifi ? 1 : 0);
    if (wifi) PutField(r + 256, 31, "192.168.1." + std::to_string(2 + seed % 200));
    // disk entries: total (24 bits) and free, in hundredths
    PutI32(r + 288, 3200000);
    // The remainder is at most 999, so the free space stays between 2201000 and 3200000 and cannot
    // exceed the total.
    PutI32(r + 292, int32_t(3200000 - (seed % 1000) * 1000));
    if (secondDisk) {
        PutI32(r + 296, 6400000);
        PutI32(r + 300, int32_t(2000000 + (seed % 100) * 10000));
    }
    // channels: every channel records, the video of online devices is there
    const uint32_t all = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    // One bit per channel from bit 0: 4 channels give 0xF. From 32 channels on the full mask is
    // used, because shifting a 32-bit value by 32 is undefined.
    PutU32(r + 352, all);
    PutU32(r + 356, dev.online ? all : 0);
    PutI32(r + 360, int32_t(seed % 5000));
}

void SetDevStatusDelay(const std::string& idno, int ms) {
    std::lock_guard g(DelayLock());
    if (ms > 0) Delays()[idno] = ms;
    else Delays().erase(idno);
}

int DevStatusDelay(const std::string& idno) {
    std::lock_guard g(DelayLock());
    auto it = Delays().find(idno);
    return it == Delays().end() ? 0 : it->second;
}

void ClearDevStatusDelays() {
    std::lock_guard g(DelayLock());
    Delays().clear();
}

}  // namespace fleetsim
