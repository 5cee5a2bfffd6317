/*
 * Plays one chosen live channel in a window and remembers it on disk. StartRealPlay closes what
 * was open, opens the new channel through OpenReal and saves it; Restart opens the remembered
 * channel again. The open flag says that the window holds a channel, not that pictures arrive, so
 * it can be set with no decoder running. Stopping clears that flag but keeps the vehicle, channel
 * and stream choice, which is what Restart, the title and the saved record work from.
 */
#include "pv_real_play.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "client/menus/menu_manager.h"
#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "mediasess/mediasess.h"
#include "port/codepage.h"
#include "port/tick.h"
#include "port/ui/portui.h"
#include "viddecoder/viddecoder.h"

CPVRealPlay::CPVRealPlay(IPVPlayOwner* owner) : CPVPlay(owner) {}

CPVRealPlay::~CPVRealPlay() { StopRealPlay(); }

int CPVRealPlay::Stop() {
    StopRealPlay();
    return 1;
}

// Only P frames are held back, as they build on earlier pictures; other frame types pass even
// while a key frame is awaited.
bool CPVRealPlay::DropWhileWaiting(int frameType) const { return uint32_t(frameType) == MEDIASESS_FRAME_VIDEO_P; }

// A channel that is already open is left alone. Otherwise the old one is stopped first, because
// OpenReal won't replace an existing decoder.
int CPVRealPlay::StartRealPlay(fleetbase::VehicleId vehicleId, int channel, int mainStream) {
    if (m_bOpened && vehicleId == m_vehicleId && channel == m_nChannel) return 1;
    StopRealPlay();
    portui::CWaitCursor wait;
    // The stream index is the reverse of the main flag: main 1 opens stream 0, main 0 opens stream
    // 1.
    m_bOpened = OpenReal(vehicleId, channel, !mainStream);
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    m_bMainStream = mainStream;
    // Has to follow the assignments above, since the record is built from these members.
    SaveLast();
    m_dwStartTick = port::GetTickCount();
    return m_bOpened;
}

// Returns 0 only for an unknown vehicle. A missing device, a channel that may not be opened or a
// decoder that could not be asked for still gives 1, so the window keeps the channel and can try
// again through Restart.
int CPVRealPlay::OpenReal(fleetbase::VehicleId vehicleId, int channel, int stream) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return 0;
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 2, channel);
    if (!device) return 1;
    auto* lang = CLanguage::GetInstance();
    int reason = 0;
    if (!COMMONDEV_IsEnableOpenVedio(device, reason)) {
        std::wstring text;
        if (reason == 1) text = lang->GetString(82052) + L"," + lang->GetString(82050);
        else if (reason == 2) text = lang->GetString(82051) + L"," + lang->GetString(82050);
        else text = lang->GetString(82050);
        SetStatusText(text);
        return 1;
    }
    // A decoder that exists or is still being made is kept, so a repeated call doesn't open a
    // second one.
    if (DecoderHandle() || IsOpening()) return 1;
    m_bPicShown = 0;
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    // The session is joined only once the open was accepted, but without waiting for the decoder,
    // which is made on a worker.
    if (!OpenPlayAsync(stream, vehicleId)) return 1;
    SetStatusText(lang->GetString(16001));
    JoinSession(vehicleId, channel, stream);
    return 1;
}

// Reopens the remembered channel unless another window of the page shows it; then the operator
// gets a tip with that window's number and the state stays as it was.
int CPVRealPlay::Restart() {
    portui::CWaitCursor wait;
    if (m_pOwner) {
        const int other = m_pOwner->FindOtherWindow(m_vehicleId, m_nChannel, m_bMainStream);
        if (other > 0) {
            m_pOwner->MsgTip(16047, FormatText(16047, other));
            return m_bOpened;
        }
    }
    m_bOpened = OpenReal(m_vehicleId, m_nChannel, !m_bMainStream);
    m_dwStartTick = port::GetTickCount();
    return m_bOpened;
}

// The flag makes a second call do nothing, as when the destructor runs after Stop.
int CPVRealPlay::StopRealPlay() {
    if (!m_bOpened) return 0;
    CloseDecoder();
    m_bOpened = 0;
    m_bSound = 0;
    return 1;
}

// Leaves m_bOpened alone, so a direct call closes the picture while the window still counts as
// holding its channel.
void CPVRealPlay::CloseDecoder() {
    ClosePlay();
    if (m_pOwner) port::PostMessage(m_pOwner->OwnerHwnd(), kMsgDevPaneIconRefresh, port::WPARAM(m_vehicleId.value), 0);
}

// Changes only what is remembered: nothing is opened, closed or written to disk.
void CPVRealPlay::SetChannel(fleetbase::VehicleId vehicleId, int channel, int mainStream) {
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    m_bMainStream = mainStream;
}

void CPVRealPlay::RestartTick() { m_dwStartTick = port::GetTickCount(); }

void CPVRealPlay::UpdateTitle() { SetTitle(m_vehicleId, m_nChannel); }

int CPVRealPlay::GetChannel(fleetbase::VehicleId& vehicleId, int& channel) {
    vehicleId = m_vehicleId;
    channel = m_nChannel;
    return 1;
}

