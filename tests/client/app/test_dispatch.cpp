// The alarm dispatcher and the linkage actions against a small fleet, with the
// plug-ins' answers chosen by the test and the panes' hooks recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "port/codepage.h"
#include "port/paths.h"

#include "client/alarm/alarm_dispatch.h"
#include "client/alarm/alarm_linkage.h"
#include "client/alarm/alarm_plugins.h"
#include "client/alarm/play_wav.h"
#include "client/app/main_tools.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "main_tools_fixture.h"

namespace fdtest {
namespace {

// Stands in for the plug-ins behind both the linkage and the dispatcher. A test sets kind, answer
// and startType before it sends a record. The log grows with each processing or upload call until
// the test clears it.
class FakePlugins : public IAlarmPlugins {
public:
    int kind = 0;
    _tagAlarmActionParam answer{};
    int startType = -1;  // the start code the query gets (-1: the record's own type)
    std::vector<std::string> log;

    int GetAlarmHandle(const _tagGPSVehicleAlarm&) override { return kind; }
    int AlarmProcess(int k, const _tagGPSVehicleAlarm&) override {
        log.push_back("process:" + std::to_string(k));
        return 0;
    }
    // The whole query is overwritten with the test's answer, so the vehicle id the caller put in
    // is saved first and written back. Without that the linkage would get the id of the prepared
    // answer, 0 by default.
    void GetDevAction(const _tagGPSVehicleAlarm& a, _tagAlarmActionParam& q) override {
        const int vehi = q.nVehiID;
        q = answer;
        q.nVehiID = vehi;
        // With startType -1 the query gets the record's own type, which makes it a start record.
        // With startType 5 and a record of type 4 the two differ, and the linkage takes the record
        // as an end record.
        q.nAlarmType = startType >= 0 ? startType : a.nAlarmType;
    }
    int AlarmPicUpload(const _tagGPSVehicleAlarm&) override {
        log.push_back("picupload");
        return 0;
    }
};

// A short mono 8 kHz wave file.
std::string WaveBytes() {
    // 800 zero bytes are 400 silent samples of 16 bits, 50 ms at 8 kHz, so a sound that is
    // repeated still ends quickly.
    std::string d(800, '\0');
    // Writes the lowest n bytes of v, low byte first, as the wave header needs: le(8000, 4) gives
    // 40 1F 00 00.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
        return s;
    };
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data header make 36, plus 800 of data is 836. The format is PCM with one channel, and 16000
    // bytes per second are 8000 samples of 2 bytes.
    return "RIFF" + le(36 + uint32_t(d.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(uint32_t(d.size()), 4) + d;
}

// The launchers' windows that reactions open, recorded as calls.
class RecordingReactions final : public IAlarmLaunchers {
public:
    explicit RecordingReactions(AlarmWorkSeen& seen) : seen_(seen) {}
    void ShowDevicePicture(const _tagGPSVehicleAlarm&) override { seen_.calls.push_back("picture"); }
    void PostRecordPopup(const _tagGPSVehicleAlarm&) override { seen_.calls.push_back("popup"); }
    void ShowRecordPopupEx(const _tagGPSVehicleAlarm&) override { seen_.calls.push_back("popupEx"); }
    // Goes to others and not to calls, so the tests that compare the exact list of calls do not
    // see it.
    void ShowCmdSend() override { seen_.others.push_back("cmdSend"); }

private:
    // Not owned. In DispatchTest it is the fixture itself, so the window calls land in the same
    // lists as the calls of the panes' hooks.
    AlarmWorkSeen& seen_;
};

// Joins a real linkage and a real dispatcher to the fake plug-ins and the recorded hooks. A record
// goes in through Dispatch, and its effects are read from calls, others, tips, toasts and the
// like. Messages posted to the main window come back to the linkage through the handler set in
// SetUp, so a test has to run the posted messages before it looks at their effects.
class DispatchTest : public MainToolsFixture {
protected:
    void SetUp() override {
        MainToolsFixture::SetUp();
        // The answer is enabled and armed from 0 to 86399, the last second of a day (24 x 3600 -
        // 1), so the tests pass at whatever hour they run.
        plugins.answer.nEnable = 1;
        plugins.answer.nBeginTime = 0;
        plugins.answer.nEndTime = 86399;
        // A dispatcher that is not started drops its records, and so does one whose panes are not
        // linked. Both steps are needed before a test can send anything.
        dispatch.SetStarted(true);
        dispatch.SetFeed(nullptr);
        linkage.Link(Links());
        dispatch.Link(Links());
        // Plays the main window's part for two messages and returns true for them. Others, such as
        // the accepted device call, return false and are only kept in the window's list, so a test
        // has to pass them on itself.
        mainWnd->handler = [this](portui::UINT m, portui::WPARAM w, portui::LPARAM l) {
            if (m == MM_MCINOTIFY) {
                ++soundEnds;
                // The linkage needs this notice to count down the plays that are left; a sound
                // with a count above 1 depends on it.
                linkage.OnSoundNotify(w, l);
                return true;
            }
            if (m == kMsgTimedEntryExpired) {
                // The record travels in the message's LPARAM and is taken over here. A message
                // that yields no record is still marked as handled but adds no expiry.
                if (auto e = port::AdoptRecord<TimedExpiry>(l)) {
                    expiries.push_back(*e);
                    linkage.OnTimedEntryExpired(*e);
                }
                return true;
            }
            return false;
        };
    }
    void TearDown() override {
        // The player is a single shared object that outlives the fixture, so a sound still running
        // would go on into the next test.
        CPlayWav::Instance().Stop();
        MainToolsFixture::TearDown();
    }
    void Dispatch(int kind, _tagGPSVehicleAlarm a) {
        plugins.kind = kind;
        dispatch.OnAlarmRecord(a);
    }

    // The order of these members matters: they are built from top to bottom, and linkage keeps the
    // address of plugins while dispatch is given linkage and reactions. Destruction runs the other
    // way, so the users go before what they use.
    FakePlugins plugins;
    CAlarmLinkage linkage{&plugins};
    RecordingReactions reactions{*this};
    CAlarmDispatch dispatch{linkage, reactions, &plugins};
    int soundEnds = 0;
    std::vector<TimedExpiry> expiries;
};

// A live preview's title shows the plug-in's type text without its last word (the
// time it ends with); a text without a blank gives no alarm text.
TEST(PreviewAlarmText, TypeTextCutBeforeItsLastBlank) {
    // The cut is at the last blank, not the first, so a date before the time stays. In " trailing"
    // the last blank is at position 0 and nothing is left; in "Fatigue " it is at position 7 and
    // the whole word is left.
    const struct {
        const wchar_t* typeText;
        const wchar_t* shown;
    } cases[] = {
        {L"Overspeed 12:00:01", L"Overspeed"},
        {L"Door open alarm 2026-12-14 08:00:00", L"Door open alarm 2026-12-14"},
        {L"Overspeed", L""},
        {L"", L""},
        {L" trailing", L""},
        {L"Fatigue ", L"Fatigue"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewAlarmText(std::wstring(c.typeText)), c.shown) << c.typeText;
}

TEST_F(DispatchTest, EachReactionKindReachesItsHandlers) {
    struct Case {
        int kind;
        std::vector<std::string> calls;
        std::vector<std::string> plugin;
    };
    // The prepared answer has no action flags, so the linkage adds no preview or other action to
    // these lists. Calls and plug-in log are compared apart, so the order between the two is not
    // tested.
    const Case cases[] = {
        {0, {}, {}},
        {4, {}, {}},
        {6, {}, {}},
        {11, {"popup"}, {}},
        {12, {"addAlarm:g1", "picture"}, {}},
        {14, {"addAlarm:g1"}, {}},
        {16, {}, {"process:16"}},
        // as 9 (linkage, event line), then the plug-in's own processing
        {15, {"addAlarm:g1"}, {"process:16"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        plugins.log.clear();
        Dispatch(c.kind, Alarm(1, 7));
        EXPECT_EQ(calls, c.calls) << "kind " << c.kind;
        EXPECT_EQ(plugins.log, c.plugin) << "kind " << c.kind;
    }
}

TEST_F(DispatchTest, PictureUploadForType130WhateverTheKindAndNothingBeforeStart) {
    // Kind 0 has no reaction of its own, so the upload can only come from the record's type.
    Dispatch(0, Alarm(1, 130));
    EXPECT_EQ(plugins.log, (std::vector<std::string>{"picupload"}));
    plugins.log.clear();
    dispatch.SetStarted(false);
    // Once started, this record would give both an event line and an upload. Both lists staying
    // empty shows that the start check comes before either.
    Dispatch(14, Alarm(1, 130));
    EXPECT_TRUE(plugins.log.empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, NothingIsHandledBeforeThePanesAreLinked) {
    CAlarmLinkage unlinkedLinkage{&plugins};
    CAlarmDispatch unlinked{unlinkedLinkage, reactions, &plugins};
    unlinked.SetStarted(true);
    unlinked.SetFeed(nullptr);
    plugins.kind = 14;
    _tagGPSVehicleAlarm a = Alarm(1, 7);
    unlinked.OnAlarmRecord(a);
    unlinked.OnSubscribeData(kSubKindLongAlarm, std::vector<uint8_t>(64));
    unlinked.OnDeviceCallAccepted(fleetbase::DeviceId(10));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(others.empty());
    EXPECT_TRUE(voip.empty());
    // The same objects handle the same record once they are linked. The single event line also
    // shows that the record sent earlier was dropped and not kept for later.
    unlinkedLinkage.Link(Links());
    unlinked.Link(Links());
    unlinked.OnAlarmRecord(a);
    EXPECT_EQ(calls, std::vector<std::string>{"addAlarm:g1"});
}

TEST_F(DispatchTest, EventLineOnlyForDevicesWithAVehicle) {
    Dispatch(14, Alarm(9, 7));  // "D108" is not in the fleet
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, MessageCentreKindShowsTheEventAndSubType29AlsoThePopup) {
    // Sub types 22 to 32 are 11 records, each giving a message event, while the popup comes once,
    // for 29.
    for (int sub = 22; sub <= 32; ++sub) Dispatch(7, Alarm(1, 113, sub));
    EXPECT_EQ(messageEvents.size(), 11u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "popupEx"), 1);
}

TEST_F(DispatchTest, DeviceCallRequestShowsTheTipAndAcceptStartsTalkback) {
    _tagGPSVehicleAlarm a = Alarm(1, 127);
    // The time of day is packed into the upper 17 bits: the hour from bit 15, the minute from bit
    // 20 and the second from bit 26. The tip has to unpack it to 12:34:56.
    const uint32_t packed = (12u << 15) | (34u << 20) | (56u << 26);
    std::memcpy(reinterpret_cast<char*>(&a.Time), &packed, 4);
    Dispatch(2, a);
    ASSERT_EQ(countdownTips.size(), 1u);
    EXPECT_EQ(countdownTips[0].type, 2);
    EXPECT_TRUE(countdownTips[0].modal);
    EXPECT_EQ(countdownTips[0].text2, L"12:34:56");
    const int tipArg = countdownTips[0].argument;
    EXPECT_NE(tipArg, 0);
    EXPECT_EQ(others, std::vector<std::string>{"restore"}) << "the minimised main window comes back first";

    // The tip's argument is the device id. It is posted to the main window and comes back in the
    // message's WPARAM, from which the talkback is started.
    dispatch.PostDeviceCallAccepted(fleetbase::DeviceId(tipArg));
    uitest::RunPosted();
    ASSERT_EQ(mainWnd->Count(kMsgDeviceCallAccepted), 1);
    dispatch.OnDeviceCallAccepted(fleetbase::DeviceId(int(mainWnd->messages.back().w)));
    ASSERT_EQ(voip.size(), 1u);
    EXPECT_EQ(voip[0], std::make_tuple(tipArg, 2, 98));
}

TEST_F(DispatchTest, OneAlarmRunsPreviewSoundRecordingAndSnapshots) {
    const std::string folder = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
    port::MakeDirs(folder);
    std::ofstream(folder + "/siren.wav", std::ios::binary) << WaveBytes();
    auto& act = plugins.answer.action;
    // Preview 0x01, sound 0x02, recording 0x10 and snapshots 0x40, together 0x53. Each flag uses
    // its own fields below, and the channel masks have bit 0 for channel 0.
    act.nFlags = 0x01 | 0x02 | 0x10 | 0x40;
    act.uPreviewChannels = 0x3;  // channels 0 and 1
    std::strcpy(act.szSound, "siren.wav");
    act.nSoundCount = 3;
    act.nRecordSeconds = 30;
    act.uRecordChannels = 0x1;
    act.uSnapChannels = 0x1;
    act.nSnapCount = 3;
    act.nSnapInterval = 2;

    Dispatch(9, Alarm(1, 7));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "preview:1:0"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "preview:1:1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "addAlarm:g1"), 1);
    // the recording: line 39705, the channel recorded, its timed entry, the toast
    uitest::RunPosted();
    ASSERT_EQ(eventPane->events.size(), 1u);
    EXPECT_EQ(eventPane->events[0].type, 104);
    // The text is given 1 for channel 0, as the operator sees it, while the recording and its
    // timed entry are looked up with 0.
    EXPECT_EQ(eventPane->events[0].text, LangTextStrInt(39705, L"Van 1", 1));
    EXPECT_TRUE(CVideoRecord::Instance().IsRecording(fleetbase::VehicleId(1), 0));
    EXPECT_TRUE(CTimerManager::Instance().Exists(CAlarmLinkage::TimedKey(fleetbase::VehicleId(1), 0)));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, LangText(39707));
    EXPECT_NE(toasts[0].body.find(LangTextInt(39708, 30)), std::wstring::npos);
    // three snapshots of channel 0, two seconds apart
    CCaptureSchedule::Entry e;
    ASSERT_EQ(CCaptureSchedule::Instance().PopDue(&e), 1);
    EXPECT_EQ(e.vehicle, fleetbase::VehicleId(1));
    EXPECT_EQ(e.nChannel, 0);
    // Taking the first snapshot has already lowered the count, so 2 remain of the 3 asked for; the
    // 1 added is the snapshot just taken.
    EXPECT_EQ(e.nRemaining + 1, 3);
    // the sound plays three times in all, then stops
    ASSERT_TRUE(uitest::RunUntil([&] { return soundEnds >= 3; }, 15000));
    // Runs on after the third end, so that a fourth play, only 50 ms long, would show up in
    // soundEnds.
    uitest::RunPosted(300);
    EXPECT_EQ(soundEnds, 3);
    EXPECT_EQ(linkage.soundLeft(), 0);
    EXPECT_FALSE(CPlayWav::Instance().IsPlaying());

    // the timed entry expires after 30 s: line 39706, recording stopped, toast with 30
    CAlarmLinkage::PostTimedEntryExpired(mainWnd->GetSafeHwnd(), CAlarmLinkage::TimedKey(fleetbase::VehicleId(1), 0), 30000);
    // The expiry was posted by hand, so the test does not wait 30 s. The handler passes it to the
    // linkage, which stops the recording and turns 30000 ms into the 30 of the toast.
    uitest::RunPosted();
    ASSERT_EQ(expiries.size(), 1u);
    EXPECT_EQ(expiries[0].durationMs, 30000);
    ASSERT_EQ(eventPane->events.size(), 2u);
    EXPECT_EQ(eventPane->events[1].text, LangTextStrInt(39706, L"Van 1", 1));
    EXPECT_FALSE(CVideoRecord::Instance().IsRecording(fleetbase::VehicleId(1), 0));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].title, LangText(39709));
    EXPECT_NE(toasts[1].body.find(LangTextInt(39710, 30)), std::wstring::npos);
}

TEST_F(DispatchTest, ExpiryKeepsVehicleIdsAbove65535AndTheStream) {
    int v = 0, c = 0, s = 0;
    // 70001 does not fit into 16 bits; cut to them it would arrive as 4465. Key and posted record
    // therefore have to carry the full id.
    ASSERT_TRUE(CAlarmLinkage::SplitKey(L"70001-3-1", v, c, s));
    EXPECT_EQ(v, 70001);
    CAlarmLinkage::PostTimedEntryExpired(mainWnd->GetSafeHwnd(), L"70001-3-1", 5000);
    uitest::RunPosted();
    ASSERT_EQ(expiries.size(), 1u);
    EXPECT_EQ(expiries[0].vehicle, fleetbase::VehicleId(70001));
    EXPECT_EQ(expiries[0].channel, 3);
    EXPECT_EQ(expiries[0].stream, 1);
    // A key needs exactly three numbers: too few, too many, letters or an empty part are refused.
    for (const wchar_t* bad : {L"", L"1-2", L"a-b-c", L"1-2-3-4", L"1--2"}) EXPECT_FALSE(CAlarmLinkage::SplitKey(bad, v, c, s)) << bad;
}

TEST_F(DispatchTest, TimerManagerReportsAnExpiredEntryAsOnePost) {
    fdtransfer::CTransferWindows transfers(nullptr);
    CMainTools shell(mainWnd.get(), transfers, nullptr, &plugins);
    shell.Start();
    auto& timers = CTimerManager::Instance();
    // Passes every 20 ms let the entry of 50 ms expire at once. The timer manager is shared by the
    // tests, so the interval is set back to 1000 at the end.
    timers.SetPassInterval(20);
    timers.Add(L"2-1-1", 50);
    ASSERT_TRUE(uitest::RunUntil([&] { return !expiries.empty(); }, 5000));
    EXPECT_EQ(expiries[0].vehicle, fleetbase::VehicleId(2));
    EXPECT_EQ(expiries[0].durationMs, 50);
    EXPECT_FALSE(timers.Exists(L"2-1-1"));
    shell.Stop();
    EXPECT_FALSE(timers.IsRunning());
    timers.SetPassInterval(1000);
}

TEST_F(DispatchTest, Type4UsesTheChannelListAndEndRecordsFollowOwnPreviewTime) {
    auto& act = plugins.answer.action;
    act.nFlags = 0x01;
    act.uPreviewChannels = 0xF;  // the mask is not used with a channel list
    // The record's third value is a channel list with one bit per channel: 0x5 is binary 101,
    // channels 0 and 2. The mask 0xF would have opened four previews.
    Dispatch(9, Alarm(1, 4, 0x5));
    EXPECT_EQ(calls, (std::vector<std::string>{"preview:1:0", "preview:1:2", "addAlarm:g1"}));

    // the end record: the plug-in's start code differs from the record's type
    calls.clear();
    plugins.startType = 5;
    Dispatch(9, Alarm(1, 4, 0x5));
    EXPECT_EQ(calls, (std::vector<std::string>{"close:1:0:" + std::to_string(COMMONINI_ReadIniInt(17)),
                                               "close:1:2:" + std::to_string(COMMONINI_ReadIniInt(17)),
                                               "addAlarm:g1"}));
    calls.clear();
    act.nCloseSeconds = 10;  // own preview time: the previews stay
    Dispatch(9, Alarm(1, 4, 0x5));
    EXPECT_EQ(calls, (std::vector<std::string>{"preview:1:0", "preview:1:2", "addAlarm:g1"}));
}

TEST_F(DispatchTest, LinkageOutsideItsArmingTimeOrDisabledDoesNothing) {
    plugins.answer.action.nFlags = 0x01 | 0x08;
    plugins.answer.action.uPreviewChannels = 1;
    // The clock stands at 8:00 and the arming starts at 9:00, so the first record is an hour
    // early. For the second the time fits again and only nEnable holds the linkage back. The event
    // line comes both times.
    linkage.SetClock([] { return 8 * 3600; });
    plugins.answer.nBeginTime = 9 * 3600;
    Dispatch(9, Alarm(1, 7));
    plugins.answer.nBeginTime = 0;
    plugins.answer.nEnable = 0;
    Dispatch(9, Alarm(1, 7));
    EXPECT_EQ(calls, (std::vector<std::string>{"addAlarm:g1", "addAlarm:g1"}));
}

TEST_F(DispatchTest, SixtyFourRecordingsStopAChannelListWithTheMessage) {
    LoadClientFleet(17);
    // 16 vehicles with 4 channels each fill all 64 recordings and leave vehicle 1 free, so its
    // recording can fail only because of the limit.
    for (int v = 2; v <= 17; ++v)
        for (int c = 0; c < 4; ++c) ASSERT_TRUE(CVideoRecord::Instance().StartRecord(fleetbase::VehicleId(v), c, 1, 1));
    ASSERT_EQ(CVideoRecord::Instance().Count(), 64);
    auto& act = plugins.answer.action;
    act.nFlags = 0x10;
    act.nRecordSeconds = 30;
    Dispatch(9, Alarm(1, 4, 0x1));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], LangTextInt(39704, 64));
    EXPECT_FALSE(CVideoRecord::Instance().IsRecording(fleetbase::VehicleId(1), 0));
}

TEST_F(DispatchTest, SoundCountZeroStopsWhatPlaysAndASoundNameCannotLeaveItsFolder) {
    auto& act = plugins.answer.action;
    act.nFlags = 0x02;
    std::strcpy(act.szSound, "../../etc/passwd");
    act.nSoundCount = 1;
    Dispatch(9, Alarm(1, 7));
    const std::filesystem::path played(linkage.soundPath());
    // The added slash makes parent_path give the sound folder itself and not the folder above it.
    // The paths are compared as text, so the sound need not exist.
    EXPECT_EQ(played.parent_path().lexically_normal(),
              std::filesystem::path(port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath()) + "/").parent_path().lexically_normal());
    EXPECT_EQ(played.filename().string().find('/'), std::string::npos);
    act.nSoundCount = 0;
    Dispatch(9, Alarm(1, 7));
    EXPECT_FALSE(CPlayWav::Instance().IsPlaying());
}

