// The motion-detection area of a channel: the record, and the dialog run as the
// channel menu runs it, over a picture of the channel, against the simulator's
// per-channel motion parameters.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <string>
#include <vector>

#include "client/devcmd/config/dlg_motion_detect.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "support/temp_dir.h"

namespace {

using fdcfg::CDlgDevChnMotionDetectConfig;
using fdcfg::MotionDetectParam;

// SetArea takes inclusive rows and columns. The expected masks put column c of the eleven-column
// grid at bit 10 - c, so "block" with columns 3 to 5 gives 0x80 | 0x40 | 0x20 = 0xE0 in rows 2 to
// 4. Rows 1 to 7 outside the area become 0 while rows 0 and 8 keep their value. The second half
// checks the byte layout of the encoded record.
TEST(MotionDetectParamTest, AnAreaReplacesRowsOneToSevenAndKeepsTheOuterRows) {
    struct Case {
        const char* name;
        int top, left, bottom, right;
        std::vector<uint32_t> masks;  // rows 0..8 after the area is set over all-ones rows
    } cases[] = {
        {"one cell", 1, 1, 1, 1, {0x7FF, 0x200, 0, 0, 0, 0, 0, 0, 0x7FF}},
        {"block", 2, 3, 4, 5, {0x7FF, 0, 0xE0, 0xE0, 0xE0, 0, 0, 0, 0x7FF}},
        {"whole usable grid", 1, 1, 7, 9, {0x7FF, 0x3FE, 0x3FE, 0x3FE, 0x3FE, 0x3FE, 0x3FE, 0x3FE, 0x7FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionDetectParam p;
        // Starting from all ones makes both effects visible: a row that is cleared drops to 0, and
        // a row that is left alone still reads 0x7FF.
        p.masks.fill(0x7FF);
        p.SetArea(c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(std::vector<uint32_t>(p.masks.begin(), p.masks.end()), c.masks);
        // the bits of a row outside the grid's columns are the device's: they stay
        p.masks.fill(0xFFFFFFFFu);
        p.SetArea(c.top, c.left, c.bottom, c.right);
        for (size_t r = 0; r < 9; ++r) {
            // 0xFFFFF800 is the part of a row above the eleven grid bits. For "one cell", row 1
            // must become 0xFFFFF800 | 0x200 = 0xFFFFFA00, and row 2 must become 0xFFFFF800.
            const uint32_t want = r == 0 || r == 8 ? 0xFFFFFFFFu : (0xFFFFF800u | c.masks[r]);
            EXPECT_EQ(p.masks[r], want) << r;
        }
    }
    MotionDetectParam p;
    // Four different byte values reveal the byte order. Nine masks of four bytes fill bytes 0 to
    // 35, so masks[8] starts at byte 32, low byte 0x78 first; the enabled value follows at 36 and
    // the sensitivity at 40.
    p.masks[8] = 0x12345678;
    p.enabled = 1;
    p.sensitivity = 2;
    const auto bytes = p.Encode();
    EXPECT_EQ(bytes[32], 0x78);
    EXPECT_EQ(bytes[35], 0x12);
    EXPECT_EQ(bytes[36], 1);
    EXPECT_EQ(bytes[40], 2);
    const MotionDetectParam back = MotionDetectParam::Decode(bytes.data());
    EXPECT_EQ(back.masks, p.masks);
    EXPECT_EQ(back.enabled, 1);
    EXPECT_EQ(back.sensitivity, 2);
}

// The picture of the channel as the snapshot download delivers it: a JPEG in the
// file it was aimed at, and its end posted to the dialog.
class PictureOfChannel : public fdcfg::IChannelSnapshot {
public:
    // Picture writes the file and reports success, Failure36 starts normally but then reports
    // error 36 by message, and CannotStart makes Start itself return 0 with no message at all.
    enum class Outcome { Picture, Failure36, CannotStart };
    PictureOfChannel(std::string path, Outcome outcome) : path_(std::move(path)), outcome_(outcome) {}
    // Start posts to the window and message stored here, so this has to be called before Start.
    void SetNotify(port::HWND wnd, port::UINT msg) override { wnd_ = wnd, msg_ = msg; }
    // The return value tells only whether the download began. How it ended arrives as a posted
    // message, which the dialog handles after this call has returned: 1 with the error code for a
    // failure, 3 with 0 for a finished picture.
    int Start() override {
        if (outcome_ == Outcome::CannotStart) return 0;
        if (outcome_ == Outcome::Failure36) {
            port::PostMessage(wnd_, msg_, 1, 36);
            return 1;
        }
        // The file is complete before the end is posted, so a dialog that opens it on that message
        // finds a whole JPEG. If saving fails, the result is the same as for a download that
        // cannot start.
        QImage image(352, 288, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        if (!image.save(QString::fromStdString(path_), "JPG")) return 0;
        port::PostMessage(wnd_, msg_, 3, 0);
        return 1;
    }
    // Nothing is left running to stop, because Start does all its work before it returns.
    int Stop() override { return 1; }
    std::string Path() override { return path_; }

private:
    std::string path_;
    Outcome outcome_;
    port::HWND wnd_ = 0;
    port::UINT msg_ = 0;
};

// Counts the motion reads and sets that reach the simulator and can hold back the answer to a set.
// Tests store a record in the simulator, script the dialog, run it, and then compare the record
// the simulator holds.
class MotionDetectTest : public devcmdtest::DevCmdTest {
protected:
    void SetUp() override {
        devcmdtest::DevCmdTest::SetUp();
        // The hook sees a datagram before the simulator's own motion handler. The length check
        // comes first because bytes 5 and 6 are examined. A set is counted before it may be held,
        // so a test can wait for a set that gets no answer; returning true there skips the
        // handler, and the stored record stays as it was.
        sim->SetDatagramHook([this](const uint8_t* data, size_t n,
                                    const std::function<void(const std::vector<uint8_t>&)>& reply) {
            if (n > 7 && data[5] == 2 && data[6] == 19) ++reads_;
            if (n > 7 && data[5] == 2 && data[6] == 21) {
                ++sets_;
                if (holdSets_) return true;  // the device takes its time to answer
            }
            return fleetsim::MotionParamsDatagram(data, n, reply);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the base class tears down and
        // before the counters it writes to are destroyed.
        if (sim) sim->SetDatagramHook(nullptr);
        fleetsim::ClearDeviceConfig();
        devcmdtest::DevCmdTest::TearDown();
    }
    std::unique_ptr<PictureOfChannel> Picture(PictureOfChannel::Outcome outcome = PictureOfChannel::Outcome::Picture) {
        return std::make_unique<PictureOfChannel>(dir_.str() + "snap.jpg", outcome);
    }
    // Builds the record's bytes through the same Encode the dialog's record uses. Masks past the
    // ninth are ignored, and with fewer than nine the remaining rows keep the default of a new
    // MotionDetectParam.
    static std::vector<uint8_t> Record(const std::vector<uint32_t>& masks, int enabled, int sensitivity) {
        MotionDetectParam p;
        for (size_t r = 0; r < masks.size() && r < 9; ++r) p.masks[r] = masks[r];
        p.enabled = enabled;
        p.sensitivity = sensitivity;
        const auto b = p.Encode();
        return {b.begin(), b.end()};
    }
    // The cast is unchecked, so the id must be that of a combo box in the dialog. A result of -1
    // means that no entry is selected.
    static int ComboIndex(portui::CDialog& d, portui::UINT id) {
        return static_cast<portui::CComboBox*>(d.GetDlgItem(id))->GetCurSel();
    }
    // Sending needs both the device's values and the picture, so this waits for the read and for
    // an enabled OK button. The show timer is fired by hand on each poll, so the wait does not
    // depend on the timer's own interval.
    static bool Ready(CDlgDevChnMotionDetectConfig& dlg) {
        return uitest::RunUntil([&] {
            uitest::FireTimer(dlg, CDlgDevChnMotionDetectConfig::kTimerShow);
            return dlg.parametersRead() && dlg.GetDlgItem(portui::IDOK)->IsWindowEnabled();
        }, 8000);
    }
    // The centre of grid cell (row, column) in the picture's client coordinates.
    static QPoint Cell(fdclient::CStPictureEx& pic, int row, int column) {
        // The cell size is known only after a paint, so callers render the dialog first. With
        // cells 32 wide, column 2 starts 64 right of m_nLeft and its centre lies at 80. Aiming at
        // the centre keeps rounding from moving the point into a neighbouring cell.
        return {pic.m_nLeft + column * pic.m_nCellWidth + pic.m_nCellWidth / 2,
                pic.m_nTop + row * pic.m_nCellHeight + pic.m_nCellHeight / 2};
    }
    fdtest::TempDir dir_;
    // A fresh fixture is made for every test, so these start at 0, but they keep adding up across
    // several dialogs run within one test.
    std::atomic<int> reads_{0}, sets_{0};
    std::atomic<bool> holdSets_{false};
};

TEST_F(MotionDetectTest, TheDevicesAreaIsShownAndADraggedRectangleIsSent) {
    // rows 0 and 8 carry bits the dialog must not touch
    fleetsim::SetMotionRecord("D100", 2, Record({0x401, 0x0F0, 0x0F0, 0, 0, 0, 0, 0, 0x002}, 1, 2));
    // The script is registered before the dialog opens because RunMotionDetectConfig returns only
    // once the dialog has ended. The lambda does the operator's part in between.
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
        EXPECT_TRUE(d.GetWindowText().startsWith(Text(67000) + QStringLiteral(" - Van 1 - ")));
        ASSERT_TRUE(Ready(dlg));
        EXPECT_TRUE(dlg.snapshotShown());
        EXPECT_EQ(ComboIndex(d, CDlgDevChnMotionDetectConfig::IDC_ENABLE), 1);
        EXPECT_EQ(ComboIndex(d, CDlgDevChnMotionDetectConfig::IDC_SENSITIVITY), 2);
        fdclient::CStPictureEx& pic = dlg.picture();
        EXPECT_EQ(pic.m_bShowArea, 1);
        // 0x0F0 is bits 7 to 4, which are columns 3 to 6 of the grid.
        EXPECT_EQ(pic.m_Motion[1], 0x0F0);
        uitest::Render(d);  // the grid's geometry comes with a paint
        ASSERT_GT(pic.m_nCellWidth, 0);
        uitest::Drag(pic, Cell(pic, 3, 2), Cell(pic, 5, 4));
        uitest::Render(d);  // the cells of the selection are worked out when it is painted
        EXPECT_EQ(pic.m_nFirstRow, 3);
        EXPECT_EQ(pic.m_nLastCol, 4);
        // The record held sensitivity 2, so choosing 1 shows that the control's new value is sent
        // and not the one that was read.
        static_cast<portui::CComboBox*>(d.GetDlgItem(CDlgDevChnMotionDetectConfig::IDC_SENSITIVITY))->SetCurSel(1);
        // The send has begun when this returns, but its answer comes later. Meanwhile the OK
        // button carries the stop text, and it gets its first text back when the answer has been
        // handled.
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        EXPECT_TRUE(dlg.setting());
        EXPECT_EQ(d.GetDlgItemText(portui::IDOK), Text(60012));
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.setting(); }, 5000));
        EXPECT_EQ(d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS), Text(67015));
        EXPECT_EQ(d.GetDlgItemText(portui::IDOK), Text(60007));
        EXPECT_TRUE(d.GetDlgItem(CDlgDevChnMotionDetectConfig::IDC_ENABLE)->IsWindowEnabled());
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 2, Picture());
    const MotionDetectParam sent = MotionDetectParam::Decode(fleetsim::MotionRecord("D100", 2).data());
    // The dragged rectangle covers rows 3 to 5 and columns 2 to 4, which is 0x100 | 0x80 | 0x40 =
    // 0x1C0. It replaces the old area, so rows 1 and 2 drop from 0x0F0 to 0, while the bits in
    // rows 0 and 8 survive.
    const std::vector<uint32_t> want{0x401, 0, 0, 0x1C0, 0x1C0, 0x1C0, 0, 0, 0x002};
    EXPECT_EQ(std::vector<uint32_t>(sent.masks.begin(), sent.masks.end()), want);
    EXPECT_EQ(sent.enabled, 1);
    EXPECT_EQ(sent.sensitivity, 1);
}

TEST_F(MotionDetectTest, WithoutADragTheReadOrClearedAreaIsSent) {
    const std::vector<uint32_t> area{0, 0x0F0, 0x0F0, 0, 0, 0, 0, 0, 0};
    // bits the grid does not show (the outer rows, beyond its eleven columns) are the
    // device's: a clear of the area leaves them
    const std::vector<uint32_t> outer{0x7FF, 0x800000F0u, 0x0F0, 0x801, 0, 0, 0, 0x7FF, 0x400};
    struct Case {
        const char* name;
        std::vector<uint32_t> held;
        bool clear;
        // In the last case clearing removes the low eleven bits of rows 1 to 7: 0x800000F0 becomes
        // 0x80000000 and 0x801 becomes 0x800. Rows 0 and 8 stay whole.
        std::vector<uint32_t> sent;
    } cases[] = {{"as read", area, false, area},
                 {"cleared", area, true, std::vector<uint32_t>(9, 0)},
                 {"cleared beside bits the grid does not show", outer, true,
                  {0x7FF, 0x80000000u, 0, 0x800, 0, 0, 0, 0, 0x400}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fleetsim::SetMotionRecord("D200", 0, Record(c.held, 0, 0));
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
            ASSERT_TRUE(Ready(dlg));
            EXPECT_EQ(ComboIndex(d, CDlgDevChnMotionDetectConfig::IDC_ENABLE), 0);
            if (c.clear) {  // a dragged rectangle goes with the area
                uitest::Render(d);
                // If this selection outlived the clear, rows 2 to 6 would be sent as 0x1F0 instead
                // of the expected values.
                uitest::Drag(dlg.picture(), Cell(dlg.picture(), 2, 2), Cell(dlg.picture(), 6, 6));
                uitest::Render(d);
                d.SendMessage(portui::WM_COMMAND, CDlgDevChnMotionDetectConfig::IDC_CLEAR, 0);
            }
            // The record starts with enabled 0. In the "as read" case the masks come back
            // unchanged, so the 1 found afterwards is what proves that the send reached the
            // device.
            static_cast<portui::CComboBox*>(d.GetDlgItem(CDlgDevChnMotionDetectConfig::IDC_ENABLE))->SetCurSel(1);
            d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
            ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.setting(); }, 5000));
            d.EndDialog(portui::IDCANCEL);
        });
        fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(2), 0, Picture());
        const MotionDetectParam sent = MotionDetectParam::Decode(fleetsim::MotionRecord("D200", 0).data());
        EXPECT_EQ(std::vector<uint32_t>(sent.masks.begin(), sent.masks.end()), c.sent);
        EXPECT_EQ(sent.enabled, 1);
    }
}

