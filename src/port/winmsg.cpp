#include "port/winmsg.h"

#include <dlfcn.h>

#include <atomic>

namespace port {
namespace {

std::atomic<const MessageSink*> g_installed{nullptr};
std::atomic<const MessageSink*> g_found{nullptr};

// The user-interface library exports this one C function; each library's copy of
// this file finds it in the process, so all of them deliver through one queue.
using SinkGetter = const MessageSink* (*)();
constexpr const char* kSinkSymbol = "fleetdesk_portui_message_sink";

}  // namespace

void InstallMessageSink(const MessageSink* sink) { g_installed.store(sink); }

const MessageSink* CurrentMessageSink() {
    if (const MessageSink* sink = g_installed.load()) return sink;
    if (const MessageSink* sink = g_found.load()) return sink;
    auto getter = reinterpret_cast<SinkGetter>(::dlsym(RTLD_DEFAULT, kSinkSymbol));
    if (!getter) return nullptr;
    const MessageSink* sink = getter();
    if (sink) g_found.store(sink);
    return sink;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == 0) return false;
    const MessageSink* sink = CurrentMessageSink();
    return sink && sink->post && sink->post(window, message, wParam, lParam, nullptr);
}

bool PostRecordMessage(HWND window, UINT message, WPARAM wParam, OwnedRecord record) {
    if (window == 0) return false;
    const MessageSink* sink = CurrentMessageSink();
    if (!sink || !sink->post) return false;
    auto lParam = reinterpret_cast<LPARAM>(record.get());
    return sink->post(window, message, wParam, lParam, &record);
    // on failure `record` still owns the block and frees it here
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == 0) return 0;
    const MessageSink* sink = CurrentMessageSink();
    return (sink && sink->send) ? sink->send(window, message, wParam, lParam) : 0;
}

bool IsWindow(HWND window) {
    if (window == 0) return false;
    const MessageSink* sink = CurrentMessageSink();
    return sink && sink->is_window && sink->is_window(window);
}

}  // namespace port
