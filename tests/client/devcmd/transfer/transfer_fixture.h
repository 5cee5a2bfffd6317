#pragma once
// The device command fixture (a small fleet at both sides, the platform client logged
// in to the simulator) with the simulator's transfer records cleared after each test,
// once the simulator has stopped.
#include <QtGui/QImage>

#include <fstream>

#include "devcmd_fixture.h"
#include "device_transfers.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "sim_features.h"

namespace transfertest {

class TransferTest : public devcmdtest::DevCmdTest {
protected:
    void TearDown() override {
        // the simulator stops first: a transfer a test stopped may still be recorded
        // until its connection ends
        DevCmdTest::TearDown();
        fleetsim::ClearFeatures();
    }
    static FleetHandle Device(int vehicleId) { return COMMONMGRDEV_FindDvsDeviceByID(10 * vehicleId); }
    // Waits for the posted work to settle and returns whether `done` held.
    static bool Until(const std::function<bool()>& done, int ms = 15000) { return uitest::RunUntil(done, ms); }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return home_.write("files/" + name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string WritePicture(const std::string& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = home_.str() + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    bool TipShown(int id) const {
        for (const QString& t : tips)
            if (t == Text(id)) return true;
        return false;
    }
    static QString ErrorText(int code) { return QString::fromStdWString(GETErrorString(code)); }
};

}  // namespace transfertest
