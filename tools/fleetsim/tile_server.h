#pragma once
// A small HTTP server of generated map tiles for the map's tests and the demo:
// GET /tile/{z}/{x}/{y}.png answers a 256 x 256 PNG (a checker coloured by zoom,
// with the tile's edges drawn); anything else gets 404. One connection at a time,
// closed after each answer.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace fleetsim {

class TileServer {
public:
    TileServer() = default;
    ~TileServer();
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    // Listens on bind:port (0: a free port); false when the socket cannot be made.
    bool Start(const std::string& bindAddress, uint16_t port);
    void Stop();
    uint16_t port() const { return port_; }
    int served() const { return served_; }

    // The PNG of one tile (empty for a tile outside its zoom's grid).
    static std::vector<uint8_t> MakeTile(int z, int x, int y);

private:
    void Run();
    void Serve(int fd);
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

}  // namespace fleetsim
