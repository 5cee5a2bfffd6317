/*
 * Runs the decoder of one video window and feeds it from a shared data session. A decoder is
 * opened from a spec gathered beforehand, either at once or through the open queue, then published
 * under the play lock. After that the session's frames go in through OnData, and decoded pictures
 * come back through the static callbacks. Settings asked for while an open is pending are
 * remembered and replayed when the handle arrives. The play lock covers the handle, while the
 * status and zoom locks cover what is drawn over the picture. ClosePlay cancels queued work first,
 * then closes the handle, then leaves the session.
 */
#include "pv_play.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <xcb/xcb.h>

#include <cstdlib>

#include "client/settings/video_mirror_config.h"
#include "pv_open_queue.h"
#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "mediasess/mediasess.h"
#include "port/codepage.h"
#include "port/ui/portui.h"
#include "viddecoder/viddecoder.h"

namespace {
// Chosen by MakeOpenSpec: stream 1 gets 786,432, any other stream number gets 6,291,456, eight
// times as much.
constexpr int kSubStreamBuffer = 0xC0000;
constexpr int kMainStreamBuffer = 0x600000;
}  // namespace

namespace {
// The GUI's connection to the X server (null on another window system).
xcb_connection_t* GuiXcbConnection() {
    // qGuiApp is null until an application object exists, and nativeInterface gives null when Qt
    // runs on another platform plugin; both end in a null connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
}  // namespace

CPVPlay::CPVPlay(IPVPlayOwner* owner) : m_pOwner(owner) {}

CPVPlay::~CPVPlay() { ClosePlay(); }

// Collects the window, settings and texts up front, so that OpenDecoder needs nothing but the spec
// and can run on a worker.
CPVPlay::OpenSpec CPVPlay::MakeOpenSpec(int stream, fleetbase::VehicleId vehicleId) {
    OpenSpec spec;
    spec.stream = stream;
    spec.vehicleId = vehicleId;
    spec.wnd = PlayWnd();
    spec.bufferSize = stream == 1 ? kSubStreamBuffer : kMainStreamBuffer;
    spec.rgb16 = COMMONINI_ReadIniInt(20);
    spec.osd = OsdLines(vehicleId);
    return spec;
}

// Touches no member and takes no lock: until CommitDecoder stores the handle, nobody else can
// reach it. Returns 0 when no handle could be opened.
uint32_t CPVPlay::OpenDecoder(const OpenSpec& spec) {
    VIDDEC_PlayHandle h = 0;
    if (VIDDEC_OpenPlayHandle(MEDIASESS_GetDecHandle(0), &h) != 0 || h == 0) return 0;
    VIDDEC_OpenStream(h, nullptr, 0, spec.bufferSize, spec.rgb16);
    VIDDEC_SetPlayWnd(h, spec.wnd);
    return h;
}

// Makes an opened handle the player's own. Storing it, clearing m_bOpening and replaying the
// remembered settings happen under one hold of the lock, so a setter on another thread either
// records its value before this or finds the handle after it; no request falls between.
void CPVPlay::CommitDecoder(uint32_t h, const OpenSpec& spec) {
    {
        CAutoLock g(&m_lockPlay);
        VIDDEC_SetDecCBEx(h, this, &CPVPlay::DecExCB);
        m_hPlay = h;
        m_hDisplay = h;
        // A new handle has no display callback yet. A true left here would make
        // UpdateDisplayCallback think one was registered and skip it.
        m_bDisplayOn = false;
        m_nStream = spec.stream;
        m_bWaitKey = 1;
        m_bHeadDelivered = 0;
        m_bOpening = false;
        // What was asked for while the decoder opened.
        if (m_nWantMode) VIDDEC_SetStreamMode(h, m_nWantMode);
        // Zero is a valid delay, mirror mode or volume, so -1 marks "not asked for". The stream
        // mode uses 0 for that, as only 2 and 3 are ever recorded.
        if (m_nWantDelayMin >= 0) VIDDEC_SetDelayTime(h, m_nWantDelayMin, m_nWantDelayMax);
        if (m_nWantMirror >= 0) VIDDEC_SetMirrorMode(h, m_nWantMirror);
        if (m_nWantVolume >= 0) VIDDEC_SetVolume(h, m_nWantVolume);
        if (m_bSound) VIDDEC_PlaySound(h);
        ApplyOsdLocked(spec.osd);
    }
    // A status text or zoom frame set while there was no handle could not register the callback;
    // this call does it now. It runs after the play lock is released because it takes the status
    // and zoom locks.
    UpdateDisplayCallback();
}

// Opens on the calling thread. An open player returns 1 and keeps its decoder, even if another
// stream is asked for; 0 means no decoder was made.
int CPVPlay::OpenPlay(int stream, fleetbase::VehicleId vehicleId) {
    {
        CAutoLock g(&m_lockPlay);
        if (m_hPlay) return 1;
    }
    const OpenSpec spec = MakeOpenSpec(stream, vehicleId);
    const uint32_t h = OpenDecoder(spec);
    if (!h) return 0;
    CommitDecoder(h, spec);
    return 1;
}

// Returns 1 once the open is queued or already under way, not when it has succeeded. A failure
// shows only later, as IsOpening turning false with no handle.
int CPVPlay::OpenPlayAsync(int stream, fleetbase::VehicleId vehicleId) {
    {
        CAutoLock g(&m_lockPlay);
        if (m_hPlay || m_bOpening) return 1;
        // Set before posting, so a second call in the meantime queues no second decoder.
        m_bOpening = true;
        m_nStream = stream;
    }
    // The window (made on first use) and the texts are read on the GUI thread in a
    // later turn of its loop; the decoder is made on a worker.
    CPVOpenQueue::Instance().PostFromGui(this, [this, stream, vehicleId]() -> std::function<void()> {
        // The bare `this` in both lambdas relies on the queue key being the same pointer:
        // ClosePlay, which the destructor also runs, cancels by that key.
        OpenSpec spec = MakeOpenSpec(stream, vehicleId);
        return [this, spec = std::move(spec)] {
            if (const uint32_t h = OpenDecoder(spec)) {
                CommitDecoder(h, spec);
                return;
            }
            // No decoder (no player library): the window shows no pictures until it is
            // closed.
            fdlog::WriteModuleLog(1, "CPVPlay::OpenPlayAsync %d no decoder", spec.vehicleId.value);
            CAutoLock g(&m_lockPlay);
            m_bOpening = false;
        };
    });
    return 1;
}

bool CPVPlay::IsOpening() {
    CAutoLock g(&m_lockPlay);
    return m_bOpening;
}

// Queues at most one redraw and one adjustment at a time; further requests of the same kind merge
// into the one waiting. Without a handle the request is dropped.
void CPVPlay::PostSurfaceJob(bool redraw) {
    uint32_t h = 0;
    {
        CAutoLock g(&m_lockPlay);
        bool& queued = redraw ? m_bRedrawQueued : m_bAdjustQueued;
        if (!m_hPlay || queued) return;
        h = m_hPlay;
        queued = true;
    }
    // The handle stays open while the job runs: closing cancels the player's jobs
    // (waiting for one under way) before it closes the decoder.
    xcb_connection_t* conn = redraw ? nullptr : GuiXcbConnection();
    CPVOpenQueue::Instance().Post(this, [this, h, redraw, conn] {
        {
            // Cleared before the work, not after it: a resize that arrives while the decoder is
            // reading the surface then queues another job instead of being lost.
            CAutoLock g(&m_lockPlay);
            (redraw ? m_bRedrawQueued : m_bAdjustQueued) = false;
        }
        if (redraw) {
            VIDDEC_FlashWnd(h);
            return;
        }
        // A round trip on the GUI's connection: the server has done what the GUI thread
        // asked of the surface (size, place, showing) before the decoder reads it.
        if (conn) std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        VIDDEC_AdjustedWndRect(h);
    });
}

void CPVPlay::AdjustSurfaceLater() { PostSurfaceJob(false); }

void CPVPlay::RedrawSurfaceLater() { PostSurfaceJob(true); }

// Cancel comes before the play lock because a running job takes that lock itself; waiting for it
// with the lock held would deadlock. For the same reason this must not be called from one of the
// player's own queued jobs, which would wait for itself. A second call finds nothing open and does
// nothing more.
void CPVPlay::ClosePlay() {
    // A decoder still being made is finished first (or dropped before it starts), as
    // are the decoder's surface jobs.
    CPVOpenQueue::Instance().Cancel(this);
    bool wasOpen = false;
    {
        CAutoLock g(&m_lockPlay);
        // Cancelled jobs never reach the line that clears these flags, and a flag left true would
        // block every later request of its kind.
        m_bAdjustQueued = m_bRedrawQueued = false;
        // An open that was dropped counts as open here, since the player may have joined the
        // session without having a decoder yet.
        wasOpen = m_bOpening;
        m_bOpening = false;
        m_nWantMode = 0;
        m_nWantDelayMin = m_nWantDelayMax = m_nWantMirror = m_nWantVolume = -1;
        if (m_hPlay) {
            m_hDisplay = 0;
            m_bDisplayOn = false;
            // Both callbacks carry this object as their user pointer, so they are detached before
            // the handle goes.
            VIDDEC_SetDisplayCallBack(m_hPlay, nullptr, nullptr);
            VIDDEC_SetDecCBEx(m_hPlay, nullptr, nullptr);
            VIDDEC_ClosePlayHandle(m_hPlay);
            m_hPlay = 0;
            wasOpen = true;
        }
    }
    // The session is left outside the player lock (a frame delivery holds the
    // session's consumer lock and then takes the player lock).
    if (wasOpen || m_pRecv) {
        // The vehicle, channel and stream must be the ones given to AddProc in JoinSession.
        CVideoDataRecv::Instance().RemoveProc(m_vehicleId, m_nChannel, m_nStream, this);
        m_pRecv = nullptr;
    }
}

// Can run while the decoder is still opening: OnData ignores frames until there is a handle, and
// the settings applied below are kept for CommitDecoder.
void CPVPlay::JoinSession(fleetbase::VehicleId vehicleId, int channel, int stream) {
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    m_nStream = stream;
    CVideoDataRecv::Instance().AddProc(vehicleId, channel, stream, this);
    ApplyStreamMode();
    ApplyDelay();
    SetMirror(fdclient::CVideoMirrorConfig::Get().GetMirror(vehicleId, channel));
    if (m_bSound) {
        CAutoLock g(&m_lockPlay);
        if (m_hPlay) VIDDEC_PlaySound(m_hPlay);
    }
}

// Opens and joins in one go, on the calling thread. A player that is already open returns 1
// without joining again, so changing channel needs ClosePlay first.
int CPVPlay::StartPlay(fleetbase::VehicleId vehicleId, int channel, int stream) {
    {
        CAutoLock g(&m_lockPlay);
        if (m_hPlay) return 1;
    }
    // Makes the next picture count as the first, which is what takes the status text off the video
    // area.
    m_bPicShown = 0;
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    if (!OpenPlay(stream, vehicleId)) return 0;
    // Set before joining: set afterwards, it could overwrite a status the session had already
    // reported.
    SetStatusText(CLanguage::GetInstance()->GetString(16001));
    JoinSession(vehicleId, channel, stream);
    return 1;
}

void CPVPlay::ApplyStreamMode() { ApplyStreamMode(COMMONINI_ReadIniInt(24) != 0); }

void CPVPlay::ApplyStreamMode(int fluency) {
    CAutoLock g(&m_lockPlay);
    // The same pattern serves the delay, mirror and volume: remembered only during an open,
    // applied directly when there is a handle, otherwise dropped.
    if (m_bOpening) m_nWantMode = fluency ? 3 : 2;
    if (m_hPlay) VIDDEC_SetStreamMode(m_hPlay, fluency ? 3 : 2);
}

void CPVPlay::ApplyDelay() {
    // Settings of 2 and 5 become 2000 and 5000. They are read before the lock is taken.
    const int minMs = COMMONINI_ReadIniInt(27) * 1000, maxMs = COMMONINI_ReadIniInt(28) * 1000;
    CAutoLock g(&m_lockPlay);
    if (m_bOpening) m_nWantDelayMin = minMs, m_nWantDelayMax = maxMs;
    if (m_hPlay) VIDDEC_SetDelayTime(m_hPlay, minMs, maxMs);
}

void CPVPlay::SetMirror(int mode) {
    CAutoLock g(&m_lockPlay);
    if (m_bOpening) m_nWantMirror = mode;
    if (m_hPlay) VIDDEC_SetMirrorMode(m_hPlay, mode);
}

void CPVPlay::PlaySound() {
    CAutoLock g(&m_lockPlay);
    m_bSound = !m_bSound;
    if (m_hPlay) VIDDEC_PlaySound(m_hPlay);
}

// Clearing m_bSound also counts during an open, as CommitDecoder starts the sound only if it is
// set.
void CPVPlay::StopSound() {
    CAutoLock g(&m_lockPlay);
    m_bSound = 0;
    if (m_hPlay) VIDDEC_StopSound(m_hPlay);
}

void CPVPlay::SetVolume(int volume) {
    CAutoLock g(&m_lockPlay);
    if (m_bOpening) m_nWantVolume = volume;
    if (m_hPlay) VIDDEC_SetVolume(m_hPlay, volume);
}

// Unlike the volume, colours are not remembered during an open: without a handle the values are
// dropped and 0 is returned.
int CPVPlay::SetColorParams(int b, int c, int s, int h, int m) {
    CAutoLock g(&m_lockPlay);
    return m_hPlay ? VIDDEC_SetColorParams(m_hPlay, b, c, s, h, m) : 0;
}

// Without a handle it returns 0 and leaves the four outputs as they were.
int CPVPlay::GetColorParams(int& b, int& c, int& s, int& h) {
    CAutoLock g(&m_lockPlay);
    return m_hPlay ? VIDDEC_GetColorParams(m_hPlay, &b, &c, &s, &h) : 0;
}

// Gives no lines when setting 73 is off or the vehicle is not found. The order of kTexts is the
// order of the rows on the picture.
std::vector<std::string> CPVPlay::OsdLines(fleetbase::VehicleId vehicleId) {
    std::vector<std::string> lines;
    if (!COMMONINI_ReadIniInt(73)) return lines;
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return lines;
    static constexpr int kTexts[4] = {2, 1, 8, 9};
    for (int text : kTexts) lines.push_back(port::WideToUtf8(COMMONVEHICLE_GetDevStr(vehicle, text)));
    return lines;
}

void CPVPlay::ApplyOsdLocked(const std::vector<std::string>& lines) {
    if (!m_hPlay || lines.empty()) return;
    static constexpr int kTops[4] = {40, 55, 70, 85};
    const uint32_t colour = uint32_t(COMMONINI_ReadIniInt(74));
    for (size_t line = 0; line < lines.size() && line < 4; ++line)
        VIDDEC_ShowOSDText(m_hPlay, int(line), lines[line].c_str(), 10, kTops[line], 0, colour);
}

// The texts are fetched before the lock is taken, so the lookup does not hold up frames in OnData.
// During an open this draws nothing; CommitDecoder uses the lines in its spec.
void CPVPlay::ShowOSD(fleetbase::VehicleId vehicleId) {
    const std::vector<std::string> lines = OsdLines(vehicleId);
    CAutoLock g(&m_lockPlay);
    ApplyOsdLocked(lines);
}

bool CPVPlay::DropWhileWaiting(int frameType) const { return uint32_t(frameType) != MEDIASESS_FRAME_VIDEO_I; }

// Feeds one frame from the session. The play lock is held throughout, so ClosePlay cannot close
// the handle in the middle of a frame.
void CPVPlay::OnData(const void* buffer, int length, int frameType, int extra1, int extra2) {
    CAutoLock g(&m_lockPlay);
    if (!m_hPlay) return;
    if (!m_bHeadDelivered && m_pRecv) {
        if (m_pRecv->WithHeader([&](const uint8_t* head, int n) {
                VIDDEC_InputFrameData(m_hPlay, head, n, VIDDEC_FRAME_HEAD, 0, 0);
            }))
            m_bHeadDelivered = 1;
    }
    if (m_bWaitKey) {
        if (DropWhileWaiting(frameType)) return;
        if (uint32_t(frameType) == MEDIASESS_FRAME_VIDEO_I) m_bWaitKey = 0;
    }
    uint32_t tag = 0;
    VIDDEC_GetFrmType(MEDIASESS_GetDecHandle(0), uint32_t(frameType), &tag);
    const int rc = VIDDEC_InputFrameData(m_hPlay, static_cast<const uint8_t*>(buffer), length, tag, uint32_t(extra1),
                                         uint32_t(extra2));
    ++m_framesIn;
    if (uint32_t(frameType) == MEDIASESS_FRAME_VIDEO_I || uint32_t(frameType) == MEDIASESS_FRAME_VIDEO_P) ++m_videoIn;
    if (rc == -7) {
        VIDDEC_ResetStream(m_hPlay);
        m_bWaitKey = 1;
        ++m_decodeResets;
    }
}

void CPVPlay::OnMessage(int status) {
    // Statuses from -11 to -1 leave the text alone, and of these only -2 and -9 are passed on, as
    // a disconnect message to the owner. Zero and anything outside that range clear the text,
    // except the open failure, which shows its own.
    if (status < -11 || status > 0) {
        if (status == kPVStatusOpenFailed) {
            SetStatusText(CLanguage::GetInstance()->GetString(16004));
            return;
        }
        SetStatusText(L"");
    } else if (status == 0) {
        SetStatusText(L"");
    } else if (status == -2 || status == -9) {
        if (m_pOwner) port::PostMessage(m_pOwner->OwnerHwnd(), kMsgPlayerDisconnect, port::WPARAM(this), status);
        return;
    } else {
        return;
    }
    if (status == 0 && m_pOwner)
        port::PostMessage(m_pOwner->OwnerHwnd(), kMsgDevPaneIconRefresh, port::WPARAM(m_vehicleId.value), 0);
}

// The status lock is released before UpdateDisplayCallback, which takes it itself. The owner is
// told by a posted message, so its controls are not touched from the calling thread.
void CPVPlay::SetStatusText(const std::wstring& text) {
    {
        CAutoLock g(&m_lockStatus);
        m_strStatus = text;
    }
    UpdateDisplayCallback();
    if (m_pOwner) port::PostMessage(m_pOwner->OwnerHwnd(), kMsgPlayerStatusText, port::WPARAM(this), 0);
}

std::wstring CPVPlay::GetStatusText() {
    CAutoLock g(&m_lockStatus);
    return m_strStatus;
}

// Until the first picture the text belongs to the owner's video area; from then on OnDisplay
// paints it onto the picture, and the area's own text is emptied so it does not appear twice.
void CPVPlay::ApplyStatusText() {
    if (!m_pOwner) return;
    const std::wstring text = GetStatusText();
    if (!m_bPicShown) m_pOwner->SetVideoText(text);
    else if (!m_pOwner->VideoText().empty()) m_pOwner->SetVideoText(L"");
}

// With name "Bus 7" and channel "CH1", the prefix "Live" gives " Live - Bus 7 - CH1", and no
// prefix gives "Bus 7 - CH1". An unknown vehicle, or an empty channel name without a prefix, sends
// an empty title, which replaces the old one.
void CPVPlay::SetTitle(fleetbase::VehicleId vehicleId, int channel, const wchar_t* prefix) {
    std::wstring title;
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (vehicle) {
        const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
        const std::wstring chn = COMMONVEHICLE_GetDevStr(vehicle, 3, channel);
        if (prefix) title = L" " + std::wstring(prefix) + L" - " + name + L" - " + chn;
        else if (!chn.empty()) title = name + L" - " + chn;
    }
    if (m_pOwner) m_pOwner->RouteStatusText(title);
}

// Adds nothing in the editions without this function or when the user lacks privilege 622.
// Otherwise one of two commands appears, depending on whether the owner's live sound or this
// player's sound is on.
void CPVPlay::AppendSoundItem(portui::CMenu& menu) {
    if (COMMONVERSION_IsVersions(edition::kNoStatistics) || !COMMONPRIVILEGE_IsPrivilege(622)) return;
    auto* lang = CLanguage::GetInstance();
    if ((m_pOwner && m_pOwner->LiveSoundOn()) || m_bSound)
        menu.AppendMenu(portui::MF_STRING, 32870, QString::fromStdWString(lang->GetString(16012)));
    else
        menu.AppendMenu(portui::MF_STRING, 32819, QString::fromStdWString(lang->GetString(16011)));
}

void CPVPlay::AppendSnapshotItem(portui::CMenu& menu) {
    menu.AppendMenu(portui::MF_STRING, 32820, QString::fromStdWString(CLanguage::GetInstance()->GetString(16045)));
    menu.AppendMenu(portui::MF_SEPARATOR);
}

// Scales a rectangle from window to picture coordinates. With a 1920x1080 picture in a 640x360
// area the factor is 3, so corners (10,20) and (100,80) become (30,60) and (300,240). Until a
// picture size is known it returns false and leaves `out` unchanged.
bool CPVPlay::ToPictureRect(const QRect& area, const QSize& areaSize, QRect& out) {
    CAutoLock g(&m_lockZoom);
    if (m_nPicWidth <= 0 || m_nPicHeight <= 0 || areaSize.width() <= 0 || areaSize.height() <= 0) return false;
    const double sx = double(m_nPicWidth) / areaSize.width();
    const double sy = double(m_nPicHeight) / areaSize.height();
    out = QRect(QPoint(int(area.left() * sx), int(area.top() * sy)),
                QPoint(int(area.right() * sx), int(area.bottom() * sy)));
    return true;
}

// Takes picture coordinates, as ToPictureRect gives them, because OnDisplay draws the frame on the
// picture itself.
void CPVPlay::SetZoomRect(const QRect& picture, bool shown, int style) {
    {
        CAutoLock g(&m_lockZoom);
        m_rcZoom = picture;
        m_bZoomShown = shown;
        m_nZoomStyle = style;
    }
    // outside the zoom lock: the callback's decision takes the status lock, then the
    // zoom lock (always in that order)
    UpdateDisplayCallback();
}

// Keeps the display callback registered only while there is a text or zoom frame to draw, which
// spares the decoder a call per picture otherwise.
void CPVPlay::UpdateDisplayCallback() {
    // Serialised by the status lock, so the last decision is the one registered.
    CAutoLock g(&m_lockStatus);
    const uint32_t h = m_hDisplay;
    if (!h) return;
    bool want = !m_strStatus.empty();
    {
        CAutoLock z(&m_lockZoom);
        want = want || m_bZoomShown;
    }
    // exchange stores the new decision and returns the old one; if they are equal, the decoder
    // already has the right callback.
    if (m_bDisplayOn.exchange(want) == want) return;
    VIDDEC_SetDisplayCallBack(h, want ? this : nullptr, want ? &CPVPlay::DisplayCB : nullptr);
}

void CPVPlay::DecExCB(const STREAMPLAY_Picture* picture, void* user) {
    if (picture) static_cast<CPVPlay*>(user)->OnPicture(picture->width, picture->height);
}

// Records the size that ToPictureRect scales by. The first-picture test and the flag change share
// one lock, so the message below is posted once per start.
void CPVPlay::OnPicture(int width, int height) {
    bool first;
    {
        CAutoLock g(&m_lockZoom);
        m_nPicWidth = width;
        m_nPicHeight = height;
        first = !m_bPicShown;
        m_bPicShown = 1;
    }
    ++m_picturesShown;
    // The first picture hides the video area's text: the owner applies it.
    if (first && m_pOwner) port::PostMessage(m_pOwner->OwnerHwnd(), kMsgPlayerStatusText, port::WPARAM(this), 0);
}

void CPVPlay::DisplayCB(void* dc, int32_t w, int32_t h, uint32_t, uint32_t, int32_t, int32_t, void* user) {
    static_cast<CPVPlay*>(user)->OnDisplay(dc, w, h);
}

void CPVPlay::OnDisplay(void* dc, int width, int height) {
    // Guards the QImage below, which trusts the given size when it reaches into the buffer.
    if (!dc || width <= 0 || height <= 0) return;
    // The picture is 32-bit blue, green, red, unused: drawn over as a QImage.
    QImage picture(static_cast<uchar*>(dc), width, height, width * 4, QImage::Format_RGB32);
    // Text and zoom state are copied under their locks, one after the other, and painted after
    // both are released, so setters do not wait for the drawing.
    std::wstring status;
    {
        CAutoLock g(&m_lockStatus);
        status = m_strStatus;
    }
    bool zoom;
    QRect rc;
    int style;
    {
        CAutoLock g(&m_lockZoom);
        zoom = m_bZoomShown;
        rc = m_rcZoom;
        style = m_nZoomStyle;
    }
    // A picture can still arrive here just after the text was cleared and the frame hidden; it is
    // left as it is.
    if (!zoom && status.empty()) return;
    // The QImage wraps the decoder's buffer without copying it, so this painting changes the
    // picture about to be shown.
    QPainter p(&picture);
    if (zoom) {
        QPen pen(QColor(255, 255, 0));
        pen.setWidth(1);
        pen.setStyle(style == 1 ? Qt::DotLine : Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rc);
    }
    // Drawn after the zoom frame, so the text lies on top where they meet.
    if (!status.empty()) {
        p.setPen(QColor(0, 255, 0));
        p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, QString::fromStdWString(status));
    }
}
