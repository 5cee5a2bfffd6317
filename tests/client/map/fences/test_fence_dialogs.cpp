// The fence and map object dialogs against the simulated platform: bindings kept by
// the platform, the area file fetched by two devices, a drawn object saved with its
// new id, a search over two areas, and the region browser's check tree.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/map/fences/dlg_admin_region.h"
#include "client/map/fences/dlg_area_upload.h"
#include "client/map/fences/dlg_dev_fence.h"
#include "client/map/fences/dlg_dev_search_fence.h"
#include "client/map/fences/dlg_dev_search_fence_multi.h"
#include "client/map/fences/dlg_fence_time.h"
#include "client/map/fences/dlg_marker_point.h"
#include "client/map/fences/fence_pane_links.h"
#include "client/map/fences/fences_common.h"
#include "client/map/admin_region_mgr.h"
#include "client/map/marker_radius.h"
#include "map_fences_fixture.h"
#include "outside/geomap/region_files.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "sim_util.h"
#include "temp_dir.h"

using namespace portui;

namespace fencestest {
namespace {

// The other panes as the dialogs reach them: what each was told.
struct PaneLinks final : IMapObjectEditLinks, IFenceVehicleLinks, ITrackReplayLinks, IRegionListLinks {
    void UpdateMapMarker(const _tagGPSMapMarker& m) override { markers.push_back(m.nID); }
    void UpdateMapLine(const _tagGPSMapLine& l, int oldId) override { lines.emplace_back(l.nID, oldId); }
    void LocateVehiRunning(fleetbase::VehicleId v) override { located.push_back(v); }
    void SetStatusDevice(fleetbase::VehicleId v) override { statusShown.push_back(v); }
    void ReplayTrack(const _tagTrackPlayInfo& info) override { replayed.push_back(info); }
    void RegionsChanged(int shown) override { regions.push_back(shown); }
    std::vector<int> markers;
    std::vector<std::pair<int, int>> lines;  // (new id, old id)
    std::vector<fleetbase::VehicleId> located, statusShown;
    std::vector<_tagTrackPlayInfo> replayed;
    std::vector<int> regions;
};

class FenceDialogs : public Session {
protected:
    PaneLinks links_;
};

std::vector<_tagDevFence> SimBindings(fleetsim::Server& sim) {
    // what the platform keeps, read back through a fresh download
    std::vector<_tagDevFence> out;
    CDlgDevFence probe;
    probe.Create(IDD_DLG_DEV_FENCE, nullptr);
    if (uitest::RunUntil([&] { return probe.GetDlgItemText(1252) == QString::fromStdWString(
                                   CLanguage::GetInstance()->GetString(60003)); }))
        out = probe.Records();
    probe.DestroyWindow();
    (void)sim;
    return out;
}

// Ticks the vehicles in the device picker and presses its OK.
uitest::ModalScript TickInPicker(std::vector<int> vehicles) {
    return [vehicles](CDialog& d) {
        auto& picker = dynamic_cast<CDlgDevList&>(d);
        auto& tree = picker.Tree();
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
            for (; item; item = tree.GetNextSiblingItem(item)) {
                const auto v = FleetHandle(tree.GetItemData(item));
                if (v && std::count(vehicles.begin(), vehicles.end(), COMMONVEHICLE_GetDevInt(v, 1)))
                    fdui::CCheckTreeOps::SetCheckIndex(tree, item, int(fdui::kTreeChecked));
                walk(tree.GetChildItem(item));
            }
        };
        walk(tree.GetRootItem());
        picker.OnOK();
    };
}

TEST_F(FenceDialogs, BindingsAreAddedEditedDeletedAndRefused) {
    AddClientMarker(501, 2, "Depot", "113.5,113.7,113.6", "22.4,22.4,22.6");
    CDlgDevFence list;
    ASSERT_TRUE(list.Create(IDD_DLG_DEV_FENCE, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return list.GetDlgItemText(1252) == T(60003); }));
    EXPECT_EQ(list.List().GetItemCount(), 0);

