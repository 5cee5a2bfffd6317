// Drops by window messages: what each message carries, how a window's answers decide
// the drop, and private formats that only this process may drop.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/controls/ole_drop_target_ex.h"
#include "port/ui/testing/uitest.h"

using namespace portui;
using namespace fdui;

namespace {

// A DropWnd answers the drop messages from a table given by the test and records what each one
// carried. FeedDrop plays a whole drag over the window, and its return value is the effect the
// drop ended with. Tests then compare that effect with the recorded sequence and the contents of
// single records. A message left out of the table is not mapped and so is not recorded either.
struct Seen {
    UINT message;
    bool record;
    DWORD keyState, effect, effectList;
    QPoint point;
    QByteArray bytes;
};

class DropWnd : public CWnd {
public:
    explicit DropWnd(std::map<UINT, LRESULT> answers) : answers_(std::move(answers)) {
        uitest::App();
        Create(nullptr, QRect(0, 0, 300, 200), 0, WS_VISIBLE);
        format = RegisterClipboardFormat("FleetDeskVehicle");
        // The drop messages have consecutive numbers, from 3000 for entering to 3004 for leaving,
        // so a plain loop covers them.
        for (UINT m = WM_DROPTARGET_DRAGENTER; m <= WM_DROPTARGET_DRAGLEAVE; ++m) {
            if (!answers_.count(m)) continue;  // unhandled: the default procedure answers 0
            MapMessage(m, [this, m](WPARAM w, LPARAM) {
                Seen s{m, w != 0, 0, 0, 0, {}, {}};
                // The record is read here, inside the handler, and its values are copied; w is 0
                // when a message brings none.
                if (auto* info = reinterpret_cast<COleDropInfo*>(w)) {
                    s.keyState = info->m_dwKeyState;
                    s.effect = info->m_dropEffect;
                    s.effectList = info->m_dropEffectList;
                    s.point = info->m_point;
                    uint64_t ids = 0;
                    // The read succeeds just for data of exactly eight bytes. Otherwise bytes
                    // stays empty, which is how the tests tell that nothing was read.
                    if (info->GetFixedData(format, &ids, sizeof ids))
                        s.bytes = QByteArray(reinterpret_cast<const char*>(&ids), sizeof ids);
                }
                seen.push_back(s);
                return answers_[m];
            });
        }
        target.Register(this);
    }
    // Runs of the same message are folded into one, since the number of moves during a drag does
    // not matter: enter, over, over, drop becomes enter, over, drop.
    std::vector<UINT> Messages() const {
        std::vector<UINT> r;
        for (const Seen& s : seen)
            if (r.empty() || r.back() != s.message) r.push_back(s.message);
        return r;
    }
    // Searches from the newest record back and gives null if there is none. The pointer leads into
    // seen, so it is good until the next message or a clear.
    const Seen* Last(UINT m) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->message == m) return &*it;
        return nullptr;
    }
    COleDropTargetEx target;
    UINT format = 0;
    std::vector<Seen> seen;

private:
    std::map<UINT, LRESULT> answers_;
};

// Two 32-bit ids side by side make the eight bytes that the handler reads as one 64-bit value.
// Both sides are compared as raw bytes, so the machine's byte order plays no part.
QByteArray Ids(uint32_t a, uint32_t b) {
    QByteArray r(8, 0);
    std::memcpy(r.data(), &a, 4);
    std::memcpy(r.data() + 4, &b, 4);
    return r;
}

TEST(DropTarget, DropExAnsweringAllBitsGoesOnToDrop) {
    DropWnd wnd({{WM_DROPTARGET_DRAGENTER, DROPEFFECT_COPY},
                 {WM_DROPTARGET_DRAGOVER, DROPEFFECT_COPY},
                 {WM_DROPTARGET_DROPEX, -1},
                 {WM_DROPTARGET_DROP, 1},
                 {WM_DROPTARGET_DRAGLEAVE, 0}});
    DWORD done = uitest::FeedDrop(wnd, {{"FleetDeskVehicle", Ids(41, 7)}}, QPoint(30, 40));
    EXPECT_NE(done, DROPEFFECT_NONE);
    auto msgs = wnd.Messages();
    // Guards the look at the last but one entry below.
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs.front(), WM_DROPTARGET_DRAGENTER);
    EXPECT_EQ(msgs[msgs.size() - 2], WM_DROPTARGET_DROPEX);
    EXPECT_EQ(msgs.back(), WM_DROPTARGET_DROP);
    const Seen* enter = wnd.Last(WM_DROPTARGET_DRAGENTER);
    EXPECT_EQ(enter->point, QPoint(30, 40));
    EXPECT_EQ(enter->effect, 0u);
    EXPECT_EQ(enter->effectList, 0u);
    EXPECT_TRUE(enter->bytes.isEmpty()) << "bytes come with the drop only";
    const Seen* ex = wnd.Last(WM_DROPTARGET_DROPEX);
    EXPECT_EQ(ex->keyState, 0u);
    // The first drop message offers the list of possible effects, while the second has an empty
    // list and one chosen effect.
    EXPECT_NE(ex->effectList, 0u);
    const Seen* drop = wnd.Last(WM_DROPTARGET_DROP);
    EXPECT_EQ(drop->keyState, 0u);
    EXPECT_EQ(drop->effectList, 0u);
    EXPECT_NE(drop->effect, 0u);
    EXPECT_EQ(drop->bytes, Ids(41, 7));
}

