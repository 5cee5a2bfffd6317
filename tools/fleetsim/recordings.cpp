/*
 * Builds a made-up catalogue of one device's recordings for a date: per channel a normal clip, an
 * alarm clip and a picture, then one long recording and a text log. Times of day are fixed and
 * shifted by channel, so names, time ranges and frame stamps repeat for the same inputs. Video
 * bytes come from looping the given clip, and every frame is also indexed by its offset. It also
 * supplies today's date and checks dates given as text.
 */
#include "recordings.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "media_sessions.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

constexpr uint32_t kVideoI = 0x63643000, kVideoP = 0x63643100;

// timegm reads the fields as UTC, so the result does not depend on the machine's time zone.
uint64_t DayStart(const CatalogueDate& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    return uint64_t(timegm(&tm));
}

// Turns seconds of the day into six digits: 48600 becomes 133000. The remainder on the hours keeps
// them to two digits.
std::string Hms(uint32_t s) {
    char b[16];
    std::snprintf(b, sizeof b, "%02u%02u%02u", s / 3600 % 100, s / 60 % 60, s % 60);
    return b;
}

std::string Ymd(const CatalogueDate& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d%02d%02d", d.year % 100, d.month, d.day);
    return b;
}

// Framed frames (32-byte head each) of `seconds` of the clip.
void FillFrames(Recording& r, const CatalogueDate& date, const std::vector<std::vector<uint8_t>>& clip, int frames) {
    // An empty clip would make the remainders below divide by zero; the recording then keeps no
    // bytes and no frames.
    if (clip.empty()) return;
    // Microseconds since 1970, so `begin` has to be set before the frames are filled.
    const uint64_t first = (DayStart(date) + r.begin) * 1000000ull;
    for (int i = 0; i < frames; ++i) {
        const auto& au = clip[size_t(i) % clip.size()];
        const uint32_t type = (size_t(i) % clip.size()) % 25 == 0 ? kVideoI : kVideoP;
        // Steps of 40000 microseconds are 25 frames a second, so 250 frames fill the 10-second
        // recordings.
        const uint64_t stamp = first + uint64_t(i) * 40000;
        const size_t at = r.bytes.size();
        // Growing the vector may move its storage, so the write pointer is taken afterwards. The
        // new bytes are zeroed, which covers the head bytes not written below (8 to 15 and 24 to
        // 31).
        r.bytes.resize(at + 32 + au.size(), 0);
        uint8_t* p = r.bytes.data() + at;
        PutU32(p, type);
        PutU32(p + 4, uint32_t(au.size()));
        PutU32(p + 16, uint32_t(stamp));
        PutU32(p + 20, uint32_t(stamp >> 32));
        std::memcpy(p + 32, au.data(), au.size());
        // The offset points at the 32-byte head, while the size counts the payload alone.
        r.frames.push_back({type, stamp, at, au.size()});
    }
}

std::shared_ptr<Recording> Make(const std::string& device, int channel, const CatalogueDate& date, uint32_t begin,
                                uint32_t end) {
    auto r = std::make_shared<Recording>();
    r->device = device;
    r->channel = channel;
    r->year = date.year, r->month = date.month, r->day = date.day;
    r->begin = begin;
    r->end = end;
    return r;
}

}  // namespace

CatalogueDate TodayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The calendar day is the local one, although frame stamps count that date's midnight as UTC.
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool ParseCatalogueDate(const std::string& text, CatalogueDate& out) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The fourth conversion succeeds only if something follows the day, so a count of 3 means the
    // text ended there. "2024-1-05x" has ten characters but converts four items and is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d;
    const std::time_t t = timegm(&tm);
    std::tm back{};
    // timegm carries impossible days into the next month: 2023-02-29 comes back as 1 March, and
    // the day no longer matches. `out` is left untouched on every refusal.
    gmtime_r(&t, &back);
    if (back.tm_mday != d || back.tm_mon != m - 1) return false;  // 31 April and the like
    out = {y, m, d};
    return true;
}

uint32_t CatalogueAlarmBits(int channel) {
    // bit 0 (emergency), bit 3, bit 4, bit 1: one kind per channel, repeating
    static const uint32_t kBits[] = {1u << 0, 1u << 3, 1u << 4, 1u << 1};
    // Channel 5 takes index 1 and so gets bit 3.
    return kBits[size_t(channel) % 4];
}

std::vector<std::shared_ptr<Recording>> DatedRecordings(const std::string& device, int channels,
                                                        const CatalogueDate& date,
                                                        const std::vector<std::vector<uint8_t>>& clip) {
    std::vector<std::shared_ptr<Recording>> list;
    const std::string day = Ymd(date);
    // A channel count of zero or less still yields one channel.
    for (int ch = 0; ch < std::max(1, channels); ++ch) {
        // Each channel starts a minute after the one before: index 2 has its normal clip from
        // 08:02:00 to 08:02:10.
        const uint32_t shift = uint32_t(ch) * 60;
        {  // normal, 10 s
            auto r = Make(device, ch, date, 8 * 3600 + shift, 8 * 3600 + shift + 10);
            r->name = "N-" + day + "-" + Hms(r->begin) + "-" + Hms(r->end) + "-CH" + std::to_string(ch + 1) + ".grec";
            FillFrames(*r, date, clip, 250);
            list.push_back(std::move(r));
        }
        {  // alarm, 10 s
            auto r = Make(device, ch, date, 9 * 3600 + shift, 9 * 3600 + shift + 10);
            r->recordType = 1;
            r->alarmBits = CatalogueAlarmBits(ch);
            r->name = "A-" + day + "-" + Hms(r->begin) + "-" + Hms(r->end) + "-CH" + std::to_string(ch + 1) + ".grec";
            FillFrames(*r, date, clip, 250);
            list.push_back(std::move(r));
        }
        {  // picture
            // A picture is a single moment, so begin equals end; its bytes are stored without
            // frame heads or index entries.
            auto r = Make(device, ch, date, 10 * 3600 + shift, 10 * 3600 + shift);
            r->fileType = 1;
            r->name = "P-" + day + "-" + Hms(r->begin) + "-CH" + std::to_string(ch + 1) + ".jpg";
            r->bytes = MediaSessions::Picture(device, ch);
            list.push_back(std::move(r));
        }
    }
    {  // longer than an hour (1:30), first channel; its frames span its first 20 s
        auto r = Make(device, 0, date, 12 * 3600, 13 * 3600 + 1800);
        r->name = "N-" + day + "-" + Hms(r->begin) + "-" + Hms(r->end) + "-CH1.grec";
        // 500 frames at 40 ms each give the 20 seconds.
        FillFrames(*r, date, clip, 500);
        list.push_back(std::move(r));
    }
    {  // device log
        auto r = Make(device, 0, date, 6 * 3600, 6 * 3600 + 3599);
        r->fileType = 4;
        r->name = "LOG-" + day + "-" + device + ".txt";
        std::string text;
        for (int i = 0; i < 200; ++i) text += "device " + device + " log line " + std::to_string(i) + "\n";
        // The log is plain text with no frame index, and its range runs from 06:00:00 to 06:59:59.
        r->bytes.assign(text.begin(), text.end());
        list.push_back(std::move(r));
    }
    return list;
}

}  // namespace fleetsim
