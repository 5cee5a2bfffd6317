/*
 * Supplies the shared pool of event line records, stamps and formats their times, and passes a
 * filled record to the pane by address, so that it ends either in the pane's queue or back in the
 * pool.
 */
#include "event_info.h"

#include <ctime>
#include <cwchar>

CObjPool<_tagEventInfo>& GetEventPool() {
    static CObjPool<_tagEventInfo> pool(kEventGrowStep, kEventKeepLimit);
    return pool;
}

EventTime EventTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    EventTime t;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.wYear = uint16_t(local.tm_year + 1900);
    t.wMonth = uint16_t(local.tm_mon + 1);
    t.wDayOfWeek = uint16_t(local.tm_wday);
    t.wDay = uint16_t(local.tm_mday);
    t.wHour = uint16_t(local.tm_hour);
    t.wMinute = uint16_t(local.tm_min);
    t.wSecond = uint16_t(local.tm_sec);
    t.wMilliseconds = uint16_t(ts.tv_nsec / 1000000);
    return t;
}

std::wstring FormatEventTime(const EventTime& t) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return buf;
}

bool PostEventRecord(port::HWND pane, _tagEventInfo* record) {
    if (!record) return false;
    if (port::PostMessage(pane, kEventPaneAdd, reinterpret_cast<port::WPARAM>(record), 0)) return true;
    GetEventPool().Free(record);
    return false;
}
