#pragma once
// Alarms that announce a media file (handling kind 6) go to the media list window:
// the main window's dispatcher hands each such record on through the route set here.
namespace fdrecord {
class CDlgMediaList;
}

// Routes the media-file alarms of the dispatcher to `list` (null: they are dropped).
void RouteMediaFileAlarms(fdrecord::CDlgMediaList* list);
