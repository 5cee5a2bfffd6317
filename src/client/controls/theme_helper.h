#pragma once
// Visual styles of the owner-drawn combo box and its drop-down. The styles library is
// bound at run time, function by function; where it is missing (always on this
// system: the desktop has no such library) every call gives its stand-by answer and
// the controls draw classically.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>

#include "port/ui/portui.h"

class CThemeHelper {
public:
    using HTHEME = void*;
    using HRESULT = int32_t;
    static constexpr HRESULT S_OK = 0;
    static constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

    // The one instance of the program (made at static initialisation).
    static CThemeHelper& Instance();
    ~CThemeHelper();
    CThemeHelper(const CThemeHelper&) = delete;
    CThemeHelper& operator=(const CThemeHelper&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }

    HTHEME OpenThemeData(portui::CWnd* wnd, const QString& classList);
    HRESULT CloseThemeData(HTHEME theme);
    HRESULT DrawThemeBackground(HTHEME theme, QPainter* dc, int part, int state, const QRect& rect,
                                const QRect* clip);
    HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, portui::COLORREF* colour);
    bool IsAppThemed();
    HRESULT GetCurrentThemeName(QString* fileName, int fileChars, QString* colourName, int colourChars,
                                QString* sizeName, int sizeChars);

    // Whether the controls draw with visual styles; worked out once and kept.
    bool IsThemeActive();

    // The decision itself: exactly common-controls 6.0, a theme name of one of the
    // three known colour schemes, the application themed and the library loaded.
    static bool DecideThemeActive(int major, int minor, bool nameKnown, const QString& colourName, bool appThemed,
                                  bool libraryLoaded);
    // Tests: forget the kept answer.
    static void ResetCachedAnswer();

private:
    CThemeHelper();
    // Looks a function of the styles library up by name; null when the library or the
    // name is missing.
    void* Lookup(const char* name) const;
    void* module_ = nullptr;
};
