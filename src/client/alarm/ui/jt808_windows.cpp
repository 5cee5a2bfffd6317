#include "jt808_windows.h"

#include "client/controls/msg_tip.h"
#include "foundation/log_file.h"
#include "outside/jt808plug/jt808plug.h"

bool OpenJt808Window(int type, const _tagGPSVehicleAlarm& alarm, portui::CWnd* parent) {
    uint64_t window = 0;
    const uint64_t host = parent ? uint64_t(portui::HWND(parent->m_hWnd)) : 0;
    if (!JT808PLUG_IsAvailable() || Dll_CreateWindow(host, &window, type) != 0 || window == 0) {
        CLogFileA::GetInstance()->WriteLog(2, "JT808 window %d for %s is not available", type,
                                          alarmrec::DevIdno(alarm).c_str());
        fdclient::ShowMsgTipById(90002);
        return false;
    }
    Dll_DestroyWindow(window);
    return true;
}
