#pragma once
// The login dialog's look per edition: its window size and place, where each control
// goes, which controls hide, the pictures of its buttons and what is drawn on its
// background. Computed from the edition switches and the controls' template places,
// free of windows.
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <map>
#include <vector>

#include "port/ui/portui.h"

namespace fdapp {

struct LoginEditions {
    bool e5 = false, e12 = false, e18 = false, e23 = false, e25 = false;
    bool sub0 = false;  // sub-edition bit 0 (with 18 and 25)
    static LoginEditions Current();
};

// A picture or text drawn on the background.
struct LoginDrawing {
    QString picture;  // skin picture, empty for text only
    QRect rect;       // picture centred in it; the text below the picture (or in it)
    int textId = 0;
    int fontSize = 0;  // Tahoma, pixels; 0: the dialog's font
    int weight = 400;
    QColor colour = Qt::white;
};

struct LoginButtonImages {
    QString normal, over, disabled, pressed;  // skin pictures; empty: the default look
};

struct LoginSkin {
    QSize window;                    // empty: the template's size
    bool centred = false;            // else at (0, 0)
    std::vector<portui::UINT> hidden;
    std::map<portui::UINT, QRect> place;  // client pixels
    LoginButtonImages loginExit;
    LoginButtonImages settings{QStringLiteral("dlg_login_btn_sz.jpg"), QStringLiteral("dlg_login_btn_sz_over.jpg"), {}, {}};
    bool whiteCaptions = false;      // login and exit
    bool whiteChecks = false;        // check-box captions
    bool whiteLabels = false;        // the static labels
    bool boldTahoma = false;         // edition 5: every control in Tahoma 16 bold
    std::vector<LoginDrawing> drawings;
    bool links = false;              // edition 25's link areas
};

inline constexpr portui::UINT kLoginButtons[] = {1005, 1092, 1004};  // settings, minimise, close

// `resource`: the template places (client pixels) of the controls.
LoginSkin ComputeLoginSkin(const LoginEditions& e, const std::map<portui::UINT, QRect>& resource);

}  // namespace fdapp
