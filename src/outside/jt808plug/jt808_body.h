#pragma once
// The JT/T 808 (2013) message bodies that the windows of this library build, and the
// window sizes by type. Multi-byte numbers are big-endian; texts are GBK.
#include <cstdint>
#include <string>
#include <vector>

namespace jt808 {

inline constexpr uint16_t kMsgAlarmConfirm = 0x8203;   // manual alarm confirmation
inline constexpr uint16_t kMsgTextMessage = 0x8300;    // text message sent down
inline constexpr uint16_t kMsgVehicleControl = 0x8500;  // vehicle control

// Text flag bits of 0x8300.
inline constexpr uint8_t kTextEmergency = 0x01, kTextDisplay = 0x04, kTextSpeak = 0x08, kTextAdvert = 0x10,
                         kTextCanFault = 0x20;
// Alarm bits that 0x8203 may confirm.
inline constexpr uint32_t kConfirmableAlarms = (1u << 0) | (1u << 3) | (1u << 20) | (1u << 21) | (1u << 22) |
                                               (1u << 27) | (1u << 28);
// The longest text this library sends (the platform carries 256 bytes; one is the flag).
inline constexpr size_t kMaxTextBytes = 255;

// WORD alarm serial number (0: every alarm of the types), DWORD alarm types; bits that
// 0x8203 cannot confirm are dropped.
std::vector<uint8_t> AlarmConfirmBody(uint16_t serial, uint32_t types);
// BYTE flag (bits 1, 6 and 7 are reserved and dropped), STRING text (GBK, cut at a
// character boundary to kMaxTextBytes; the window refuses a longer text before it
// builds a body, see TextFits).
std::vector<uint8_t> TextMessageBody(uint8_t flag, const std::u16string& text);
// BYTE control flag: bit 0 set locks the doors, clear unlocks them.
std::vector<uint8_t> VehicleControlBody(bool lockDoors);

// GBK bytes of a text; characters without a GBK form become '?'.
std::string ToGbk(const std::u16string& text);
// The exact GBK bytes of a text: false (`gbk` untouched) when a character has no GBK
// form or the text holds a zero; a text sent to a terminal goes as typed or not at all.
bool ToGbkExact(const std::u16string& text, std::string& gbk);
// Whether the text goes whole in a text message: its GBK bytes (`bytes` when given)
// are at most kMaxTextBytes.
bool TextFits(const std::u16string& text, size_t* bytes = nullptr);

// The window types this library makes here: 11 (text message for an alarm), 12 (text
// message), 19 (vehicle control) and 35 (alarm handling report).
bool IsWindowTypeMade(int type);
// Width and height in pixels of the window of a type (every type has one: the host
// shows a window of that size even for a type that is not made).
int WindowWidth(int type);
int WindowHeight(int type);

}  // namespace jt808
