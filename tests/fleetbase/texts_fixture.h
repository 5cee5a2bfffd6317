#pragma once
// Settings as at program start plus a language file whose text N is "tN", so a
// test reads the text numbers a builder used straight from its output.
#include <string>

#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "settings_fixture.h"

namespace fdtest {

class TextsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
        COMMONSVRVER_SetSvrVer(1);  // older server generation unless a test says otherwise
        std::string lang = "[STRING]\n";
        const int ranges[][2] = {{10000, 10600}, {16100, 16120}, {19990, 20100}, {26000, 27200}, {30040, 31200},
                                 {35100, 35110}, {39600, 40020}, {50000, 50010}, {62000, 64010}, {68020, 68030},
                                 {69410, 69430}, {70210, 70230}, {84090, 84520}};
        for (const auto& r : ranges)
            for (int n = r[0]; n <= r[1]; ++n) lang += std::to_string(n) + "=t" + std::to_string(n) + "\n";
        CLanguage::GetInstance()->SetLangFile(WriteProgram("Language/test", lang));
    }
    void TearDown() override {
        // the texts are the process's: the next test starts without any, as a program does
        CLanguage::GetInstance()->SetLangFile(WriteProgram("Language/none", "[STRING]\n"));
        SettingsTest::TearDown();
    }

    static _tagGPSVehicleGps Gps(uint32_t status1 = 0, uint32_t status2 = 0) {
        _tagGPSVehicleGps g;
        g.uiStatus1 = status1;
        g.uiStatus2 = status2;
        return g;
    }
    // A record with a valid fix somewhere away from 0,0.
    static _tagGPSVehicleGps ValidGps(uint32_t status1 = 0) {
        _tagGPSVehicleGps g = Gps(status1 | 1u);
        g.nLongitude = 113000000;
        g.nLatitude = 22000000;
        return g;
    }
};

}  // namespace fdtest
