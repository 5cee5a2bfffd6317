#include "media_file_alarms.h"

#include "client/alarm/alarm_record.h"
#include "client/record/media/dlg_media_list.h"
#include "client/shell/main_wnd_host.h"

void RouteMediaFileAlarms(fdrecord::CDlgMediaList* list) {
    if (!list) {
        MainWndHost().mediaListAdd = nullptr;
        return;
    }
    MainWndHost().mediaListAdd = [list](const _tagGPSVehicleAlarm& alarm) { list->AddAlarmMedia(alarm); };
}
