#pragma once
// The dated recording catalogue of a device: on the catalogue's day, for every
// channel, a normal and an alarm recording and a picture, a recording longer than an
// hour on the first channel and a device log. The day is today unless fixed (tests,
// --rec-date), so a client searching "today" finds files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fleetsim {

struct Recording;

struct CatalogueDate {
    int year = 2024, month = 5, day = 1;
};

// Today's local date.
CatalogueDate TodayDate();
// "YYYY-MM-DD" into `out`; false for any other text or an impossible date.
bool ParseCatalogueDate(const std::string& text, CatalogueDate& out);

// The alarm bits of channel `channel`'s alarm recording.
uint32_t CatalogueAlarmBits(int channel);

// The recordings of one device with `channels` channels on `date`; recordings carry
// the frames of `clip` (encoded access units) at 25 pictures a second.
std::vector<std::shared_ptr<Recording>> DatedRecordings(const std::string& device, int channels,
                                                        const CatalogueDate& date,
                                                        const std::vector<std::vector<uint8_t>>& clip);

}  // namespace fleetsim