    // add for two vehicles, ticked in the device picker: one binding per device
    uitest::ScriptNextModal([](CDialog& d) {
        auto& info = dynamic_cast<CDlgDevFenceInfo&>(d);
        auto* combo = static_cast<CComboBox*>(info.GetDlgItem(1487));
        combo->SetCurSel(0);
        info.CheckDlgButton(1488, 0);
        info.CheckDlgButton(1238, 1);
        // the speed and park groups keep their own choice
        EXPECT_EQ(info.IsDlgButtonChecked(1240) + info.IsDlgButtonChecked(1241) + info.IsDlgButtonChecked(1242), 1);
        EXPECT_EQ(info.IsDlgButtonChecked(1243) + info.IsDlgButtonChecked(1244) + info.IsDlgButtonChecked(1245), 1);
        info.SetDlgItemInt(1000, 0);   // no highest speed ...
        info.SetDlgItemInt(1004, 10);  // ... with a lowest one is fine
        info.SetDlgItemText(1001, QStringLiteral("Too fast"));
        uitest::ScriptNextModal(TickInPicker({1, 2}));
        info.OnOK();
    });
    list.AddBinding();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.List().GetItemCount() == 2; }));
    EXPECT_EQ(list.List().GetItemText(0, 2), QStringLiteral("Depot"));
    EXPECT_EQ(list.List().GetItemText(0, 3), T(70203));
    auto records = list.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(GetTts(records[0].szOverTts), u"Too fast");
    EXPECT_EQ(records[0].nMinSpeed, 10);
    EXPECT_NE(records[0].nID, records[1].nID);

    // edit the first: the platform keeps the change under the same id
    const int firstId = records[0].nID;
    uitest::ScriptNextModal([](CDialog& d) {
        d.SetDlgItemInt(1006, 300);
        d.OnOK();
    });
    list.EditBinding(0);
    ASSERT_TRUE(WaitTip(39012));
    list.Reload();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.List().GetItemCount() == 2 && list.GetDlgItemText(1252) == T(60003); }));
    records = list.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nID, firstId);
    EXPECT_EQ(records[0].nParkDelay, 300);
    EXPECT_EQ(list.List().GetItemText(0, 8), QStringLiteral("300"));  // shown with an area alarm

    // delete it
    tips_.clear();
    list.List().SetSelected(0);
    list.DeleteBinding(0);
    ASSERT_TRUE(WaitTip(39012));
    ASSERT_TRUE(uitest::RunUntil([&] { return list.List().GetItemCount() == 1 && list.GetDlgItemText(1252) == T(60003); }));

    // a refused save keeps the dialog open and the bindings as they were
    sim_->data().map3().SetFaults(fleetsim::Map3Faults{0, 1, {}});
    tips_.clear();
    uitest::ScriptNextModal([this](CDialog& d) {
        auto* combo = static_cast<CComboBox*>(d.GetDlgItem(1487));
        combo->SetCurSel(0);
        uitest::ScriptNextModal(TickInPicker({1}));
        d.OnOK();
        EXPECT_TRUE(WaitTip(69515));
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        d.EndDialog(IDCANCEL);
    });
    list.AddBinding();
    sim_->data().map3().SetFaults(fleetsim::Map3Faults{});
    EXPECT_EQ(SimBindings(*sim_).size(), 1u);
    list.DestroyWindow();
}

// A binding names its device: its row shows the vehicle the device is mounted in,
// also when another vehicle's identity text is the same text.
TEST_F(FenceDialogs, ABindingIsListedUnderTheVehicleOfItsDevice) {
    AddClientMarker(502, 2, "Yard", "113.5,113.7,113.6", "22.4,22.4,22.6");
    CDlgDevFence list;
    ASSERT_TRUE(list.Create(IDD_DLG_DEV_FENCE, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return list.GetDlgItemText(1252) == T(60003); }));
    uitest::ScriptNextModal([](CDialog& d) {
        static_cast<CComboBox*>(d.GetDlgItem(1487))->SetCurSel(0);
        uitest::ScriptNextModal(TickInPicker({1}));
        d.OnOK();
    });
    list.AddBinding();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.List().GetItemCount() == 1; }));
    ASSERT_EQ(std::string(list.Records()[0].szDevIDNO), "D100");
    EXPECT_EQ(list.List().GetItemText(0, 1), QStringLiteral("Van 1"));
    // the fleet comes again with vehicle 3's identity text the same as vehicle 1's device's
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    COMMONMGRDEV_FreeDevInfo();
    LoadClientFleet(kVehicles, {{3, "D100"}});
    ASSERT_EQ(COMMONMGRVEHI_FindDvsDeviceByIDNO("D100"), COMMONMGRVEHI_FindDvsDeviceByID(3));
    list.Reload();
    ASSERT_TRUE(uitest::RunUntil([&] { return list.List().GetItemCount() == 1 && list.GetDlgItemText(1252) == T(60003); }));
    EXPECT_EQ(list.List().GetItemText(0, 1), QStringLiteral("Van 1"));
    list.DestroyWindow();
}

