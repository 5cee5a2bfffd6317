// Status assembly, temperatures and the running-state panels of device objects,
// with hostile texts from the platform.
#include <cstring>
#include <vector>

#include "fleetbase/fleet/device.h"
#include "fleetbase/fleet/status/status_texts.h"
#include "fleetbase/fleet/status/status_words.h"
#include "texts_fixture.h"

namespace fdtest {
namespace {

using fleetbase::fleet::CDevBase;
using fleetbase::fleet::CFactoryDevice;

// Device objects built by the factory are passed by handle, together with a GPS record, to the
// functions that assemble status, alarm and panel texts, and the results are compared as whole
// strings or searched for fragments. The record supplies bits and readings, while the device
// supplies type, disk type, sensor count and owner texts. The alarm shield list, the settings and
// the loaded language are shared state outside both, so a check depends on what was set before it.
// Expected words have the form tN, which shows which text number was chosen.
class StatusTextsTest : public TextsTest {
protected:
    // The fill callback runs after id, type and name are set but before the device takes the
    // record, so it can override any of them. It is a plain function pointer, so only lambdas
    // without captures fit.
    std::shared_ptr<CDevBase> MakeDevice(int type, int id, void (*fill)(_tagGPSVehiDevRelation&) = nullptr) {
        auto device = CFactoryDevice::Instance().CreateObject(type);
        _tagGPSVehiDevRelation r;
        r.nID = id;
        r.nDevType = type;
        std::strcpy(r.szDevIDNO, ("dev" + std::to_string(id)).c_str());
        if (fill) fill(r);
        device->SetDevRelationInfo(r);
        device->SetOnline(1);
        return device;
    }
};

TEST_F(StatusTextsTest, TemperatureListStopsAtFourSensors) {
    // Nine sensors are asked for, and the list and TemperatureSensorCount both stop at four.
    auto device = MakeDevice(1, 71, [](_tagGPSVehiDevRelation& r) { r.PerDev[perdev::kMdvrTempCount] = 9; });
    _tagGPSVehicleGps g;
    // Readings are in tenths of a degree: 205 prints as 20.5 and -52 as -5.2. Sensors 3 and 4 are
    // left unset and print 0.0.
    g.sTemperature[0] = 205;
    g.sTemperature[1] = -52;
    std::wstring text = L"s";
    COMMON_FormatTemperatureInfo(g, device->Handle(), text);
    EXPECT_EQ(text, L"s, t396001:20.5 t396002:-5.2 t396003:0.0 t396004:0.0 ");
    EXPECT_EQ(fleetbase::status::TemperatureSensorCount(*device), 4);

    // A label is text t39600 with the sensor number glued on, so t396001 is sensor 1 and t396005
    // would be a fifth.
    const std::wstring panel = COMMON_GetVehicleRunningStaus(g, device->Handle(), 0, 0, 0);
    EXPECT_NE(panel.find(L"<span class =\"b\">t396001:</span>20.5\u2103&nbsp;&nbsp;&nbsp;&nbsp;t396002:-5.2"),
              std::wstring::npos);
    EXPECT_EQ(panel.find(L"t396005"), std::wstring::npos);
}

TEST_F(StatusTextsTest, FullAssemblyOfATypeOneDeviceWithoutVehicle) {
    auto device = MakeDevice(1, 72, [](_tagGPSVehiDevRelation& r) { r.ucDiskType = 1; });
    // Bit 1 gives t62006, bit 2 t63001, bit 14 the speed alarm t63025, disk state 1 in bits 8-9
    // t63030, and value 2 from bit 10 up the network text t63017.
    _tagGPSVehicleGps g = ValidGps((1u << 1) | (1u << 14) | (1u << 2) | (1u << 8) | (2u << 10));
    g.uiStatus2 = 1u << 2;
    std::wstring status, alarm, other;
    COMMON_FormatStatus2String(g, device->Handle(), status, alarm, other, 1);
    EXPECT_EQ(status, L"t62006, t63001, t63033(t63030), t63017");
    EXPECT_EQ(alarm, L"t63025, t31029");
    EXPECT_EQ(other, L"");
    EXPECT_EQ(COMMON_IsAlarmStatus(g, device->Handle()), 1);

    // The shielded speed alarm moves to the status text but still counts as an alarm.
    const int shield[] = {11};
    COMMONSHIELD_SetListAlarmShield(shield, 1);
    // The fence bit has to go, or its t31029 would keep the alarm text filled and hide the effect
    // of the shield.
    g.uiStatus2 = 0;
    status.clear();
    alarm.clear();
    COMMON_FormatStatus2String(g, device->Handle(), status, alarm, other, 0);
    EXPECT_EQ(alarm, L"");
    EXPECT_NE(status.find(L"t63025"), std::wstring::npos);
    EXPECT_EQ(COMMON_IsAlarmStatus(g, device->Handle()), 1);

    // A fault of a shielded disk is no alarm: the scratch alarm text stays empty.
    const int diskShield[] = {39};
    COMMONSHIELD_SetListAlarmShield(diskShield, 1);
    // Disk state 0 is an alarm of type 39. Unlike the speed alarm above, it stops counting once
    // shielded, and it counts again when the list is emptied.
    EXPECT_EQ(COMMON_IsAlarmStatus(ValidGps(0u << 8), device->Handle()), 0);
    COMMONSHIELD_SetListAlarmShield(nullptr, 0);
    EXPECT_EQ(COMMON_IsAlarmStatus(ValidGps(0u << 8), device->Handle()), 1);
}

TEST_F(StatusTextsTest, DevicesOutsideEveryKindGetNothing) {
    for (int type : {3, 4}) {
        auto device = MakeDevice(type, 80 + type);
        std::wstring status, alarm, other;
        const _tagGPSVehicleGps g = ValidGps(1u << 14);
        COMMON_FormatStatus2String(g, device->Handle(), status, alarm, other, 1);
        EXPECT_EQ(status + alarm + other, L"") << type;
        EXPECT_EQ(COMMON_IsAlarmStatus(g, device->Handle()), 0);
    }
    std::wstring status;
    // One string serves as all three outputs, so a write to any of them for handle 0 would show.
    COMMON_FormatStatus2String(ValidGps(), 0, status, status, status, 1);
    EXPECT_EQ(status, L"");
    EXPECT_EQ(COMMON_GetVehicleRunningStaus(ValidGps(), 0, 0, 0, 0), L"");
}

TEST_F(StatusTextsTest, PanelsEscapePlatformTexts) {
    const char* hostile = "<b>\"x\"&y</b>";
    auto dvs = MakeDevice(3, 91, [](_tagGPSVehiDevRelation& r) {
        // The 13 bytes are 12 characters and the terminating zero; the telephone below is copied
        // as 6 characters without one.
        std::memcpy(r.PerDev + perdev::kDvsDriver, "<b>\"x\"&y</b>", 13);
        std::memcpy(r.PerDev + perdev::kDvsTelephone, "1<2>3&", 6);
    });
    (void)hostile;
    // Values must come out escaped while the panel's own span and br tags stay as markup. The
    // record has no valid fix, yet the time row is still printed.
    const std::wstring panel = COMMON_GetVehicleRunningStaus(Gps(), dvs->Handle(), 0, 0, 0);
    EXPECT_EQ(panel,
              L"<span class =\"b\">t16112:</span>2000-00-00 00:00:00&nbsp&nbsp&nbsp&nbsp&nbsp"
              L"<span class =\"b\">t35102:</span>&lt;b&gt;&quot;x&quot;&amp;y&lt;/b&gt;<br/>"
              L"<span class =\"b\">t39791:</span>1&lt;2&gt;3&amp;<br/>"
              L"<span class =\"b\">t27109:</span><br/>"
              L"<span class =\"b\">t39793:</span><br/>");

    // The combined text of a recorder shows in the licence row, escaped.
    auto mdvr = MakeDevice(1, 92, [](_tagGPSVehiDevRelation& r) {
        std::memcpy(r.PerDev + perdev::kMdvrCombined, "<i>&</i>", 8);
    });
    const std::wstring mdvrPanel = COMMON_GetVehicleRunningStaus(ValidGps(), mdvr->Handle(), 0, 0, 0);
    EXPECT_NE(mdvrPanel.find(L"<span class =\"b\">t39789:</span>&lt;i&gt;&amp;&lt;/i&gt;&nbsp&nbsp&nbsp&nbsp&nbsp<br/>"),
              std::wstring::npos);
    EXPECT_EQ(mdvrPanel.find(L"<i>"), std::wstring::npos);

    std::wstring row;
    // The value is escaped here too, so callers pass it raw; escaping it beforehand would do it
    // twice.
    COMMON_FormatProStatus(row, L"t20007", L"<script>");
    EXPECT_EQ(row, L"<span class =\"b\">t20007:</span>&lt;script&gt;<br/>");
}

TEST_F(StatusTextsTest, LongLineBreak) {
    // The break goes after the comma at index 30, hence at 31, and the comma at 10 is passed over.
    // Three characters are too short for any break.
    std::wstring text(40, L'a');
    text[10] = L',';
    text[30] = L',';
    fleetbase::status::InsertLineBreak(text);
    EXPECT_EQ(text.substr(30, 6), L",<br/>");
    EXPECT_EQ(text.find(L"<br/>"), 31u);
    std::wstring shortText = L"a,b";
    fleetbase::status::InsertLineBreak(shortText);
    EXPECT_EQ(shortText, L"a,b");
}

}  // namespace
}  // namespace fdtest

