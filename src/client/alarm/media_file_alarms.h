#pragma once
// Alarms that announce a media file (handling kind 6) go to the media list window.
struct _tagGPSVehicleAlarm;
namespace fdrecord {
class CDlgMediaList;
}

// Hands a media-file alarm to `list`; false (and the alarm is logged as dropped)
// when there is no list.
bool PassMediaFileAlarm(fdrecord::CDlgMediaList* list, const _tagGPSVehicleAlarm& alarm);
