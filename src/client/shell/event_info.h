#pragma once
// The event line record of the event pane and the one pool all producers take it
// from. A producer takes a record, fills every field and hands it to the event pane
// (directly or posted as message kEventPaneAdd with the record in wParam); when the
// post fails it gives the record back itself. The pane gives records back when
// their lines leave the list.
#include <cstdint>
#include <string>

#include "obj_pool.h"
#include "port/winmsg.h"

struct EventTime {
    uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

struct _tagEventInfo {
    EventTime time;      // local time of the event
    int32_t type = 0;    // 101 offline, 102 online, 104 command/recording, 105 vehicle event, 106 SMS, ...
    std::wstring text;
    int32_t flag = 0;    // 1: warning style
};

inline constexpr port::UINT kEventPaneAdd = 0x500;
inline constexpr int kEventGrowStep = 1;
inline constexpr int kEventKeepLimit = 1024;

// The one event pool of the program (growth step 1, keep limit 1024), built on
// first use and deleted at exit.
CObjPool<_tagEventInfo>& GetEventPool();

// The current local time as an event time.
EventTime EventTimeNow();
// "%04d-%02d-%02d %02d:%02d:%02d"
std::wstring FormatEventTime(const EventTime& t);

// Posts a filled record to the event pane; when the post fails the record goes back
// to the pool. True when posted.
bool PostEventRecord(port::HWND pane, _tagEventInfo* record);