TEST_F(FenceDialogs, InvalidBindingIsAnsweredBeforeAnythingIsSent) {
    AddClientMarker(502, 2, "Yard", "113.5,113.7,113.6", "22.4,22.4,22.6");
    const size_t before = sim_->data().requests(6, 62).size();
    uitest::ScriptNextModal([this](CDialog& d) {
        static_cast<CComboBox*>(d.GetDlgItem(1487))->SetCurSel(0);
        d.SetDlgItemInt(1000, 50);
        d.SetDlgItemInt(1004, 60);
        d.OnOK();
        EXPECT_TRUE(WaitTip(90004, 2000));
        d.EndDialog(IDCANCEL);
    });
    CDlgDevFenceInfo info;
    EXPECT_EQ(info.DoModal(), IDCANCEL);
    EXPECT_EQ(sim_->data().requests(6, 62).size(), before);
}

TEST_F(FenceDialogs, OneFenceGoesToTwoDevices) {
    AddClientMarker(601, 2, "Harbour", "113.5,113.7,113.6,", "22.4,22.4,22.6,");
    CDlgAreaUpload dlg;
    ASSERT_TRUE(dlg.Create(IDD_DLG_AREA_UPLOAD, nullptr));
    ASSERT_GE(dlg.Markers().GetItemCount(), 1);
    for (int i = 0; i < dlg.Markers().GetItemCount(); ++i)
        dlg.Markers().SetCheck(i, int(dlg.Markers().GetItemData(i)) == 601);
    dlg.AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)), true);
    dlg.AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)), false);
    dlg.AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(20)), false);  // listed once
    ASSERT_EQ(dlg.Devices().GetItemCount(), 2);
    dlg.Devices().SetCheck(0, TRUE);
    dlg.Devices().SetCheck(1, TRUE);
    dlg.OnOK();
    ASSERT_TRUE(WaitTip(39901, 20000));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(dlg.Devices().GetItemText(row, CDlgAreaUpload::kResult), QStringLiteral("SUCCESS"));
        EXPECT_EQ(dlg.Devices().GetItemText(row, CDlgAreaUpload::kProgress), QStringLiteral("100%"));
        EXPECT_FALSE(dlg.Devices().GetCheck(row));
    }
    std::ifstream f(dlg.AreaFilePath());
    const std::string xml((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(xml.find("<name>Harbour</name>"), std::string::npos);
    EXPECT_NE(xml.find("<num>4</num>"), std::string::npos);  // the list ends with a comma
    // the server got the file once; each device was told to fetch it
    int fileUploads = 0, fetches = 0;
    for (const auto& u : sim_->data().uploads()) {
        const uint32_t kind = fleetsim::GetU32(u.request.data());
        fileUploads += kind == 3;
        fetches += kind == 5;
    }
    EXPECT_EQ(fileUploads, 1);
    EXPECT_EQ(fetches, 2);

    // a device that cannot fetch is marked in its row and the run goes on
    fleetsim::Map3Faults faults;
    faults.fetchErrors["D100"] = 7;
    sim_->data().map3().SetFaults(faults);
    tips_.clear();
    dlg.Devices().SetCheck(0, TRUE);
    dlg.Devices().SetCheck(1, TRUE);
    dlg.OnOK();
    ASSERT_TRUE(WaitTip(39901, 20000));
    EXPECT_NE(dlg.Devices().GetItemText(0, CDlgAreaUpload::kResult), QStringLiteral("SUCCESS"));
    EXPECT_TRUE(dlg.Devices().GetCheck(0));
    EXPECT_EQ(dlg.Devices().GetItemText(1, CDlgAreaUpload::kResult), QStringLiteral("SUCCESS"));
    dlg.DestroyWindow();
}

TEST_F(FenceDialogs, DroppedTreeItemsAddTheirDevices) {
    CDlgAreaUpload dlg;
    ASSERT_TRUE(dlg.Create(IDD_DLG_AREA_UPLOAD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)), true);
    auto node = [](int32_t kind, int32_t id) {
        const int32_t v[2] = {kind, id};
        return QByteArray(reinterpret_cast<const char*>(v), sizeof v);
    };
    // a vehicle node, then the whole fleet: listed devices stay, none twice
    EXPECT_EQ(uitest::FeedDrop(dlg, {{"V_DEV_NODE_DRAG", node(3, 2)}}, QPoint(298, 150)), DROPEFFECT_COPY);
    EXPECT_EQ(dlg.Devices().GetItemCount(), 2);
    uitest::FeedDrop(dlg, {{"V_DEV_NODE_DRAG", node(3, 77)}}, QPoint(298, 150));  // unknown vehicle
    EXPECT_EQ(dlg.Devices().GetItemCount(), 2);
    dlg.DestroyWindow();
}