// Runs three dialogs in turn: a refused read, a picture that fails after starting, and a picture
// that cannot start. The first reports in the status line, the second in a tip, and the third does
// not query the device.
TEST_F(MotionDetectTest, FailuresLeaveTheControlsDisabledWithTheirReason) {
    // the device refuses the read: the error is in the status line
    fleetsim::SetMotionRefusal("D100", 5);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
        ASSERT_TRUE(uitest::RunUntil([&] {
            uitest::FireTimer(dlg, CDlgDevChnMotionDetectConfig::kTimerShow);
            return d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS) ==
                   Text(10525) + QString::fromStdWString(GETErrorString(5));
        }, 8000));
        EXPECT_FALSE(dlg.parametersRead());
        EXPECT_FALSE(d.GetDlgItem(CDlgDevChnMotionDetectConfig::IDC_ENABLE)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(portui::IDOK)->IsWindowEnabled());
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 0, Picture());
    // no picture of the channel: error 36 has its own text, and nothing enables the controls
    fleetsim::SetMotionRefusal("D100", 0);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
        // The values are read even though the picture failed, so the disabled OK button below is
        // due to the missing picture alone.
        ASSERT_TRUE(uitest::RunUntil([&] { return dlg.parametersRead(); }, 8000));
        EXPECT_FALSE(dlg.snapshotShown());
        EXPECT_FALSE(d.GetDlgItem(portui::IDOK)->IsWindowEnabled());
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 0, Picture(PictureOfChannel::Outcome::Failure36));
    // The count covers both dialogs so far, so it also shows that the refused read raised no tip.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(10525) + Text(63012));
    // a picture that cannot be taken: the device is not asked at all
    const int before = reads_.load();
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        // Something that must not happen has no event to wait for, so posted messages get some
        // time to run before the checks.
        uitest::RunPosted(300);
        EXPECT_EQ(d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS), QString());
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 0, Picture(PictureOfChannel::Outcome::CannotStart));
    EXPECT_EQ(reads_.load(), before);
}

