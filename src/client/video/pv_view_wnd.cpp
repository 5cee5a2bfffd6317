/*
 * Lays out the video area inside a window, paints the border around it and takes drops of
 * channels, windows and channel groups. The drag payloads are fixed-size byte blocks; the encoders
 * and decoders here share one layout and have to change together. OnCreate sets up the video area
 * and registers the formats and the drop target. During a drag, Accepts decides on the effect
 * shown; OnDrop asks it again, decodes the payload and hands the result to the owner or its grid.
 * Relayout keeps m_rcVideo, which painting relies on, in step with size and display ratio.
 */
#include "pv_view_wnd.h"

#include <QtGui/QPainter>

#include <cstring>

#include "dlg_pane_view.h"
#include "fleetbase/ui/common_ui.h"
#include "pv_frame_wnd.h"
#include "port/codepage.h"
#include "viddecoder/viddecoder.h"

namespace {
constexpr int kChannelDropBytes = 8;
constexpr int kWindowDropBytes = 20;
constexpr int kGroupDropBytes = 32;

// memcpy reads the value at any offset without an alignment requirement. Bytes are in the
// machine's own order, as PutI32 writes them. The caller checks the size beforehand.
int32_t GetI32(const QByteArray& b, int at) {
    int32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
void PutI32(QByteArray& b, int at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
}  // namespace

const PVDragFormats& PVDragFormats::Get() {
    // The static is initialised once, on the first call, so registration and size limits are set
    // together and every later call returns the same ids.
    static const PVDragFormats formats = [] {
        PVDragFormats f;
        f.devChn = portui::RegisterClipboardFormat(QStringLiteral("V_DEV_CHN_DRAG"));
        f.video = portui::RegisterClipboardFormat(QStringLiteral("V_VIDEO_DRAG"));
        f.group = portui::RegisterClipboardFormat(QStringLiteral("V_CHN_GROUP_DRAG"));
        portui::SetDragFormatLimit(f.devChn, kChannelDropBytes);
        portui::SetDragFormatLimit(f.video, kWindowDropBytes);
        portui::SetDragFormatLimit(f.group, kGroupDropBytes);
        return f;
    }();
    return formats;
}

std::optional<PVChannelDrop> DecodeChannelDrop(const QByteArray& bytes) {
    // The size has to match exactly, which also keeps both reads inside the buffer. Channels 0 to
    // 63 pass; the vehicle id is not checked here.
    if (bytes.size() != kChannelDropBytes) return std::nullopt;
    PVChannelDrop d{fleetbase::VehicleId(GetI32(bytes, 0)), GetI32(bytes, 4)};
    if (d.channel < 0 || d.channel >= 64) return std::nullopt;
    return d;
}

std::optional<PVWindowDrop> DecodeWindowDrop(const QByteArray& bytes, int windowCount) {
    if (bytes.size() != kWindowDropBytes) return std::nullopt;
    // The index is at offset 8 and the kind at 16, as EncodeWindowDrop puts them; the other bytes
    // are ignored. With a windowCount of 0 every index is refused.
    PVWindowDrop d{GetI32(bytes, 8), GetI32(bytes, 16)};
    if (d.index < 0 || d.index >= windowCount) return std::nullopt;
    return d;
}

std::optional<std::string> DecodeGroupDrop(const QByteArray& bytes) {
    if (bytes.size() != kGroupDropBytes) return std::nullopt;
    const char* p = bytes.constData();
    // The name must end with a zero byte within the 32, so it has at most 31 characters. A zero in
    // first place gives an empty name, not nullopt.
    const void* end = std::memchr(p, 0, kGroupDropBytes);
    if (!end) return std::nullopt;
    return std::string(p, static_cast<const char*>(end));
}

QByteArray EncodeWindowDrop(int index, int kind) {
    // The block starts zeroed, so the bytes outside the two fields have a defined value.
    QByteArray b(kWindowDropBytes, '\0');
    PutI32(b, 8, index);
    PutI32(b, 16, kind);
    return b;
}

QByteArray EncodeChannelDrop(fleetbase::VehicleId vehicleId, int channel) {
    QByteArray b(kChannelDropBytes, '\0');
    PutI32(b, 0, vehicleId.value);
    PutI32(b, 4, channel);
    return b;
}

int CPVViewWnd::OnCreate() {
    m_video.SetOwner(m_pOwner);
    m_video.Create(this, GetClientRect(), 200, portui::WS_CHILD | portui::WS_VISIBLE);
    PVDragFormats::Get();
    RegisterDropTarget(this);
    return 0;
}

void CPVViewWnd::SetHighlight(bool on) {
    m_bHighlight = on;
    Invalidate(portui::FALSE);
    // The title reads the highlight from this view when it paints, so it has to be repainted as
    // well.
    if (m_pOwner) m_pOwner->Title().Invalidate(portui::FALSE);
}

// Leaves 4 pixels free at the left, right and bottom, then fits 4:3 for ratio 1 or 16:9 for ratio
// 2; other values fill the space. At 648 by 404 the space is 640 by 400. With ratio 1 the full
// width would need a height of 480, so the height becomes 400 and the width 533, starting at 4 +
// 107 / 2 = 57.
QRect CPVViewWnd::VideoRect(int width, int height, int ratio) {
    const QRect space(4, 0, std::max(0, width - 8), std::max(0, height - 4));
    if (ratio != 1 && ratio != 2) return space;
    const double r = ratio == 1 ? 1.3333333333333333 : 1.7777777777777777;
    int w = space.width();
    int h = int(w / r);
    if (h > space.height()) {
        h = space.height();
        w = int(r * h);
        while (w > space.width() && h > 0) {
            h -= 10;
            w = int(r * h);
        }
    }
    w = std::max(0, w);
    h = std::max(0, h);
    return QRect(space.left() + (space.width() - w) / 2, space.top() + (space.height() - h) / 2, w, h);
}

void CPVViewWnd::Relayout() {
    const QRect rc = GetClientRect();
    m_rcVideo = VideoRect(rc.width(), rc.height(), m_pOwner ? m_pOwner->DisplayRatio() : 0);
    m_video.MoveWindow(m_rcVideo);
    if (m_pOwner && m_pOwner->CurrentPlayer()) m_pOwner->CurrentPlayer()->AdjustSurfaceLater();
    Invalidate(portui::FALSE);
}

void CPVViewWnd::OnSize(portui::UINT, int, int) { Relayout(); }

void CPVViewWnd::OnPaint(QPainter& dc) {
    const QRect rc = GetClientRect();
    const bool alarm = m_pOwner && m_pOwner->AlarmMark();
    COMMONUI_DrawPVViewWnd(dc, this, m_bHighlight, alarm);
    // The strips around the video area.
    const QColor border = portui::ToQColor(COMMONUI_GetPPViewWndRGB(m_bHighlight, alarm));
    // Only the region outside m_rcVideo is filled, so the border colour does not paint over the
    // video's place.
    QRegion strips(rc);
    strips -= QRegion(m_rcVideo);
    for (const QRect& r : strips) dc.fillRect(r, border);
    // a window showing pictures draws them where the video would be
    if (m_pOwner) m_pOwner->DrawPicture(dc, m_rcVideo);
}

void CPVViewWnd::OnLButtonDown(portui::UINT, QPoint) {
    if (m_pOwner) m_pOwner->Select(m_video.Part());
}

void CPVViewWnd::OnLButtonDblClk(portui::UINT, QPoint) {
    if (m_pOwner && m_pOwner->Grid()) m_pOwner->Grid()->ToggleZoom();
}

void CPVViewWnd::OnRButtonDown(portui::UINT, QPoint p) {
    if (!m_pOwner) return;
    m_pOwner->Select(m_video.Part());
    m_pOwner->ShowContextMenu(m_video.Part(), ClientToScreen(p));
}

// Tests the formats in the same order as OnDrop, so both judge a drag by the same one. Channels
// and groups need a grid of kind 0; a window must come from a grid of the same kind and must not
// be dropped on itself.
bool CPVViewWnd::Accepts(const portui::DataObject* d) const {
    if (!d || !m_pOwner) return false;
    const auto& f = PVDragFormats::Get();
    const int kind = m_pOwner->GridKind();
    if (d->IsDataAvailable(f.devChn)) return kind == 0;
    if (d->IsDataAvailable(f.video)) {
        // The drag-over carries no bytes; the drop checks the source window.
        const QByteArray bytes = d->GetData(f.video);
        if (bytes.isEmpty()) return true;
        const int count = m_pOwner->Grid() ? m_pOwner->Grid()->WindowCount() : 0;
        auto w = DecodeWindowDrop(bytes, count);
        return w && w->index != m_pOwner->WindowIndex() && w->kind == kind;
    }
    if (d->IsDataAvailable(f.group)) return kind == 0;
    return false;
}

portui::DWORD CPVViewWnd::OnDragEnter(portui::CWnd*, const portui::DataObject* d, portui::DWORD, QPoint) {
    return Accepts(d) ? portui::DROPEFFECT_COPY : portui::DROPEFFECT_NONE;
}

portui::DWORD CPVViewWnd::OnDragOver(portui::CWnd*, const portui::DataObject* d, portui::DWORD, QPoint) {
    return Accepts(d) ? portui::DROPEFFECT_COPY : portui::DROPEFFECT_NONE;
}

portui::BOOL CPVViewWnd::OnDrop(portui::CWnd*, const portui::DataObject* d, portui::DWORD, QPoint) {
    if (!d || !m_pOwner || !Accepts(d)) return portui::FALSE;
    const auto& f = PVDragFormats::Get();
    if (d->IsDataAvailable(f.devChn)) {
        auto c = DecodeChannelDrop(d->GetData(f.devChn));
        if (!c) return portui::FALSE;
        m_pOwner->DropChannel(c->vehicleId, c->channel);
        return portui::TRUE;
    }
    if (d->IsDataAvailable(f.video)) {
        const int count = m_pOwner->Grid() ? m_pOwner->Grid()->WindowCount() : 0;
        auto w = DecodeWindowDrop(d->GetData(f.video), count);
        // Checked again here because Accepts lets a window drag with empty bytes through.
        if (!w || w->index == m_pOwner->WindowIndex() || w->kind != m_pOwner->GridKind()) return portui::FALSE;
        // Grid() is not null at this point: without a grid, count is 0 and DecodeWindowDrop has
        // already refused the index.
        m_pOwner->Grid()->SwapWindows(w->index, m_pOwner->WindowIndex());
        return portui::TRUE;
    }
    if (d->IsDataAvailable(f.group)) {
        auto g = DecodeGroupDrop(d->GetData(f.group));
        if (!g) return portui::FALSE;
        m_pOwner->DropGroup(port::AnsiToWide(*g));
        return portui::TRUE;
    }
    return portui::FALSE;
}
