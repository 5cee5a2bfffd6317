#pragma once
// A device fence binding as the platform keeps it (604 bytes, little-endian): one
// device watched against one map fence with area, speed and park alarms inside an
// arming window of the day. Fields not named here are carried as downloaded.
#include <cstddef>
#include <cstdint>
#include <string>

struct _tagDevFence {
    int32_t nID = 0;                 // 0: the key of a delete
    char szDevIDNO[32] = {};         // 4: empty in a new binding
    uint8_t reserved36[8] = {};      // 36
    int32_t nFenceID = 0;            // 44: a map marker or map line id
    int32_t nAreaMode = 0;           // 48: 0 none, 1 alarm inside, 2 alarm outside
    int32_t nSpeedMode = 0;          // 52: 0 none, 1 inside, 2 outside
    int32_t nMaxSpeed = 0;           // 56: km/h, 0 no limit
    int32_t nMinSpeed = 0;           // 60: km/h, 0 no limit
    int32_t nParkMode = 0;           // 64: 0 none, 1 inside, 2 outside
    int32_t nParkDelay = 0;          // 68: seconds, 60 to 9999
    uint8_t reserved72[4] = {};      // 72
    int32_t nBeginSecond = 0;        // 76: arming window, seconds of the day
    int32_t nEndSecond = 0;          // 80
    int32_t nPreSpeed = 0;           // 84: overspeed pre-warning speed, km/h
    uint8_t reserved88[4] = {};      // 88
    char16_t szOverTts[64] = {};     // 92: overspeed prompt
    char16_t szPreTts[64] = {};      // 220: pre-warning prompt
    char16_t szLowTts[64] = {};      // 348: low-speed prompt
    uint8_t reserved476[128] = {};   // 476
};
static_assert(sizeof(_tagDevFence) == 604);
static_assert(offsetof(_tagDevFence, nFenceID) == 44);
static_assert(offsetof(_tagDevFence, nBeginSecond) == 76);
static_assert(offsetof(_tagDevFence, szOverTts) == 92);
static_assert(offsetof(_tagDevFence, szPreTts) == 220);
static_assert(offsetof(_tagDevFence, szLowTts) == 348);

// What the binding dialog's controls hold.
struct DevFenceForm {
    int fenceId = -1;  // -1: no fence chosen
    int areaMode = 0, speedMode = 0, parkMode = 0;
    int maxSpeed = 0, minSpeed = 0, preSpeed = 0;
    int parkDelay = 60;
    int beginSecond = 0, endSecond = 86399;
    std::u16string overTts, preTts, lowTts;
};

// False when no fence is chosen, the lowest speed is above the highest (both set:
// 0 means no limit), the park delay is outside 60 to 9999 or the window ends
// before it begins.
bool ValidateDevFence(const DevFenceForm& form);
// Writes the form into the record (prompts included); the other bytes stay.
void ApplyDevFenceForm(_tagDevFence& record, const DevFenceForm& form);
// The form a record shows (a park delay outside 60 to 9999 shows as 60).
DevFenceForm DevFenceFormOf(const _tagDevFence& record);

// Text number of an alarm mode (0 none, 1 inside, 2 outside); 0 for another value.
int DevFenceModeTextId(int mode);
// "%02d:%02d:%02d" of seconds of the day.
std::string DaySecondsText(int seconds);
// A prompt cut to 63 units with its terminator.
void PutTts(char16_t (&field)[64], const std::u16string& text);
std::u16string GetTts(const char16_t (&field)[64]);