// Each case lacks the picture or the values. Neither the button nor a direct OK command may then
// cause a set, and the device's record must stay byte for byte the same.
TEST_F(MotionDetectTest, NothingIsSentWithoutThePictureAndTheDevicesValues) {
    const std::vector<uint8_t> held = Record({0, 0x0F0, 0x0F0, 0, 0, 0, 0, 0, 0}, 1, 2);
    struct Case {
        const char* name;
        PictureOfChannel::Outcome picture;
        int refusal;  // of the read
    } cases[] = {
        {"no picture can be taken", PictureOfChannel::Outcome::CannotStart, 0},
        {"the picture fails", PictureOfChannel::Outcome::Failure36, 0},
        {"the device refuses the read", PictureOfChannel::Outcome::Picture, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fleetsim::SetMotionRecord("D100", 1, held);
        fleetsim::SetMotionRefusal("D100", c.refusal);
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
            // whatever comes of the picture and the read, Send stays off
            ASSERT_TRUE(uitest::RunUntil([&] {
                uitest::FireTimer(dlg, CDlgDevChnMotionDetectConfig::kTimerShow);
                // Each case shows in its own way that it has settled. A picture that cannot start
                // gives no sign, so that wait ends at once and the RunPosted below provides the
                // time for a wrong enable to show.
                switch (c.picture) {
                case PictureOfChannel::Outcome::CannotStart: return true;
                case PictureOfChannel::Outcome::Failure36: return dlg.parametersRead() && !tips.empty();
                default:
                    return d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS).startsWith(Text(10525));
                }
            }, 8000));
            uitest::RunPosted(200);
            EXPECT_FALSE(d.GetDlgItem(portui::IDOK)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(CDlgDevChnMotionDetectConfig::IDC_ENABLE)->IsWindowEnabled());
            // Enter (the default button) sends nothing either
            d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
            EXPECT_FALSE(dlg.setting());
            d.EndDialog(portui::IDCANCEL);
        });
        fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 1, Picture(c.picture));
        uitest::RunPosted(200);
        EXPECT_EQ(sets_.load(), 0);
        fleetsim::SetMotionRefusal("D100", 0);
        EXPECT_EQ(fleetsim::MotionRecord("D100", 1), held);
        // The failed-picture case waits for a tip to appear, so one left from an earlier case
        // would end that wait too soon.
        tips.clear();
    }
}

