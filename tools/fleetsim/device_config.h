#pragma once
// The devices' parameters as the configuration pages reach them: a per-device store
// behind the transparent configuration command (2/46), whose 1028-byte records
// (a length and up to 1024 bytes, in whatever format the page speaks: key-value
// text or JT/T 808 parameter bodies) are kept and answered unchanged; the
// configuration file of each device that the configuration download sends and the
// setting of an uploaded parameter file replaces; per-device switches for no reply,
// a late reply and a refusal. Process-wide, like the other device command switches.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fleetsim {

inline constexpr size_t kParamRecord = 1028;

struct ConfigExchange {
    std::string device;
    int type = 0;                  // passed through from the client
    std::vector<uint8_t> record;   // the 1028-byte request record as sent
};
// The exchanges of `device` (all devices when empty), oldest first.
std::vector<ConfigExchange> ConfigExchanges(const std::string& device = {});

// Notes a request as it reaches the device (answered, refused or dropped).
void NoteConfigExchange(const std::string& device, int type, const uint8_t* record, size_t size);
// The reply record to a request record of `device` (a request whose length field lies
// outside 0..1024 is no record: the command answers its raw bytes reversed instead):
// - a reply set for exactly this request (SetConfigReply) is sent as it is;
// - type 1 (a setting) keeps the request as the device's parameters and echoes it;
// - type 0 answers with the parameters kept last, or echoes the request when none.
std::vector<uint8_t> ConfigReplyFor(const std::string& device, int type, const uint8_t* record, size_t size);
// The reply for one request record (both given as length + data, i.e. whole records
// or shorter: the rest is zero).
void SetConfigReply(const std::string& device, const std::vector<uint8_t>& request, const std::vector<uint8_t>& reply);
// The parameters kept for `device` (empty when none).
std::vector<uint8_t> DeviceParams(const std::string& device);

// A record of `length` data bytes (the length field as given, even out of range).
std::vector<uint8_t> ParamRecord(const std::string& data, int32_t length = -1);

struct DeviceConfigSwitch {
    bool noReply = false;  // the command and the configuration download get nothing back
    int delayMs = 0;       // answers go out this late
    int refuse = 0;        // result byte of the command, error of the download and the setting
};
void SetDeviceConfigSwitch(const std::string& device, const DeviceConfigSwitch& s);
DeviceConfigSwitch DeviceConfigSwitchFor(const std::string& device);

// The configuration file of a device: set by a test or by the setting of an uploaded
// parameter file; none: the fleet's description of the device.
void SetDeviceConfigFile(const std::string& device, const std::string& bytes);
std::optional<std::string> DeviceConfigFile(const std::string& device);

// The motion-detection parameters of each channel (read 2/19, set 2/21): a 44-byte
// record (nine row masks, the switch, the sensitivity) per device and channel. Only
// devices given a record or a refusal are modelled (their channels never set answer
// all zero); the others are left to the built-in answers. A refusal answers every
// read and set of the device with that result byte (0: none).
inline constexpr size_t kMotionRecord = 44;
std::vector<uint8_t> MotionRecord(const std::string& device, int channel);
void SetMotionRecord(const std::string& device, int channel, const std::vector<uint8_t>& record);
void SetMotionRefusal(const std::string& device, int result);
// Answers a motion read or set datagram (a whole message, head included) of a
// modelled device through `reply`; false when it is none.
bool MotionParamsDatagram(const uint8_t* data, size_t n, const std::function<void(const std::vector<uint8_t>&)>& reply);

// Forgets the stores and switches.
void ClearDeviceConfig();

}  // namespace fleetsim
