/*
 * Hands out the program's single CMainWndHost, built on the first call.
 */
#include "main_wnd_host.h"

CMainWndHost& MainWndHost() {
    static CMainWndHost host;
    return host;
}
