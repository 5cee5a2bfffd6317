// The COMMONDEVIMG_ exports: the state image list and the icon state of a vehicle.
#include "fleetbase/ui/dev_image.h"
#include "fleetbase/ui/ui_manager.h"

#include <QtGui/QImage>

#include <map>
#include <string>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/path_manager.h"
#include "port/ui/portui.h"

using fleetbase::ui::CDevImage;
namespace ui = fleetbase::ui;

namespace {

constexpr int kItemIONameEnable = 82;  // settings: input names raise the input alarm state
// Works together with kEditionKeepState: the edition and this setting must both hold before a
// vehicle without a valid position keeps its previous icon.
constexpr int kItemNoGpsKeepState = 120;
constexpr int kEditionKeepState = 18;

constexpr uint32_t kStatus1IOBits = 0x0FF00000u;  // bits 20-27
constexpr uint32_t kInputBits = 0x0FFF0000u;      // bits 16-27 of the input word
constexpr uint32_t kStatus1Stopped = 1u << 13;
constexpr uint32_t kStatus1Acc = 1u << 1;

// Passed as the transparent colour when the skin pictures are added to the list.
constexpr ui::COLORREF kWhite = 0x00FFFFFF;

}  // namespace

// The position of each name is a contract with TreeIndex and ChnIcon, which compute indexes
// without looking at names. Fixed pictures fill 0-14 and vehicle pictures start at 15, so type 3
// online is 15 + 2 * 10 + 2 = 37, the same as TreeIndex(3, 2).
std::vector<std::string> CDevImage::ImageFiles() {
    std::vector<std::string> files;
    files.reserve(kDevImgCount);
    files.push_back("root.bmp");
    for (int i = 0; i < 4; ++i) files.push_back("group.bmp");
    files.push_back("chn_normal.bmp");
    files.push_back("chn_alarm.bmp");
    files.push_back("chn_recording.bmp");
    files.push_back("chn_videoing.bmp");
    // The repeated picture fills indexes 9-14, which keeps the first vehicle picture at
    // kFirstVehicleImage.
    for (int i = 0; i < 6; ++i) files.push_back("chn_record_faild.bmp");
    // Entries 0-6 follow the DevState values, so reordering either side shows the wrong picture.
    // Entries 7-9 have no DevState value and pad each type to ten.
    static const char* const kSlots[10] = {"alarm",     "offline",    "online",     "parkaccon",  "stopaccoff",
                                           "stopaccon", "IOName",     "parkaccon",  "parkaccon",  "parkaccon"};
    for (int t = 1; t <= kIconTypes; ++t)
        for (const char* slot : kSlots) files.push_back(std::to_string(t) + "_" + slot + ".bmp");
    return files;
}

// Map icon numbers have their own order, unrelated to the tree's slots; an unknown state gets the
// same number as online.
int CDevImage::MapImage(int state) {
    switch (state) {
    case kStateAlarm: return 3;
    case kStateOffline: return 1;
    case kStateOnline: return 0;
    case kStateNoPosition: return 2;
    case kStateStopAccOff: return 10;
    case kStateStopAccOn: return 9;
    case kStateIOAlarm: return 11;
    default: return 0;
    }
}

// Recording outranks shown. The results are indexes into ImageFiles: 7 recording and running, 9
// recording but not running, 8 shown, 5 neither.
int CDevImage::ChnIcon(int recording, int running, int shown) {
    if (recording) return running ? 7 : 9;
    return shown ? 8 : 5;
}

// ---------------------------------------------------------------------------

int COMMONDEVIMG_AddBmp(const std::wstring& path, FleetUiColor transparent, portui::CImageList& list) {
    const QImage image(QString::fromStdWString(path));
    if (image.isNull()) return 0;
    return list.Add(image, transparent) >= 0 ? 1 : 0;
}