TEST_F(FenceDialogs, NoFenceCheckedUploadsNothing) {
    CDlgAreaUpload dlg;
    ASSERT_TRUE(dlg.Create(IDD_DLG_AREA_UPLOAD, nullptr));
    for (int i = 0; i < dlg.Markers().GetItemCount(); ++i) dlg.Markers().SetCheck(i, FALSE);
    dlg.AddDevices(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)), true);
    dlg.Devices().SetCheck(0, TRUE);
    dlg.OnOK();
    EXPECT_TRUE(WaitTip(40410, 2000));
    EXPECT_TRUE(sim_->data().uploads().empty());
    dlg.DestroyWindow();
}

TEST_F(FenceDialogs, ADrawnPolygonGetsAnIdAndAppearsAsARow) {
    CDlgMarkerPoint dlg(links_, nullptr);
    dlg.SetNewObject(2, "113.5,113.7,113.6", "22.4,22.4,22.6", "00FF00");
    // the platform refuses once: the fields come back for another try
    fleetsim::MngFaults faults;
    faults.results = {1};
    sim_->mgr().SetFaults(faults);
    uitest::ScriptNextModal([this](CDialog& d) {
        d.OnOK();  // no name yet
        EXPECT_EQ(tips_.back(), T(69407));
        d.SetDlgItemText(1002, QStringLiteral("  North yard  "));
        d.OnOK();
        EXPECT_TRUE(uitest::RunUntil([&] { return d.GetDlgItem(IDOK)->IsWindowEnabled(); }));
        d.OnOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const _tagGPSMapMarker m = dlg.GetMarker();
    EXPECT_GT(m.nID, 7000);
    EXPECT_STREQ(m.szName, "North yard");
    EXPECT_STREQ(m.szColor, "00FF00");
    EXPECT_EQ(m.nType, -1);  // no category chosen
    EXPECT_EQ(tips_.back(), T(10030));
    EXPECT_TRUE(links_.markers.empty()) << "a new object is the caller's to list";
    // the caller files it; the area upload lists it as a row with its id
    COMMONMYMAP_AddMapMarker(&m);
    CDlgAreaUpload upload;
    ASSERT_TRUE(upload.Create(IDD_DLG_AREA_UPLOAD, nullptr));
    bool found = false;
    for (int i = 0; i < upload.Markers().GetItemCount(); ++i)
        found = found || (int(upload.Markers().GetItemData(i)) == m.nID &&
                          upload.Markers().GetItemText(i, 0) == QStringLiteral("North yard"));
    EXPECT_TRUE(found);
    upload.DestroyWindow();
    // and the platform keeps it for the next map download
    bool kept = false;
    for (const auto& r : sim_->data().map3().Markers()) kept = kept || int(fleetsim::GetU32(r.data())) == m.nID;
    EXPECT_TRUE(kept);
}

// A circle's radius past 32,767 m is shown and kept as it is, up to 65,535 m.
TEST_F(FenceDialogs, ACircleOfMoreThan32767MetresKeepsItsRadius) {
    CDlgMarkerPoint dlg(links_, nullptr);
    dlg.SetNewObject(10, "113.5", "22.4", "40000");
    QString shown;
    uitest::ScriptNextModal([&](CDialog& d) {
        shown = d.GetDlgItemText(1005);
        d.SetDlgItemText(1002, QStringLiteral("Wide ring"));
        d.SetDlgItemText(1005, QStringLiteral("65535"));
        d.OnOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, QStringLiteral("40000"));
    EXPECT_EQ(MarkerRadius(dlg.GetMarker()), 65535);
}

void SetPosition(int vehicleId, double lon, double lat, bool valid = true) {
    _GPSVehicleState s;
    s.Gps.Time = _tagGPSTime::Make(2026, 12, 14, 8, 30, 0);
    s.Gps.uiStatus1 = valid ? 1 : 0;
    s.Gps.nLongitude = int32_t(std::lround(lon * 1e6));
    s.Gps.nLatitude = int32_t(std::lround(lat * 1e6));
    COMMONVEHICLE_UpdateVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(vehicleId), &s, 1);
}

TEST_F(FenceDialogs, TheFenceEditorChecksNamesAndKeepsColours) {
    CListCtrl owner;
    owner.Create(nullptr, QRect(0, 0, 200, 100), 1, WS_VISIBLE);
    owner.InsertColumn(0, QStringLiteral("Name"));
    FenceTimeEntry other, entry;
    owner.SetItemData(owner.InsertItem(0, QStringLiteral("East")), reinterpret_cast<UINT_PTR>(&other));
    std::strcpy(entry.marker.szColor, "0000FF");
    entry.begin = {2026, 12, 3, 14, 8, 0, 0, 0};
    entry.end = {2026, 12, 3, 14, 7, 0, 0, 0};  // a begin after the end is accepted
    CDlgFenceTime dlg;
    dlg.SetFence(&entry);
    dlg.SetOwnerList(&owner);
    uitest::ScriptNextModal([this](CDialog& d) {
        auto& t = dynamic_cast<CDlgFenceTime&>(d);
        EXPECT_EQ(t.GetColor(), 0xFF0000u);  // blue
        d.SetDlgItemText(1002, QStringLiteral("East"));
        d.OnOK();
        EXPECT_EQ(tips_.back(), T(10530));
        d.SetDlgItemText(1002, QStringLiteral("east"));
        d.OnOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(entry.marker.szName, "east");
    EXPECT_STREQ(entry.marker.szColor, "0000FF");
    EXPECT_EQ(entry.begin.wHour, 8);
    EXPECT_EQ(entry.end.wHour, 7);
    owner.DestroyWindow();
}

// A map object's name goes to the platform whole and as typed, or the dialog says why
// and stays: the field holds 31 bytes of the map objects' encoding.
TEST_F(FenceDialogs, NamesTooLongOrNotHeldByTheEncodingAreRefusedNeverCut) {
    const QString han11(11, QChar(0x4E2D));  // 33 bytes in UTF-8, 22 in the legacy code page
    auto sizeTip = [](int field, size_t needed, size_t limit) {
        QString tip = T(40095).replace(QStringLiteral("%s"), T(field));
        for (size_t n : {needed, limit}) tip.replace(tip.indexOf(QStringLiteral("%d")), 2, QString::number(n));
        return tip;
    };
    const QString notHeld = T(40090).replace(QStringLiteral("%s"), T(40094));
    struct Case {
        const char* what;
        int utf8;
        QString name;
        QString tip;  // empty: saved as typed
    };
    const Case cases[] = {
        {"UTF-8, 33 bytes", 1, han11, sizeTip(40094, 33, 31)},
        {"UTF-8, 31 bytes", 1, QString(10, QChar(0x4E2D)) + QStringLiteral("a"), {}},
        {"legacy, 22 bytes", 0, han11, {}},
        {"legacy, a character it lacks", 0, QStringLiteral("Gate \u0E01"), notHeld},
        {"legacy, 32 bytes", 0, QString(16, QChar(0x4E2D)), sizeTip(40094, 32, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COMMONMYMAP_SetFormatUtf8(c.utf8);
        // the marker dialog: refused, the fields stay for another name; nothing was sent
        CDlgMarkerPoint dlg(links_, nullptr);
        dlg.SetNewObject(2, "113.5,113.7,113.6", "22.4,22.4,22.6", "00FF00");
        const size_t markersBefore = sim_->data().map3().Markers().size();
        uitest::ScriptNextModal([&](CDialog& d) {
            tips_.clear();
            d.SetDlgItemText(1002, c.name);
            d.OnOK();
            if (!c.tip.isEmpty()) {
                ASSERT_EQ(tips_.size(), 1u);
                EXPECT_EQ(tips_[0], c.tip);
                EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
                d.EndDialog(IDCANCEL);
            }
            // (a name that goes: the platform's answer ends the dialog)
        });
        const INT_PTR r = dlg.DoModal();
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(r, IDCANCEL);
            EXPECT_EQ(sim_->data().map3().Markers().size(), markersBefore);
        } else {
            ASSERT_EQ(r, IDOK);
            EXPECT_EQ(fenceui::RecordText(dlg.GetMarker().szName, 32), c.name);
        }
        // the fence editor: refused, the fence keeps its name
        FenceTimeEntry entry;
        std::strcpy(entry.marker.szName, "old");
        CDlgFenceTime edit;
        edit.SetFence(&entry);
        uitest::ScriptNextModal([&](CDialog& d) {
            tips_.clear();
            d.SetDlgItemText(1002, c.name);
            d.OnOK();
            if (!c.tip.isEmpty()) {
                ASSERT_EQ(tips_.size(), 1u);
                EXPECT_EQ(tips_[0], c.tip);
                d.EndDialog(IDCANCEL);
            }
        });
        const INT_PTR e = edit.DoModal();
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(e, IDCANCEL);
            EXPECT_STREQ(entry.marker.szName, "old");
        } else {
            EXPECT_EQ(e, IDOK);
            EXPECT_EQ(fenceui::RecordText(entry.marker.szName, 32), c.name);
        }
    }
    COMMONMYMAP_SetFormatUtf8(0);
}

TEST_F(FenceDialogs, ALineIsSavedAsTypeFourWithItsNewId) {
    CDlgMarkerPoint dlg(links_, nullptr);
    dlg.SetMarkerType(2);
    dlg.SetNewObject(9, "113.1,113.2,113.3", "22.1,22.2,22.3", "FF0000");
    uitest::ScriptNextModal([](CDialog& d) {
        d.SetDlgItemText(1002, QStringLiteral("Ring road"));
        d.OnOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GT(dlg.GetLine().nID, 1000);
    EXPECT_EQ(tips_.back(), T(10030));
    const auto sent = sim_->data().requests(6, 25);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fleetsim::GetU32(sent[0].data() + 4), 4u);  // the type, whatever the drawing code
    EXPECT_EQ(fleetsim::Text(sent[0].data() + 20, 32), "Ring road");
}

TEST_F(FenceDialogs, AnEditedLineTakesTheIdThePlatformGaveIt) {
    auto line = std::make_unique<_tagGPSMapLine>();
    line->nID = 55;
    std::strcpy(line->szName, "Ring road");
    CDlgMarkerPoint dlg(links_, nullptr);
    dlg.SetLine(*line);
    dlg.InitFromData(2);
    uitest::ScriptNextModal([](CDialog& d) { d.OnOK(); });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(tips_.back(), T(10030));
    // the platform stored the line anew: the client keeps the platform's id
    EXPECT_NE(dlg.GetLine().nID, 55);
    EXPECT_GT(dlg.GetLine().nID, 1000);
    // the event pane is told both ids, once
    ASSERT_EQ(links_.lines.size(), 1u);
    EXPECT_EQ(links_.lines[0], std::make_pair(dlg.GetLine().nID, 55));
}

TEST_F(FenceDialogs, OneFenceListsVehiclesInsideNowAndSearchesTheSpan) {
    // a circle of 100 m: one vehicle 50 m from its centre, one 150 m, one without a fix
    const double lat50 = 22.3 + 50 / 6378137.0 * 180 / M_PI, lat150 = 22.3 + 150 / 6378137.0 * 180 / M_PI;
    SetPosition(1, 113.3, lat50);
    SetPosition(2, 113.3, lat150);
    SetPosition(3, 113.3, 22.3, false);
    _tagGPSMapMarker circle;
    circle.nClass = 10;
    circle.sRadius = 100;
    std::strcpy(circle.szLongitude, "113.3");
    std::strcpy(circle.szLatitude, "22.3");
    CDlgDevSearchFence dlg(&links_, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DEV_SEARCH_FENCE, nullptr));
    dlg.ShowFence(circle);
    ASSERT_EQ(dlg.Results().GetItemCount(), 1);
    EXPECT_EQ(dlg.Results().GetItemText(0, 1), QStringLiteral("Van 1"));
    // positions read latitude first, as every other list of the program shows them
    EXPECT_EQ(dlg.Results().GetItemText(0, 3),
              QString::fromStdWString(FormatGPSToStr(COMMONVEHICLE_GetVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(1))->Gps)));
    EXPECT_TRUE(dlg.IsWindowVisible());
    // a click on the row shows its vehicle in the event pane's monitor row and the status pane
    dlg.Results().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    dlg.OnResultClick();
    EXPECT_EQ(links_.located, std::vector<fleetbase::VehicleId>{fleetbase::VehicleId(1)});
    EXPECT_EQ(links_.statusShown, std::vector<fleetbase::VehicleId>{fleetbase::VehicleId(1)});

    // a span of no length is refused
    const QDateTime day(QDate(2026, 12, 1), QTime(8, 0, 0));
    dlg.SetSpan(day, day);
    dlg.OnOK();
    EXPECT_EQ(tips_.back(), T(27029));
    // the platform's hits for the top of vehicle 1's route: one entry and exit a lap
    _tagGPSMapMarker area;
    area.nClass = 3;
    std::strcpy(area.szLongitude, "113.55,113.65");
    std::strcpy(area.szLatitude, "22.531,22.6");
    dlg.SetFence(area);
    dlg.SetSpan(day, day.addSecs(2 * 3600 - 1));
    dlg.OnOK();
    EXPECT_TRUE(dlg.IsSearching());
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.IsSearching(); }, 20000));
    ASSERT_EQ(dlg.Results().GetItemCount(), 2);
    EXPECT_EQ(dlg.Results().GetItemText(1, 1), QStringLiteral("Van 1(D100)"));
    EXPECT_FALSE(dlg.Results().GetItemText(1, 4).isEmpty());  // it left again
    // a failing query ends the search with the platform's reason
    sim_->data().map3().SetFaults(fleetsim::Map3Faults{1, 0, {}});
    dlg.OnOK();
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.IsSearching(); }, 20000));
    EXPECT_TRUE(tips_.back().startsWith(T(27033)));
    dlg.DestroyWindow();
}

