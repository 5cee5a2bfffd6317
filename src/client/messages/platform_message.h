#pragma once
// Inter-platform messages that arrive as alarm records of sub-types 22 to 32 become
// readable event lines. The record is the 748-byte vehicle alarm record; every field
// is read with bounds checks, a short record reads as zeros.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct _tagEventInfo;

namespace fdtopbar {

inline constexpr size_t kAlarmRecordSize = 748;

struct PlatformMessageText {
    std::wstring text;  // empty for sub-types without a line
    int flag = 0;       // 1: warning style
};

// Language texts and the vehicle name of a device identity (empty when unknown).
struct PlatformTextSource {
    std::function<std::wstring(int id)> text;
    std::function<std::wstring(const std::string& deviceIdno)> vehicleName;
};

PlatformMessageText FormatPlatformMessageText(int subType, const uint8_t* record, size_t size,
                                              const PlatformTextSource& src);

// Splits at ";" into at most three parts (the third keeps any further ";").
void SplitThree(const std::string& text, std::string& a, std::string& b, std::string& c);

// Takes an event record from the event pool, fills it (flag, local time, text) and
// hands it to `addEvent` (the event pane); the record goes back to the pool when
// nobody takes it.
void FormatPlatformMessage(int subType, const uint8_t* record, size_t size, const PlatformTextSource& src,
                           const std::function<bool(_tagEventInfo*)>& addEvent);

// The sources the program uses: the language file and the fleet.
PlatformTextSource DefaultPlatformTextSource();

}  // namespace fdtopbar
