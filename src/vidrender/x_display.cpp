/*
 * Tracks this library's X connections in a map of error counts, guarded by one mutex. Open adds an
 * entry, TakeErrors reads and resets it, and Close removes it. The process-wide handler counts
 * errors for listed connections and forwards others to the handler it replaced.
 */
#include "vidrender/x_display.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace vidrender::xdisplay {
namespace {

std::mutex g_mu;
std::map<Display*, int>* g_errors = new std::map<Display*, int>;  // lives for the process
XErrorHandler g_previous = nullptr;
bool g_installed = false;

int OnXError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_mu);
        auto it = g_errors->find(display);
        if (it != g_errors->end()) {
            ++it->second;
            return 0;
        }
    }
    return g_previous ? g_previous(display, event) : 0;
}

struct ThreadMode {
    ThreadMode() { XInitThreads(); }
} g_threadMode;

}  // namespace

Display* Open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    std::lock_guard lock(g_mu);
    // A second install would return OnXError as the previous handler, making forwarding recurse
    // endlessly.
    if (!g_installed) {
        g_previous = XSetErrorHandler(OnXError);
        g_installed = true;
    }
    (*g_errors)[display] = 0;
    return display;
}

void Close(Display* display) {
    if (!display) return;
    // Flushes out pending errors while the entry still exists; done unlocked because OnXError
    // takes g_mu.
    XSync(display, False);
    {
        std::lock_guard lock(g_mu);
        g_errors->erase(display);
    }
    XCloseDisplay(display);
}

int TakeErrors(Display* display) {
    std::lock_guard lock(g_mu);
    auto it = g_errors->find(display);
    if (it == g_errors->end()) return 0;
    const int n = it->second;
    it->second = 0;
    return n;
}

bool IsLocal() {
    const char* name = std::getenv("DISPLAY");
    if (!name) return false;
    // ":0" and "unix:0" match; "localhost:0" does not.
    return name[0] == ':' || std::strncmp(name, "unix:", 5) == 0;
}

}  // namespace vidrender::xdisplay