namespace fdtest {
namespace {

// The alarm tests ask whether the disk fragments would raise an alarm without making
// the texts: the answer must be the one the texts give, for every disk state of both
// disks, every disk type, both settings of "one disk is enough", shielded disk
// alarm types, and a language without the disk texts.
TEST_F(StatusTextsTest, DiskAlarmFlagAgreesWithTheDiskTexts) {
    // 0x10002 has 2 in its low 16 bits, so the two functions would disagree if just one of them
    // cut the type to 16 bits.
    const int diskTypes[] = {0, 1, 2, 3, 0x10002};
    const std::vector<int> shields[] = {{}, {39}, {40}, {39, 40}};
    for (const bool withTexts : {true, false}) {
        // The fixture's language is not loaded again, so the pass with texts has to come first.
        if (!withTexts) CLanguage::GetInstance()->SetLangFile(WriteProgram("Language/none", "[STRING]\n"));
        for (const int oneDiskEnough : {0, 1}) {
            COMMONINI_WriteIniInt(72, oneDiskEnough);
            for (const auto& shield : shields) {
                COMMONSHIELD_SetListAlarmShield(shield.data(), int(shield.size()));
                // Six bits cover every state: bits = 0x15 means two disks, both in state 1,
                // without the no-disk bit.
                for (const int diskType : diskTypes)
                    for (uint32_t bits = 0; bits < 64; ++bits) {
                        // disk 1 state (bits 8-9), disk 2 state (29-30), two disks (28), no disk (31)
                        const uint32_t status1 = (bits & 3u) << 8 | ((bits >> 2) & 3u) << 29 |
                                                 ((bits >> 4) & 1u) << 28 | ((bits >> 5) & 1u) << 31;
                        std::wstring status, alarm;
                        // The flag must start at 0, because a flag already set turns off the
                        // one-disk-is-enough rule.
                        int diskAlarm = 0;
                        fleetbase::status::FormatDiskStatus(status1, status, alarm, diskType, diskAlarm);
                        // The comparison uses the alarm text and not diskAlarm, since a shielded
                        // disk fault sets that flag while its text goes to the status.
                        EXPECT_EQ(fleetbase::status::DiskStatusAlarms(status1, diskType), !alarm.empty())
                            << "status1 " << std::hex << status1 << std::dec << " disk type " << diskType
                            << " setting " << oneDiskEnough << " shields " << shield.size() << " texts " << withTexts;
                    }
            }
        }
    }
}

}  // namespace
}  // namespace fdtest
