#pragma once
// The JT/T 808 message bodies the client's JT808 windows sent to terminals: they
// travel as transparent data commands (2/36) whose value is the message id.
#include <cstdint>
#include <string>
#include <vector>

#include "sim_mgr.h"

namespace fleetsim {

struct Jt808Body {
    std::string device;
    uint16_t message = 0;  // 0x8203, 0x8300 or 0x8500
    std::vector<uint8_t> body;
};

bool IsJt808DownMessage(int value);
// In the order received; `device` empty: every device.
std::vector<Jt808Body> Jt808Bodies(const SimMgr& mgr, const std::string& device = {});

}  // namespace fleetsim