// An area drawn for the several-fences search keeps an area's kind whatever the map
// type, so the map draws it as an area and never as a pin.
TEST_F(FenceDialogs, SeveralFencesAreasStayAreasOnEveryMapType) {
    COMMONINI_Initialize();  // the map type is a setting of its own
    CDlgDevSearchFenceMulti dlg(links_, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DEV_SEARCH_FENCE_MULTI, nullptr));
    const std::pair<int, int> cases[] = {{0, 2}, {1, 3}, {2, 2}, {3, 2}};  // map type, kind
    int row = 0;
    for (const auto& [mapType, kind] : cases) {
        ASSERT_EQ(COMMONINI_WriteIniInt(9, mapType), 1);
        uitest::ScriptNextModal([row](CDialog& d) {
            d.SetDlgItemText(1002, QStringLiteral("Area %1").arg(row));  // names differ within the list
            d.OnOK();
        });
        _tagGPSMapMarker m;
        std::strncpy(m.szLongitude, "113.55,113.75,113.6", 255);
        std::strncpy(m.szLatitude, "22.45,22.6,22.7", 255);
        ASSERT_TRUE(dlg.AddFence(m));
        EXPECT_EQ(dlg.EntryOf(row)->marker.nClass, kind) << "map type " << mapType;
        EXPECT_EQ(dlg.EntryOf(row)->marker.usGpsType, mapType);
        ++row;
    }
    COMMONINI_WriteIniInt(9, 0);
    dlg.DestroyWindow();
}

