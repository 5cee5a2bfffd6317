#include "theme_helper.h"

#include <atomic>

namespace {

// One slot per wrapped function: looked up on first use; a missing function keeps its
// stand-by answer from then on.
struct FunctionSlot {
    std::atomic<int> state{0};  // 0 not looked up, 1 found, 2 missing
    void* fn = nullptr;
};
FunctionSlot g_open, g_close, g_draw, g_colour, g_themed, g_name;
std::atomic<int> g_active{-1};  // -1 not yet known

bool Resolve(FunctionSlot& slot, const CThemeHelper& helper, void* (CThemeHelper::*lookup)(const char*) const,
             const char* name) {
    int s = slot.state.load();
    if (s == 0) {
        slot.fn = (helper.*lookup)(name);
        s = slot.fn ? 1 : 2;
        slot.state.store(s);
    }
    return s == 1;
}

// The common-controls version, as its version call would report it; this system has
// no such library, so nothing is reported.
bool CommonControlsVersion(int* major, int* minor) {
    (void)major;
    (void)minor;
    return false;
}

}  // namespace

CThemeHelper& CThemeHelper::Instance() {
    static CThemeHelper helper;
    return helper;
}

// The program-wide instance comes to life with the program, as the styles library is
// loaded at start-up.
[[maybe_unused]] static CThemeHelper& g_themeHelper = CThemeHelper::Instance();

CThemeHelper::CThemeHelper() {
    // There is no visual-styles library on this desktop: the handle stays null.
    module_ = nullptr;
}

CThemeHelper::~CThemeHelper() { module_ = nullptr; }

void* CThemeHelper::Lookup(const char* name) const {
    (void)name;
    return nullptr;  // no library, no functions
}

CThemeHelper::HTHEME CThemeHelper::OpenThemeData(portui::CWnd* wnd, const QString& classList) {
    (void)wnd;
    (void)classList;
    if (!Resolve(g_open, *this, &CThemeHelper::Lookup, "OpenThemeData")) return nullptr;
    return nullptr;
}

CThemeHelper::HRESULT CThemeHelper::CloseThemeData(HTHEME theme) {
    (void)theme;
    if (!Resolve(g_close, *this, &CThemeHelper::Lookup, "CloseThemeData")) return E_FAIL;
    return E_FAIL;
}

CThemeHelper::HRESULT CThemeHelper::DrawThemeBackground(HTHEME theme, QPainter* dc, int part, int state,
                                                        const QRect& rect, const QRect* clip) {
    (void)theme, (void)dc, (void)part, (void)state, (void)rect, (void)clip;
    if (!Resolve(g_draw, *this, &CThemeHelper::Lookup, "DrawThemeBackground")) return E_FAIL;
    return E_FAIL;
}

CThemeHelper::HRESULT CThemeHelper::GetThemeColor(HTHEME theme, int part, int state, int property,
                                                  portui::COLORREF* colour) {
    (void)theme, (void)part, (void)state, (void)property, (void)colour;
    if (!Resolve(g_colour, *this, &CThemeHelper::Lookup, "GetThemeColor")) return E_FAIL;
    return E_FAIL;
}

bool CThemeHelper::IsAppThemed() {
    if (!Resolve(g_themed, *this, &CThemeHelper::Lookup, "IsAppThemed")) return false;
    return false;
}

CThemeHelper::HRESULT CThemeHelper::GetCurrentThemeName(QString* fileName, int fileChars, QString* colourName,
                                                        int colourChars, QString* sizeName, int sizeChars) {
    (void)fileName, (void)fileChars, (void)colourName, (void)colourChars, (void)sizeName, (void)sizeChars;
    if (!Resolve(g_name, *this, &CThemeHelper::Lookup, "GetCurrentThemeName")) return E_FAIL;
    return E_FAIL;
}

bool CThemeHelper::DecideThemeActive(int major, int minor, bool nameKnown, const QString& colourName,
                                     bool appThemed, bool libraryLoaded) {
    if (major != 6 || minor != 0 || !nameKnown) return false;
    const bool known = colourName.compare(QStringLiteral("normalcolor"), Qt::CaseInsensitive) == 0 ||
                       colourName.compare(QStringLiteral("homestead"), Qt::CaseInsensitive) == 0 ||
                       colourName.compare(QStringLiteral("metallic"), Qt::CaseInsensitive) == 0;
    return known && appThemed && libraryLoaded;
}

bool CThemeHelper::IsThemeActive() {
    int cached = g_active.load();
    if (cached >= 0) return cached != 0;
    int major = 0, minor = 0;
    bool active = false;
    if (CommonControlsVersion(&major, &minor) && major == 6 && minor == 0) {
        QString file, colour;
        bool named = GetCurrentThemeName(&file, 255, &colour, 255, nullptr, 0) == S_OK;
        active = DecideThemeActive(major, minor, named, colour, named && IsAppThemed(), IsLoaded());
    }
    g_active.store(active ? 1 : 0);
    return active;
}

void CThemeHelper::ResetCachedAnswer() { g_active.store(-1); }
