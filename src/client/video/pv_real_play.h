#pragma once
// The live player of a video window: opens the channel the operator chose, keeps it
// in a small file per window ("real_<page>_<index + 1>" in the preview folder) so the
// window can reopen it at the next start, and adds its items to the window's menu.
// The file's record holds the vehicle id of the channel (0: none).
#include <cstdint>
#include <string>

#include "pv_play.h"

#pragma pack(push, 1)
struct _tagRealPlayInfo {
    int32_t nDevID;
    int32_t nChannel;
    int32_t bMainStream;
};
#pragma pack(pop)
static_assert(sizeof(_tagRealPlayInfo) == 12, "_tagRealPlayInfo is 12 bytes");

class CPVRealPlay : public CPVPlay {
public:
    explicit CPVRealPlay(IPVPlayOwner* owner);
    ~CPVRealPlay() override;

    int Stop() override;
    void AppendMenu(portui::CMenu& menu, int& position) override;
    int GetChannel(fleetbase::VehicleId& vehicleId, int& channel) override;
    int CaptureBMP(const std::wstring& path) override;
    int CaptureJPEG(const std::wstring& path);

    int StartRealPlay(fleetbase::VehicleId vehicleId, int channel, int mainStream);
    int OpenReal(fleetbase::VehicleId vehicleId, int channel, int stream);
    int Restart();
    int StopRealPlay();
    void CloseDecoder();
    void SetChannel(fleetbase::VehicleId vehicleId, int channel, int mainStream);
    void UpdateTitle();
    uint32_t GetStartTick() const { return m_dwStartTick; }
    void RestartTick();

    void LoadLast();
    void SaveLast();
    void ForgetLast();
    std::string LastPath() const;

    bool IsOpened() const { return m_bOpened != 0; }
    int MainStream() const { return m_bMainStream; }
    // The remembered channel's vehicle (none when the window remembers no channel).
    fleetbase::VehicleId StoredVehicle() const { return m_vehicleId; }
    int StoredChannel() const { return m_nChannel; }

protected:
    bool DropWhileWaiting(int frameType) const override;

private:
    int m_bMainStream = 1;
    int m_bOpened = 0;
    uint32_t m_dwStartTick = 0;
};