TEST_F(FenceDialogs, ATwoAreaSearchKeepsOnlyVehiclesFoundInBoth) {
    // vehicle i drives round a small circle north of (113.5 + 0.1 i, 22.5)
    CDlgDevSearchFenceMulti dlg(links_, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DEV_SEARCH_FENCE_MULTI, nullptr));
    auto add = [&](const char* name, const char* lons, const char* lats) {
        uitest::ScriptNextModal([name](CDialog& d) {
            d.SetDlgItemText(1002, QString::fromUtf8(name));
            d.OnOK();
        });
        _tagGPSMapMarker m;
        std::strncpy(m.szLongitude, lons, 255);
        std::strncpy(m.szLatitude, lats, 255);
        return dlg.AddFence(m);
    };
    ASSERT_TRUE(add("West", "113.55,113.75", "22.45,22.6"));   // vehicles 1 and 2
    ASSERT_TRUE(add("East", "113.65,113.85", "22.45,22.6"));   // vehicles 2 and 3
    EXPECT_EQ(dlg.EntryOf(0)->marker.nID, 30000);
    EXPECT_EQ(dlg.EntryOf(1)->marker.nID, 30001);
    ASSERT_EQ(dlg.Fences().GetItemCount(), 2);
    EXPECT_EQ(dlg.Fences().GetItemText(1, 0), QStringLiteral("East"));
    dlg.Fences().SetCheck(0, TRUE);
    dlg.Fences().SetCheck(1, TRUE);
    dlg.StartSearch();
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.Search().Running() && !dlg.IsSearching(); }, 20000));
    ASSERT_GT(dlg.Results().GetItemCount(), 0);
    for (int i = 0; i < dlg.Results().GetItemCount(); ++i) {
        EXPECT_TRUE(dlg.Results().GetItemText(i, CDlgDevSearchFenceMulti::kVehicle).startsWith("Van 2")) << i;
        EXPECT_EQ(dlg.Results().GetItemText(i, CDlgDevSearchFenceMulti::kNumber), QString::number(i + 1));
    }
    // a row replays its vehicle's span on the track page, the vehicle named as the fleet knows it
    dlg.ReplayRow(0);
    ASSERT_EQ(links_.replayed.size(), 1u);
    EXPECT_EQ(links_.replayed[0].vehicle, L"Van 2");
    EXPECT_NE(links_.replayed[0].begin.wYear, 0);
    // the second query asked only for the vehicles the first one found
    const auto queries = sim_->data().requests(4, 18);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(fleetsim::GetU32(queries[0].data()), 3u);
    EXPECT_EQ(fleetsim::GetU32(queries[1].data()), 2u);
    // a fence nobody enters ends the search at once with no rows
    ASSERT_TRUE(add("Nowhere", "110.0,110.1", "20.0,20.1"));
    dlg.Fences().SetCheck(2, TRUE);
    dlg.Fences().SetCheck(1, FALSE);
    dlg.StartSearch();
    ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.Search().Running() && !dlg.IsSearching(); }, 20000));
    EXPECT_EQ(dlg.Results().GetItemCount(), 0);
    dlg.DestroyWindow();
}