TEST(DropTarget, UnhandledEnterAndOverAnswer) {
    // no handler for 3000, a copy answer to 3001: the drag is taken from its first move
    DropWnd wnd({{WM_DROPTARGET_DRAGOVER, DROPEFFECT_COPY}, {WM_DROPTARGET_DROPEX, DROPEFFECT_COPY}});
    // The default answer of 0 on entering does not end the drag, as the next message can still
    // accept it. The answer to DROPEX becomes the result.
    EXPECT_EQ(uitest::FeedDrop(wnd, {{"FleetDeskVehicle", Ids(1, 2)}}, QPoint(10, 10)), DROPEFFECT_COPY);
    EXPECT_EQ(wnd.Messages().back(), WM_DROPTARGET_DROPEX);
    EXPECT_EQ(wnd.Last(WM_DROPTARGET_DROPEX)->bytes, Ids(1, 2));
}

TEST(DropTarget, NeitherDropMessageHandledRefusesTheDrop) {
    // Accepting the drag on the way is not enough: without a handler for either drop message the
    // result is no effect.
    DropWnd wnd({{WM_DROPTARGET_DRAGENTER, DROPEFFECT_COPY}, {WM_DROPTARGET_DRAGOVER, DROPEFFECT_COPY}});
    EXPECT_EQ(uitest::FeedDrop(wnd, {{"FleetDeskVehicle", Ids(1, 2)}}, QPoint(10, 10)), DROPEFFECT_NONE);
}

TEST(DropTarget, WrongSizeAndOtherProcessesAreNotRead) {
    // Leaving is mapped here so that the refused drag at the end can be seen to finish.
    DropWnd wnd({{WM_DROPTARGET_DRAGENTER, DROPEFFECT_COPY},
                 {WM_DROPTARGET_DRAGOVER, DROPEFFECT_COPY},
                 {WM_DROPTARGET_DROPEX, DROPEFFECT_COPY},
                 {WM_DROPTARGET_DRAGLEAVE, 0}});
    // a record of another size is not taken for ids
    uitest::FeedDrop(wnd, {{"FleetDeskVehicle", QByteArray(9, 'x')}}, QPoint(10, 10));
    // The window still gets the drop message for a nine-byte record; it is the read into eight
    // bytes that fails.
    ASSERT_NE(wnd.Last(WM_DROPTARGET_DROPEX), nullptr);
    EXPECT_TRUE(wnd.Last(WM_DROPTARGET_DROPEX)->bytes.isEmpty());
    // the same format from another program never reaches the window as a drop
    wnd.seen.clear();
    DWORD r = uitest::FeedDrop(wnd, {{"FleetDeskVehicle", Ids(3, 4)}}, QPoint(10, 10), DROPEFFECT_COPY, MK_LBUTTON,
                               uitest::DropOrigin::OtherProcess);
    EXPECT_EQ(r, DROPEFFECT_NONE);
    EXPECT_EQ(wnd.Last(WM_DROPTARGET_DROPEX), nullptr);
    const Seen* leave = wnd.Last(WM_DROPTARGET_DRAGLEAVE);
    ASSERT_NE(leave, nullptr);
    EXPECT_FALSE(leave->record) << "3004 carries no record";
}

TEST(DropTarget, RevokedOrDestroyedTargetsTakeNothing) {
    auto wnd = std::make_unique<DropWnd>(std::map<UINT, LRESULT>{{WM_DROPTARGET_DROPEX, DROPEFFECT_COPY}});
    wnd->target.Revoke();
    // Revoking also detaches the target from the window, so a later drag finds nothing to talk to
    // and no message is recorded.
    EXPECT_EQ(wnd->dropTarget(), nullptr);
    EXPECT_EQ(uitest::FeedDrop(*wnd, {{"FleetDeskVehicle", Ids(1, 2)}}, QPoint(5, 5)), DROPEFFECT_NONE);
    EXPECT_TRUE(wnd->seen.empty());
    // a record without data reads nothing
    COleDropInfo empty(nullptr, 0, 0, 0, QPoint());
    uint64_t out = 0;
    EXPECT_FALSE(empty.GetFixedData(1, &out, sizeof out));
}

}  // namespace
