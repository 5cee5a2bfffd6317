// The operator's presses claim the loop: a key held down (a press every 20 ms, as its
// repeat gives) and clicks in a modal dialog keep the sliced jobs to their floor in the
// dialog's own loop, and a job still does a step in every slice and comes to its end.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <chrono>
#include <functional>

#include "port/ui/testing/uitest.h"
#include "port/ui/turn_share.h"

using namespace portui;

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

TEST(InputClaims, AJobGoesOnToItsEndWhileTheOperatorHoldsAKeyInAModalDialog) {
    uitest::App();
    uitest::RunPosted();
    QDialog dialog;
    QLineEdit box(&dialog);
    box.resize(200, 24);
    constexpr int kSteps = 400;
    int done = 0, slices = 0, idleSlices = 0, floorSlices = 0;
    bool finished = false;
    std::function<void()> slice = [&] {
        ++slices;
        const auto before = Clock::now();
        const auto until = SliceDeadline(std::chrono::milliseconds(8));
        if (until - before < kSliceFloor + std::chrono::microseconds(500)) ++floorSlices;  // (the share: 4 ms)
        const int at = done;
        while (done < kSteps && Clock::now() < until) {
            const auto stepEnd = Clock::now() + std::chrono::microseconds(200);
            while (Clock::now() < stepEnd) {
            }
            ++done;
        }
        if (done == at) ++idleSlices;
        if (done < kSteps) QTimer::singleShot(0, slice);
        else finished = true;
    };
    // the operator: a key press every 20 ms and now and then a click, until the job ends
    int presses = 0;
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, [&] {
        if (finished) {
            dialog.reject();
            return;
        }
        ++presses;
        if (presses % 5 == 0) QTest::mouseClick(&box, Qt::LeftButton);
        else QTest::keyPress(&box, Qt::Key_A);
    });
    QTimer::singleShot(0, &dialog, [&] {
        hold.start(20);
        QTimer::singleShot(0, slice);
    });
    QTimer::singleShot(30000, &dialog, [&] { dialog.reject(); });  // no wait is endless
    dialog.exec();
    hold.stop();
    EXPECT_TRUE(finished) << done << " of " << kSteps << " steps in " << slices << " slices";
    EXPECT_EQ(idleSlices, 0) << "slices that did no step";
    EXPECT_GT(presses, 2);
    // the presses held the slices to the floor in the dialog's loop
    EXPECT_GT(floorSlices * 2, slices) << floorSlices << " of " << slices << " slices kept to the floor";
    uitest::RunPosted();
}
