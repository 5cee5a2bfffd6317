/*
 * Forwards a media alarm to the list window, or logs the reporting device when the caller has
 * none.
 */
#include "media_file_alarms.h"

#include "client/alarm/alarm_record.h"
#include "client/record/media/dlg_media_list.h"
#include "foundation/log_file.h"

bool PassMediaFileAlarm(fdrecord::CDlgMediaList* list, const _tagGPSVehicleAlarm& alarm) {
    if (!list) {
        // The temporary string from DevIdno lives until WriteLog returns, so its c_str() holds for
        // the call.
        CLogFileA::GetInstance()->WriteLog(2, "media file alarm of %s dropped: no media list",
                                          alarmrec::DevIdno(alarm).c_str());
        return false;
    }
    list->AddAlarmMedia(alarm);
    return true;
}
