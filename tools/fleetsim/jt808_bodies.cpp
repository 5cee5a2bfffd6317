/*
 * Picks the transparent commands that carry one of three message ids and returns them as message
 * bodies, in the order TransparentCommands gives them.
 */
#include "jt808_bodies.h"

#include "device_commands.h"

namespace fleetsim {

bool IsJt808DownMessage(int value) { return value == 0x8203 || value == 0x8300 || value == 0x8500; }

std::vector<Jt808Body> Jt808Bodies(const SimMgr& mgr, const std::string& device) {
    std::vector<Jt808Body> out;
    for (const TransparentCommand& t : TransparentCommands(mgr, device)) {
        // Checked before the cast to 16 bits: 0x18300 is dropped, not shortened to 0x8300.
        if (!IsJt808DownMessage(t.value)) continue;
        out.push_back(Jt808Body{t.device, uint16_t(t.value), t.data});
    }
    return out;
}

}  // namespace fleetsim