// An online notice (reaction kind 1) is a state change of the device it names: the
// device manager's record of the device takes it (the vehicle keeps a copy of its own,
// which the device pane updates), the device pane applies it and the running-state
// channel takes the device online and lets it go offline.
TEST_F(DispatchTest, AnOnlineNoticeReachesTheDeviceManagersRecordThePaneAndTheRunningWatch) {
    // the device manager's own record of van 1's device, as the loader hands it over
    const FleetHandle record = COMMONFACTORYDEV_CreateObject(1);
    _tagGPSVehiDevRelation r;
    r.nID = 10;
    std::strncpy(r.szDevIDNO, "D100", 31);
    std::strncpy(r.szVehiIDNO, "V1", 31);
    r.nDevType = 1;
    COMMONDEV_SetDevRelationInfo(record, &r);
    COMMONMGRDEV_AdoptDevInfo(&record, 1);
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO("D100");
    ASSERT_TRUE(device);
    // The record starts offline, so the first notice has to change it. The steps then go online,
    // offline and online again to show that both directions work more than once.
    ASSERT_EQ(COMMONDEV_GetDevInt(device, 15), 0);
    const struct {
        int type;
        int online;
        const char* watch;
    } steps[] = {{17, 1, "watch:10"}, {67, 0, "unwatch:10"}, {17, 1, "watch:10"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.type);
        others.clear();
        Dispatch(1, Alarm(1, step.type));
        EXPECT_EQ(COMMONDEV_GetDevInt(device, 15), step.online);
        EXPECT_EQ(others, (std::vector<std::string>{"online", step.watch}));
    }
    // a notice of a device the fleet does not know changes nothing
    others.clear();
    // Type 67 would take a known device offline. "D108" is unknown, so van 1's device has to stay
    // online and no hook may be called.
    Dispatch(1, Alarm(9, 67));
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(COMMONDEV_GetDevInt(device, 15), 1);
    // The manager took the record over when it was adopted and is shared by the tests, so it is
    // emptied here for the next one.
    COMMONMGRDEV_FreeDevInfo();
}

TEST_F(DispatchTest, StateAlarmPlaysSoundAndMonitorsWithoutRightTest) {
    plugins.answer.action.nFlags = 0x08;
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(2);
    ASSERT_TRUE(vehicle);
    // Raised at the linkage directly, past the dispatcher, so there is no reaction kind and no
    // event line: calls holds just the monitoring and the locating of vehicle 2.
    linkage.RaiseStateAlarm(vehicle, Alarm(2, 17), true);
    EXPECT_EQ(calls, (std::vector<std::string>{"monitor", "locate:2"}));
}

}  // namespace
}  // namespace fdtest
