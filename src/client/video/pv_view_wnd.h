#pragma once
// Folder video/: live video: sessions, windows and grid, talkback, polling, PTZ and colour, local recording.
//
// The view of a video window: centres the video area at the display ratio, paints
// the border strips around it, and accepts channel, window and group drops.
#include <QtCore/QByteArray>

#include <array>
#include <optional>
#include <string>

#include "pv_video_wnd.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

class CPVFrameWnd;

// The program's private drag formats, their exact sizes and what they carry.
struct PVDragFormats {
    portui::UINT devChn = 0, video = 0, group = 0;
    static const PVDragFormats& Get();
};
// A channel dragged from the device tree or a channel group: the vehicle and the channel.
struct PVChannelDrop {
    fleetbase::VehicleId vehicleId;
    int channel = 0;
};
struct PVWindowDrop {
    int index = -1, kind = 0;
};
// Decoders of the drop data; nullopt for a wrong size or contents.
std::optional<PVChannelDrop> DecodeChannelDrop(const QByteArray& bytes);
std::optional<PVWindowDrop> DecodeWindowDrop(const QByteArray& bytes, int windowCount);
std::optional<std::string> DecodeGroupDrop(const QByteArray& bytes);
QByteArray EncodeWindowDrop(int index, int kind);
QByteArray EncodeChannelDrop(fleetbase::VehicleId vehicleId, int channel);

class CPVViewWnd : public portui::CWnd, public portui::CWnd::DropTarget {
public:
    explicit CPVViewWnd(CPVFrameWnd* owner) : m_pOwner(owner) {}

    CPVVideoWnd& Video() { return m_video; }
    void SetHighlight(bool on);
    bool IsHighlight() const { return m_bHighlight; }
    void Relayout();
    // The video area's rectangle for a client size and ratio (0 fill, 1 4:3, 2 16:9).
    static QRect VideoRect(int width, int height, int ratio);

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    void OnRButtonDown(portui::UINT flags, QPoint p) override;

    // Drop target.
    portui::DWORD OnDragEnter(portui::CWnd*, const portui::DataObject* d, portui::DWORD, QPoint) override;
    portui::DWORD OnDragOver(portui::CWnd*, const portui::DataObject* d, portui::DWORD, QPoint) override;
    portui::BOOL OnDrop(portui::CWnd*, const portui::DataObject* d, portui::DWORD effect, QPoint) override;
    portui::DWORD OnDropEx(portui::CWnd*, const portui::DataObject*, portui::DWORD, portui::DWORD, QPoint) override {
        return portui::DWORD(-1);
    }
    void OnDragLeave(portui::CWnd*) override {}
    // Whether a drag is accepted (the drag-over test).
    bool Accepts(const portui::DataObject* d) const;

private:
    CPVFrameWnd* m_pOwner;
    CPVVideoWnd m_video;
    bool m_bHighlight = false;
    QRect m_rcVideo;
};