TEST_F(MotionDetectTest, AnUntouchedSendWritesBackExactlyWhatWasRead) {
    // values the lists do not offer and mask bits outside the grid's eleven columns
    MotionDetectParam odd;
    odd.masks = {0xFFFFFFFFu, 0x80000F0Fu, 0x7FF, 0, 0x12345678u, 0, 0, 0x400, 0xF0000000u};
    // The enable list shows 7 as entry 1, and the sensitivity list has no entry for 9. Sending
    // what the lists show would therefore change both values, which the final comparison would
    // catch.
    odd.enabled = 7;
    odd.sensitivity = 9;
    const auto b = odd.Encode();
    const std::vector<uint8_t> held(b.begin(), b.end());
    fleetsim::SetMotionRecord("D300", 3, held);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
        ASSERT_TRUE(Ready(dlg));
        EXPECT_EQ(ComboIndex(d, CDlgDevChnMotionDetectConfig::IDC_ENABLE), 1);
        EXPECT_EQ(ComboIndex(d, CDlgDevChnMotionDetectConfig::IDC_SENSITIVITY), -1);  // none offered fits
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.setting(); }, 5000));
        EXPECT_EQ(d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS), Text(67015));
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(3), 3, Picture());
    // The record is expected to equal what it was before, so this count is the proof that a send
    // took place at all.
    EXPECT_EQ(sets_.load(), 1);
    EXPECT_EQ(fleetsim::MotionRecord("D300", 3), held);
}

