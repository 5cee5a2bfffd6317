// Off-screen painting (area, printer targets, starting picture), rounded fills and the
// visual-styles wrapper without a styles library.
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include "client/controls/mem_dc_ex.h"
#include "client/controls/theme_helper.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

using namespace portui;

namespace {

// Painting goes into a picture of the clip's size, which the destructor copies to the target; the
// inner block exists to set that moment.
TEST(MemDc, CollectsTheAreaOffScreenAndCopiesItWhenItGoes) {
    QImage target(100, 80, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    // Covers x from 20 to 49 and y from 10 to 49; the pixels checked at the end lie on both sides
    // of these edges.
    p.setClipRect(QRect(20, 10, 30, 40));
    {
        CMemDCEx mem(&p);
        EXPECT_TRUE(mem.IsOffScreen());
        EXPECT_EQ(mem.Area(), QRect(20, 10, 30, 40));  // the clip box: only the invalid part
        EXPECT_EQ(mem.Bitmap().size(), QSize(30, 40));
        mem->fillRect(QRect(0, 0, 100, 80), Qt::red);  // same coordinates as on the target
        EXPECT_EQ(target.pixel(25, 15), qRgb(255, 255, 255));  // nothing shows before the end
    }
    // Ended only after the pass is gone, since the pass needs a working painter for its copy.
    p.end();
    EXPECT_EQ(target.pixel(25, 15), qRgb(255, 0, 0));
    // The last pixel inside the area: 20 + 30 - 1 across and 10 + 40 - 1 down.
    EXPECT_EQ(target.pixel(49, 49), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(19, 15), qRgb(255, 255, 255));  // outside the area
    EXPECT_EQ(target.pixel(25, 50), qRgb(255, 255, 255));
}

TEST(MemDc, CopyBackgroundStartsFromTheTargetsPicture) {
    QImage target(60, 60, QImage::Format_RGB32);
    target.fill(Qt::blue);
    QPainter p(&target);
    CMemDCEx mem(&p, QRect(10, 10, 20, 20), true);
    // The picture's own coordinates start at the area's corner, so its pixel (5, 5) is (15, 15) on
    // the target, which is blue.
    EXPECT_EQ(mem.Bitmap().pixel(5, 5), qRgb(0, 0, 255));
    // Without the copy the picture starts fully transparent, whatever the target shows.
    CMemDCEx plain(&p, QRect(10, 10, 20, 20), false);
    EXPECT_EQ(qAlpha(plain.Bitmap().pixel(5, 5)), 0);
}

// Passes of one size follow each other (a window repainted): each starts clear, and a
// picture the paint code kept of an earlier pass stays as it was.
TEST(MemDc, EachPassStartsClearAndAKeptPictureStaysAsItWas) {
    QImage first(40, 40, QImage::Format_RGB32);
    first.fill(Qt::white);
    QImage kept;
    {
        QPainter p(&first);
        CMemDCEx mem(&p, QRect(0, 0, 40, 40));
        mem->fillRect(QRect(0, 0, 10, 10), Qt::red);
        // A QImage copy shares its pixels with the original. The kept one stays right only if
        // later passes do not paint into the same memory.
        kept = mem.Bitmap();
    }
    // The size stays 40 by 40 in every round, so a picture reused from an earlier pass would show
    // its old red square here.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        QImage next(40, 40, QImage::Format_RGB32);
        next.fill(Qt::white);
        {
            QPainter p(&next);
            CMemDCEx mem(&p, QRect(0, 0, 40, 40));
            EXPECT_EQ(qAlpha(mem.Bitmap().pixel(5, 5)), 0) << "an earlier pass shows through";
            mem->fillRect(QRect(20, 20, 10, 10), Qt::blue);
        }
        // What the pass left transparent does not cover the target when it is copied: the white
        // stays.
        EXPECT_EQ(next.pixel(5, 5), qRgb(255, 255, 255));
        EXPECT_EQ(next.pixel(25, 25), qRgb(0, 0, 255));
    }
    EXPECT_EQ(kept.pixel(5, 5), qRgb(255, 0, 0));
    // Later passes painted blue at this place; the kept picture must still be clear there.
    EXPECT_EQ(qAlpha(kept.pixel(25, 25)), 0);
}

TEST(MemDc, APrinterIsDrawnIntoDirectly) {
    uitest::App();
    // Declared before the printer and the painter, so the folder is removed only after they have
    // finished with the page's file.
    fdtest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir.path() / "page.pdf").string()));
    QPainter p(&printer);
    CMemDCEx mem(&p);
    EXPECT_FALSE(mem.IsOffScreen());
    // The pass hands out the caller's own painter, so there is no picture and nothing to copy at
    // the end.
    EXPECT_EQ(mem.dc(), &p);
    EXPECT_TRUE(mem.Bitmap().isNull());
}

// A window's paint pass is off screen already: it is drawn into directly, and what the
// paint code changed on the painter ends with the pass.
TEST(MemDc, AWindowIsDrawnIntoDirectlyAndItsPainterIsGivenBack) {
    uitest::App();
    struct Window : QWidget {
        // Starts with the value the test refuses, so a paintEvent that never ran would fail the
        // check too.
        bool offScreen = true;
        QColor penAfter;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setPen(Qt::green);
            {
                CMemDCEx mem(&p);
                offScreen = mem.IsOffScreen();
                // Changes the window's own painter, as nothing lies between; the pass has to bring
                // back the green pen when it goes.
                mem->setPen(Qt::blue);
                mem->fillRect(QRect(10, 10, 20, 20), Qt::red);
            }
            penAfter = p.pen().color();
        }
    } window;
    window.resize(60, 50);
    // grab() calls paintEvent before it returns, so the results can be read without showing the
    // window.
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(window.offScreen);
    EXPECT_EQ(window.penAfter, QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(15, 15), QColor(Qt::red));
}

