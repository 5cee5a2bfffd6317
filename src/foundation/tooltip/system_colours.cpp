/*
 * Answers a request for a numbered system colour from the application's Qt palette. The switch
 * picks a palette role, in some cases from a fixed colour group, and the chosen colour is then
 * packed into the byte order the drawer uses. The palette is fetched on each call and nothing is
 * cached here, so a changed palette shows at the next request.
 */
#include "foundation/tooltip/system_colours.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

uint32_t GetSysColour(int index) {
    const QPalette pal = QGuiApplication::palette();
    QColor c;
    switch (index) {
        case COLOR_SCROLLBAR: c = pal.color(QPalette::Midlight); break;
        // Several indices share a role: this one, COLOR_APPWORKSPACE and COLOR_BTNSHADOW all give
        // Dark, so they cannot be told apart by colour.
        case COLOR_BACKGROUND: c = pal.color(QPalette::Dark); break;
        case COLOR_ACTIVECAPTION: c = pal.color(QPalette::Active, QPalette::Highlight); break;
        case COLOR_INACTIVECAPTION: c = pal.color(QPalette::Inactive, QPalette::Mid); break;
        case COLOR_MENU: c = pal.color(QPalette::Window); break;
        case COLOR_WINDOW: c = pal.color(QPalette::Base); break;
        case COLOR_WINDOWFRAME: c = pal.color(QPalette::Shadow); break;
        case COLOR_MENUTEXT: c = pal.color(QPalette::WindowText); break;
        case COLOR_WINDOWTEXT: c = pal.color(QPalette::Text); break;
        case COLOR_CAPTIONTEXT: c = pal.color(QPalette::Active, QPalette::HighlightedText); break;
        case COLOR_ACTIVEBORDER: c = pal.color(QPalette::Active, QPalette::Window); break;
        case COLOR_INACTIVEBORDER: c = pal.color(QPalette::Inactive, QPalette::Window); break;
        case COLOR_APPWORKSPACE: c = pal.color(QPalette::Dark); break;
        case COLOR_HIGHLIGHT: c = pal.color(QPalette::Highlight); break;
        case COLOR_HIGHLIGHTTEXT: c = pal.color(QPalette::HighlightedText); break;
        case COLOR_BTNFACE: c = pal.color(QPalette::Button); break;
        case COLOR_BTNSHADOW: c = pal.color(QPalette::Dark); break;
        case COLOR_GRAYTEXT: c = pal.color(QPalette::Disabled, QPalette::WindowText); break;
        case COLOR_BTNTEXT: c = pal.color(QPalette::ButtonText); break;
        case COLOR_INACTIVECAPTIONTEXT: c = pal.color(QPalette::Inactive, QPalette::WindowText); break;
        case COLOR_BTNHIGHLIGHT: c = pal.color(QPalette::Light); break;
        case COLOR_3DDKSHADOW: c = pal.color(QPalette::Shadow); break;
        case COLOR_3DLIGHT: c = pal.color(QPalette::Midlight); break;
        case COLOR_INFOTEXT: c = pal.color(QPalette::ToolTipText); break;
        case COLOR_INFOBK: c = pal.color(QPalette::ToolTipBase); break;
        // An unknown index gives 0, which is also plain black, so a caller cannot detect it.
        default: return 0;
    }
    // Red sits in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}