int CPVRealPlay::CaptureBMP(const std::wstring& path) {
    CAutoLock g(&m_lockPlay);
    return m_hPlay && VIDDEC_CaptureBMP(m_hPlay, port::WideToUtf8(path).c_str()) == 0;
}

int CPVRealPlay::CaptureJPEG(const std::wstring& path) {
    CAutoLock g(&m_lockPlay);
    return m_hPlay && VIDDEC_CaptureJPEG(m_hPlay, port::WideToUtf8(path).c_str()) == 0;
}

// The page is used as it is and the index is raised by one: page 2, index 0 gives "real_2_1".
// Without an owner the name is "real_0_1".
std::string CPVRealPlay::LastPath() const {
    std::string dir = port::WideToUtf8(COMMONCONFIG_GetPreviewPath());
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const int page = m_pOwner ? m_pOwner->PageNumber() : 0;
    const int index = m_pOwner ? m_pOwner->WindowIndex() : 0;
    char name[64];
    std::snprintf(name, sizeof name, "real_%d_%d", page, index + 1);
    return dir + name;
}

// Restores the channel without opening it. The members are set only after all checks pass, so a
// missing, short or overlong file, or an unknown vehicle, leaves them unchanged. Windows of a grid
// kind other than 0 neither load nor save.
void CPVRealPlay::LoadLast() {
    if (m_pOwner && m_pOwner->GridKind() != 0) return;
    std::ifstream in(LastPath(), std::ios::binary);
    if (!in) return;
    _tagRealPlayInfo info{};
    in.read(reinterpret_cast<char*>(&info), sizeof info);
    if (in.gcount() != std::streamsize(sizeof info)) return;
    char extra;
    if (in.read(&extra, 1)) return;  // longer than the record: not ours
    // the record names a vehicle; one the fleet no longer has is not remembered
    const fleetbase::VehicleId vehicleId(info.nDevID);
    if (!fleetbase::VehicleHandle(vehicleId)) return;
    m_vehicleId = vehicleId;
    m_nChannel = info.nChannel;
    m_bMainStream = info.bMainStream;
}

void CPVRealPlay::SaveLast() {
    if (m_pOwner && m_pOwner->GridKind() != 0) return;
    // The record is written over in place: a file cut to nothing and written again is
    // flushed to the disk at its close by the file system, which held the GUI thread
    // up for as long as the disk was busy.
    const int fd = ::open(LastPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // An invalid vehicle id is written as 0, the record's mark for no channel.
    const _tagRealPlayInfo info{m_vehicleId.IsValid() ? m_vehicleId.value : 0, m_nChannel, m_bMainStream};
    // Writes at offset 0 and counts as done only if all 12 bytes went out; a short write is logged
    // and the file's length is left alone.
    const bool whole = ::pwrite(fd, &info, sizeof info, 0) == ssize_t(sizeof info);
    // The cut matters because LoadLast refuses a file with even one byte beyond the record.
    struct stat st {};
    // a longer file (not one of ours) is cut to the record
    if (whole && ::fstat(fd, &st) == 0 && st.st_size > off_t(sizeof info)) (void)::ftruncate(fd, off_t(sizeof info));
    if (!whole) fdlog::WriteModuleLog(1, "CPVRealPlay::SaveLast %s not written", LastPath().c_str());
    ::close(fd);
}

// Overwrites the saved record with vehicle 0 and channel 0, so the next start finds no channel to
// restore. The main stream flag is kept, and a running decoder isn't closed here.
void CPVRealPlay::ForgetLast() {
    m_vehicleId = fleetbase::VehicleId();
    m_nChannel = 0;
    SaveLast();
    UpdateTitle();
}

// Adds nothing while no channel is held. If the vehicle is no longer known, the items that need
// its device are left out and the rest still appear.
void CPVRealPlay::AppendMenu(portui::CMenu& menu, int& position) {
    (void)position;
    if (!m_bOpened) return;
    auto* lang = CLanguage::GetInstance();
    auto text = [&](int id) { return QString::fromStdWString(lang->GetString(id)); };
    menu.AppendMenu(portui::MF_STRING, 32818, text(16008));
    menu.AppendMenu(portui::MF_STRING, 32837, text(84602));
    menu.AppendMenu(portui::MF_STRING, 32836, text(84601));
    const FleetHandle vehicle = fleetbase::VehicleHandle(m_vehicleId);
    if (vehicle) {
        const FleetHandle main = COMMONVEHICLE_GetDevInfo(vehicle, 1);
        CMenuManager& menus = CMenuManager::Instance();
        int pos = menu.GetMenuItemCount();
        menus.AddChannelMenu(menu, pos, main, m_nChannel, m_bMainStream ? 1 : 0);
        AppendSoundItem(menu);
        // Counted again because AppendSoundItem adds to the menu without being given pos.
        pos = menu.GetMenuItemCount();
        menus.AddTalkbackMenu(menu, pos, main);
        menus.AddMonitorMenu(menu, pos, m_nChannel, main);
        menus.AddRecordMenu(menu, pos, m_nChannel, m_bMainStream ? 1 : 0, main);
    }
    menu.AppendMenu(portui::MF_SEPARATOR);
    AppendSnapshotItem(menu);
}
