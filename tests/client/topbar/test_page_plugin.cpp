// A page plug-in for the tests: it records every call it gets, in order, and the
// data that came with it; the test reads the record through TestPlugin_Calls. Built
// with the widget headers, it opens its view as a child of the pane's native window
// and fits it to the pane on every CP_MoveWnd (TestPlugin_ViewRect reads it back).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<QtWidgets/QWidget>)
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#define TEST_PLUGIN_VIEW 1
#endif

namespace {
std::vector<std::string> g_calls;
#ifdef TEST_PLUGIN_VIEW
// the view belongs to the pane: it goes with the pane's window
QPointer<QWidget> g_widget;
#endif
// Cleared once the record is gone: the host may still call in while the process exits.
bool g_alive = false;
struct Alive {
    Alive() { g_alive = true; }
    ~Alive() { g_alive = false; }
} g_aliveGuard;
int g_view = 7;
void Add(std::string s) {
    if (g_alive) g_calls.push_back(std::move(s));
}
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s) out.push_back(*s < 128 ? char(*s) : '?');
    return out;
}
void Put(char16_t* b, int n, const char* text) {
    int i = 0;
    for (; text[i] && i + 1 < n; ++i) b[i] = char16_t(text[i]);
    if (n > 0) b[i] = 0;
}
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int CP_Initialize() { Add("Initialize"); return 0; }
EXPORT int CP_UnInitialize() { Add("UnInitialize"); return 0; }
EXPORT int CP_SetMoudle(void*) { Add("SetMoudle"); return 0; }
EXPORT int CP_SetLangPath(const char*) { Add("SetLangPath"); return 0; }
EXPORT int CP_SetURL(const char16_t* url, int flag) {
    Add("SetURL " + Narrow(url) + " " + std::to_string(flag));
    return 0;
}
EXPORT int CP_OpenHandle(uintptr_t parent, void** view) {
    Add(std::string("OpenHandle ") + (parent ? "window" : "none"));
    if (view) *view = &g_view;
#ifdef TEST_PLUGIN_VIEW
    if (QWidget* pane = QWidget::find(WId(parent))) {
        delete g_widget.data();
        g_widget = new QWidget(pane);
        // a view one can see on screen: a tinted page with its name
        g_widget->setObjectName(QStringLiteral("sample_page_view"));
        g_widget->setStyleSheet(QStringLiteral("#sample_page_view { background: #dfe9f5; }"));
        g_widget->setAttribute(Qt::WA_StyledBackground);
        auto* name = new QLabel(QStringLiteral("Sample page plug-in"), g_widget);
        name->move(12, 12);
        name->adjustSize();
        g_widget->show();
    }
#endif
    return 0;
}
EXPORT int CP_MSG(int msg, int value, const void*) {
    Add("MSG " + std::to_string(msg) + " " + std::to_string(value));
    return 0;
}
EXPORT int CP_MoveWnd(void* view) {
    Add(std::string("MoveWnd") + (view == &g_view ? "" : " wrong view"));
#ifdef TEST_PLUGIN_VIEW
    if (g_widget && g_widget->parentWidget()) g_widget->setGeometry(g_widget->parentWidget()->rect());
#endif
    return 0;
}
EXPORT int CP_SetDevList(void* view, const void* records, int count) {
    std::string names;
    const auto* p = static_cast<const uint8_t*>(records);
    for (int i = 0; p && i < count; ++i) {
        // the vehicle's identity text at offset 4 of the 856-byte record
        const char* id = reinterpret_cast<const char*>(p + 856 * size_t(i) + 4);
        names += " " + std::string(id, strnlen(id, 32));
    }
    Add("SetDevList " + std::to_string(count) + names + (view == &g_view ? "" : " wrong view"));
    return 0;
}
EXPORT int CP_GetPluginBtnCaption(char16_t* b, int n) { Put(b, n, "Reports"); return 0; }
EXPORT int CP_GetPluginBtnNormalImg(char16_t* b, int n) { Put(b, n, "../../etc/passwd"); return 0; }
EXPORT int CP_GetPluginBtnOverImg(char16_t* b, int n) { Put(b, n, "report_over.jpg"); return 0; }

EXPORT const std::vector<std::string>* TestPlugin_Calls() { return &g_calls; }
EXPORT void TestPlugin_Clear() { g_calls.clear(); }

// The view's place in the pane (x, y, width, height); false when this build opens none.
EXPORT bool TestPlugin_ViewRect(int* rect) {
#ifdef TEST_PLUGIN_VIEW
    if (!g_widget) return false;
    const QRect r = g_widget->geometry();
    rect[0] = r.x(), rect[1] = r.y(), rect[2] = r.width(), rect[3] = r.height();
    return true;
#else
    (void)rect;
    return false;
#endif
}
