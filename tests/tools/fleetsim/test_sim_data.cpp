// The simulator's upload channel as a client sees it: the setting of an uploaded
// parameter file on a device reports progress and a result, unless the device is set
// to answer nothing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_config.h"
#include "fleet.h"
#include "platlink/cmd_head.h"
#include "sim_data.h"
#include "sim_util.h"

namespace {

using fleetsim::kHead;

// The packet types the server sent after the channel's head, up to its close.
std::vector<uint8_t> SetUploadedFile(fleetsim::SimData& data, const std::string& device) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {0xFF};
    std::vector<uint8_t> body(300, 0);
    fleetsim::PutU32(body.data(), 4);  // the setting of an uploaded parameter file
    fleetsim::PutText(&body[4], 32, device);
    fleetsim::PutText(&body[40], 260, "upload_3.bin");
    const auto head = fleetsim::Message(3, 7, 0, 0, "", body.size());
    std::atomic<bool> stop{false};
    std::thread server([&] {
        data.HandleTcp(fds[0], head.data(), body, "admin", "127.0.0.1", 0, stop);
        close(fds[0]);
    });
    std::vector<uint8_t> in;
    uint8_t buf[4096];
    // the channel's head, then the client's end of the file
    for (size_t need = kHead + 4; in.size() < need;) {
        const ssize_t k = recv(fds[1], buf, sizeof buf, 0);
        if (k <= 0) break;
        in.insert(in.end(), buf, buf + k);
    }
    uint8_t end[8];
    platlink::MakePackHead(end, 14, sizeof end);
    EXPECT_EQ(send(fds[1], end, sizeof end, MSG_NOSIGNAL), ssize_t(sizeof end));
    shutdown(fds[1], SHUT_WR);  // the server's wait for more ends with this
    for (ssize_t k; (k = recv(fds[1], buf, sizeof buf, 0)) > 0;) in.insert(in.end(), buf, buf + k);
    server.join();
    close(fds[1]);
    std::vector<uint8_t> types;
    for (size_t at = kHead + 4; at + 8 <= in.size();) {
        const uint32_t len = platlink::GetPackLen(&in[at]);
        if (len < 8) break;
        types.push_back(platlink::GetPackType(&in[at]));
        at += len;
    }
    return types;
}

TEST(SimUploadChannel, SettingAnUploadedParameterFileAnswersOnlyWhenTheDeviceDoes) {
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(1, 1, 1, 1);
    fleetsim::SimData data(fleet);
    const std::string device = fleet.vehicles[0].devices[0].idno;
    const struct {
        const char* name;
        fleetsim::DeviceConfigSwitch sw;
        std::vector<uint8_t> types;
    } cases[] = {
        {"answers", {}, {20, 20, 20, 19}},
        {"answers nothing", {true, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        fleetsim::SetDeviceConfigSwitch(device, c.sw);
        EXPECT_EQ(SetUploadedFile(data, device), c.types) << c.name;
    }
    fleetsim::SetDeviceConfigSwitch(device, {});
}

}  // namespace