// Pictures are appended, so the list must be empty on entry for the computed indexes to match.
void COMMONDEVIMG_InitDevStateImgList(portui::CImageList& list) {
    const std::string folder = fdui::CPathManager::Get().GetCommonPath();
    QSize size = list.GetImageSize();
    if (size.isEmpty()) size = QSize(18, 16);
    // every fleet tree loads the same pictures: they are read from disk once per folder
    static std::map<std::string, std::vector<QImage>> loaded;
    // Pictures that failed to load are cached too, as null images, so a file added to the folder
    // later is not picked up while the program runs.
    auto it = loaded.find(folder);
    if (it == loaded.end()) {
        std::vector<QImage> images;
        // Folder and name are joined without a separator, so the folder has to end with one.
        for (const std::string& file : CDevImage::ImageFiles()) images.emplace_back(QString::fromStdString(folder + file));
        it = loaded.emplace(folder, std::move(images)).first;
    }
    for (const QImage& image : it->second) {
        if (!image.isNull() && list.Add(image, kWhite) >= 0) continue;
        // a missing picture keeps its place, so the indexes of the later ones hold
        QImage blank(size, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        list.Add(blank);
    }
}

namespace {

// The icon state from what the vehicle gave (a stale handle reads as offline); the
// vehicle keeps it, written only when it changed.
int CurState(FleetUiHandle vehicle, const _tagVehicleIconInputs& in) {
    int state;
    if (in.online == 0) {
        state = ui::kStateOffline;
    } else {
        const _tagGPSVehicleGps& gps = in.gps;
        // The order of these tests is the priority of the states: input alarm, alarm, no position,
        // then motion. An alarm therefore shows even when the position is invalid.
        if (COMMONINI_ReadIniInt(kItemIONameEnable) != 0 &&
            ((gps.uiStatus1 & kStatus1IOBits) != 0 || (gps.uiIOStatus & kInputBits) != 0))
            state = ui::kStateIOAlarm;
        else if (in.mainAlarm != 0 || in.ioStatusAlarm != 0)
            state = ui::kStateAlarm;
        else if (!IsValidGPS(gps))
            state = ui::kStateNoPosition;
        else if ((gps.uiStatus1 & kStatus1Stopped) == 0)
            state = ui::kStateOnline;
        else if ((gps.uiStatus1 & kStatus1Acc) == 0)
            state = ui::kStateStopAccOff;
        else
            state = gps.nParkTime > CDevImage::kParkLimit ? ui::kStateStopAccOn : ui::kStateOnline;
    }
    // Falling back to the stored state also makes the comparison below equal, so nothing is
    // written.
    if (state == ui::kStateNoPosition && COMMONVERSION_IsVersions(kEditionKeepState) &&
        COMMONINI_ReadIniInt(kItemNoGpsKeepState) != 0)
        state = in.iconState;
    if (state != in.iconState) COMMONVEHICLE_SetVehiState(vehicle, state);
    return state;
}

}  // namespace

// A null handle gives 0, which is also the value of kStateAlarm; callers that must tell them apart
// test the handle first.
int COMMONDEVIMG_GetDevCurState(FleetUiHandle vehicle) {
    if (!vehicle) return 0;
    _tagVehicleIconInputs in;
    COMMONVEHICLE_GetIconInputs(vehicle, in);
    return CurState(vehicle, in);
}

// For a null handle the result is index 0, the root picture.
int COMMONDEVIMG_GetDevIcon(FleetUiHandle vehicle) {
    if (!vehicle) return 0;
    _tagVehicleIconInputs in;
    COMMONVEHICLE_GetIconInputs(vehicle, in);
    return CDevImage::TreeIndex(in.iconType, CurState(vehicle, in));
}

// Both results come from one read of the inputs, so tree and map icon agree. The map pointer may
// be null; otherwise it is set to 0 even for a null handle.
int COMMONDEVIMG_GetDevIconAndMapImg(FleetUiHandle vehicle, int* mapImage) {
    if (mapImage) *mapImage = 0;
    if (!vehicle) return 0;
    _tagVehicleIconInputs in;
    COMMONVEHICLE_GetIconInputs(vehicle, in);
    const int state = CurState(vehicle, in);
    if (mapImage) *mapImage = CDevImage::MapImage(state);
    return CDevImage::TreeIndex(in.iconType, state);
}

int COMMONDEVIMG_GetChnIcon(int recording, int running, int shown) {
    return CDevImage::ChnIcon(recording, running, shown);
}

int COMMONDEVIMG_GetDevMapImg(FleetUiHandle vehicle) {
    // Without this test a null handle would pass through GetDevCurState as 0 and come out as the
    // alarm icon, 3.
    if (!vehicle) return 0;
    return CDevImage::MapImage(COMMONDEVIMG_GetDevCurState(vehicle));
}

// Valid means bit 0 of the first word is set and bit 18 of the second is clear: 1 and 0 give 1, 1
// and 0x40000 give 0.
int COMMONDEVIMG_IsGpsValid(uint32_t status1, uint32_t status2) {
    return (status1 & 1u) != 0 && (status2 & (1u << 18)) == 0 ? 1 : 0;
}