TEST_F(FenceDialogs, CheckingChinaOutlinesItsProvinces) {
    fdtest::TempDir dir;
    std::vector<geomap::RegionRecord> list = {
        {440000, 0, u"Guangdong", u"Guangdong Province"}, {4401, 440000, u"Guangzhou", u"Guangzhou"},
        {440103, 4401, u"Liwan", u"Liwan"},                {4403, 440000, u"Shenzhen", u"Shenzhen"},
        {110000, 0, u"Beijing", u"Beijing"},               {1101, 110000, u"Beijing city", u"Beijing"},
    };
    dir.write("regions/chinese", geomap::EncodeRegionList(list));
    std::map<int32_t, geomap::RegionCoords> coords;
    for (auto& r : list) coords[r.id] = {"113.1,113.2,113.3", "23.1,23.2,23.0"};
    dir.write("regions/LatitudeAndLongitude", geomap::EncodeRegionCoords(coords));
    auto& mgr = CAdministrativeRegionMgr::Instance();
    mgr.Free();
    mgr.Load({dir.str() + "regions/", "chinese", false, dir.str() + "SelCityID", false});
    ASSERT_TRUE(mgr.IsLoaded());
    CDlgAdministrativeRegion dlg(&links_, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_DLG_ADMIN_REGION, nullptr));
    const HTREEITEM root = dlg.Tree().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dlg.Tree().GetItemText(root), QStringLiteral("CHINA"));
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
    dlg.Tree().SetItemCheck(root, fdui::kTreeChecked << 12);
    CAdministrativeRegionMgr::RegionMap leaves;
    const int all = mgr.GetLeafRegionIds(0, leaves);
    ASSERT_GT(all, 0);
    EXPECT_EQ(mgr.GetSelRegionCount(), all);
    EXPECT_EQ(dlg.List().GetItemCount(), all);
    EXPECT_EQ(links_.regions, std::vector<int>{all}) << "the event pane's region list follows";
    EXPECT_EQ(CDlgAdministrativeRegion::CellText(0, 2), QStringLiteral("113.1,113.2,113.3"));
    // every province's item shows checked, and the pick is saved
    for (HTREEITEM p = dlg.Tree().GetChildItem(root); p; p = dlg.Tree().GetNextSiblingItem(p))
        EXPECT_EQ(fdui::CCheckTreeOps::GetCheckIndex(dlg.Tree(), p), int(fdui::kTreeChecked));
    std::ifstream f(dir.str() + "SelCityID");
    const std::string saved((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(saved.find("4401,"), std::string::npos);
    // unchecking hides them again
    dlg.Tree().SetItemCheck(root, fdui::kTreeUnchecked << 12);
    EXPECT_EQ(mgr.GetSelRegionCount(), 0);
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
    EXPECT_EQ(links_.regions, (std::vector<int>{all, 0}));
    dlg.DestroyWindow();
    mgr.Free();
}

// The fence searches' result headers are phrases of two words ("Entry" and "Time"
// read "Entry Time" in English), each read whole in its column.
TEST_F(FenceDialogs, FenceSearchHeadersAreWholePhrases) {
    CDlgDevSearchFence one(&links_, nullptr);
    ASSERT_TRUE(one.Create(IDD_DLG_DEV_SEARCH_FENCE, nullptr));
    CDlgDevSearchFenceMulti many(links_, nullptr);
    ASSERT_TRUE(many.Create(IDD_DLG_DEV_SEARCH_FENCE_MULTI, nullptr));
    const QString phrases[] = {QStringLiteral("Entry Time"), QStringLiteral("Entry Position"), QStringLiteral("Exit Time"),
                               QStringLiteral("Exit Position")};
    const struct {
        CListCtrl* list;
        int first;  // the column of the first phrase
    } lists[] = {{&one.Results(), 2}, {&many.Results(), 3}};
    for (const auto& l : lists) {
        const QFontMetrics fm(l.list->widget()->font());
        for (int i = 0; i < 4; ++i) {
            const QString title = l.list->GetColumnTitle(l.first + i);
            EXPECT_EQ(title, phrases[i]);
            EXPECT_GE(l.list->GetColumnWidth(l.first + i), fm.horizontalAdvance(title)) << title.toStdString();
        }
    }
    one.DestroyWindow();
    many.DestroyWindow();
}

}  // namespace
}  // namespace fencestest