TEST_F(MotionDetectTest, AnAnswerToAnotherSendThanTheRunningOneIsNotTakenForItsOutcome) {
    // an answer of a send the operator stopped, already on its way to the window when
    // the next send went out, says nothing of that next send
    fleetsim::SetMotionRecord("D100", 1, Record({0, 0x0F0, 0x0F0, 0, 0, 0, 0, 0, 0}, 1, 2));
    // With the real answer held back, the send keeps running, so a change of setting() below could
    // come only from the message the test injects.
    holdSets_ = true;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgDevChnMotionDetectConfig&>(d);
        ASSERT_TRUE(Ready(dlg));
        d.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return sets_.load() == 1; }, 5000));
        ASSERT_TRUE(dlg.setting());
        // The result 0 would count as a success if the dialog looked at nothing else; the command
        // handle is what tells it apart from the running send. SendMessage returns after the
        // message is handled, so passing the address of a local is fine here.
        PLATLINK_MngMsg late{};
        late.nResult = 0;
        late.hCmd = PLATLINK_HANDLE(0x7FFFFFF0);  // no command of this window's
        d.SendMessage(CDlgDevChnMotionDetectConfig::WM_SET_REPLY, portui::WPARAM(&late), 0);
        EXPECT_TRUE(dlg.setting());
        EXPECT_NE(d.GetDlgItemText(CDlgDevChnMotionDetectConfig::IDC_STATUS).toStdString(), Text(67015).toStdString());
        EXPECT_EQ(d.GetDlgItemText(portui::IDOK).toStdString(), Text(60012).toStdString());  // still the stop button
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunMotionDetectConfig(nullptr, fleetbase::VehicleId(1), 1, Picture());
    holdSets_ = false;
}

}  // namespace