// On a window as on a picture, a pass given an area paints that area only, also when it
// runs inside another window pass; the painter is whole again after it.
TEST(MemDc, AWindowPassGivenAnAreaPaintsOnlyThatArea) {
    uitest::App();
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside another pass" : "alone");
        struct Window : QWidget {
            bool nested = false;
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                // A white ground makes any painting outside the area visible.
                p.fillRect(rect(), Qt::white);
                {
                    CMemDCEx outer(&p);
                    {
                        // Nested, it works on the painter the outer pass hands out, which on a
                        // window is again the window's own. Both passes therefore cut and restore
                        // the same clip.
                        CMemDCEx mem(nested ? outer.dc() : &p, QRect(10, 10, 20, 20));
                        // Asks for the whole window, but only x and y from 10 to 29 may turn red.
                        mem->fillRect(QRect(0, 0, 60, 50), Qt::red);
                    }
                    // Lies outside the inner area, so it shows only if the inner pass gave the
                    // outer one its full clip back.
                    if (nested) outer->fillRect(QRect(50, 40, 10, 10), Qt::green);
                }
                // The same check for the painter itself, after both passes have ended.
                p.fillRect(QRect(50, 0, 10, 10), Qt::blue);
            }
        } window;
        window.nested = nested;
        window.resize(60, 50);
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.pixel(15, 15), QColor(Qt::red).rgb());
        EXPECT_EQ(shot.pixel(40, 30), QColor(Qt::white).rgb()) << "painted outside the area";
        EXPECT_EQ(shot.pixel(5, 5), QColor(Qt::white).rgb()) << "painted outside the area";
        EXPECT_EQ(shot.pixel(55, 5), QColor(Qt::blue).rgb()) << "the painter stayed cut to the area";
        if (nested) {
            EXPECT_EQ(shot.pixel(55, 45), QColor(Qt::green).rgb()) << "the outer pass stayed cut to the area";
        }
    }
}

TEST(FillRoundRect, LeavesTheCornersAndFillsTheMiddle) {
    uitest::App();  // regions are made from pictures
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&target);
        FillRoundRect(&p, QRect(0, 0, 40, 30), RGB(0, 128, 0));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(39, 29), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(20, 15), qRgb(0, 128, 0));
    // The middle of the top edge is filled: only the corners are left out, with no margin along
    // the sides.
    EXPECT_EQ(target.pixel(20, 0), qRgb(0, 128, 0));
}

TEST(ThemeHelper, WithoutAStylesLibraryEveryCallGivesItsStandByAnswer) {
    CThemeHelper& t = CThemeHelper::Instance();
    EXPECT_FALSE(t.IsLoaded());
    for (int round = 0; round < 2; ++round) {  // looked up once, the same answer afterwards
        EXPECT_EQ(t.OpenThemeData(nullptr, QStringLiteral("COMBOBOX")), nullptr);
        EXPECT_EQ(t.CloseThemeData(nullptr), CThemeHelper::E_FAIL);
        EXPECT_EQ(t.DrawThemeBackground(nullptr, nullptr, 1, 1, QRect(), nullptr), CThemeHelper::E_FAIL);
        // A recognisable value, to show that a failed call leaves the caller's colour as it was.
        COLORREF c = 0x123456;
        EXPECT_EQ(t.GetThemeColor(nullptr, 1, 1, 3801, &c), CThemeHelper::E_FAIL);
        EXPECT_EQ(c, 0x123456u);
        EXPECT_FALSE(t.IsAppThemed());
        QString file, colour;
        EXPECT_EQ(t.GetCurrentThemeName(&file, 255, &colour, 255, nullptr, 0), CThemeHelper::E_FAIL);
        EXPECT_FALSE(t.IsThemeActive());
    }
    // The constant is compared as unsigned because a failure code has its top bit set and is
    // negative as a signed number.
    EXPECT_EQ(static_cast<uint32_t>(CThemeHelper::E_FAIL), 0x80004005u);
}

// The last three fields are themed, loaded and the expected answer. The version has to be exactly
// 6.0: 6.10 and 6.16 are refused like 5.82. The scheme's name matches in any letter case, and
// "aero" is not among the known ones.
TEST(ThemeHelper, OnlyVersionSixZeroWithAKnownSchemeDrawsThemed) {
    struct Case {
        int major, minor;
        const char* colour;
        bool themed, loaded, active;
    };
    const std::vector<Case> cases = {
        {6, 0, "NormalColor", true, true, true},  {6, 0, "homestead", true, true, true},
        {6, 0, "Metallic", true, true, true},     {6, 16, "normalcolor", true, true, false},
        {6, 10, "normalcolor", true, true, false}, {5, 82, "normalcolor", true, true, false},
        {6, 0, "aero", true, true, false},        {6, 0, "normalcolor", false, true, false},
        {6, 0, "normalcolor", true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CThemeHelper::DecideThemeActive(c.major, c.minor, true, QString::fromUtf8(c.colour), c.themed,
                                                  c.loaded),
                  c.active)
            << c.major << "." << c.minor << " " << c.colour;
    // Every other argument is that of an accepted case; the false in third place is enough to
    // refuse it.
    EXPECT_FALSE(CThemeHelper::DecideThemeActive(6, 0, false, QStringLiteral("normalcolor"), true, true));
}

}  // namespace
