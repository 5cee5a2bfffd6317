#pragma once
// The video colour page of the tool pane: five sliders (brightness, contrast, hue,
// saturation, exposure) for the channel of the selected video window. At most one
// colour command is in flight: after a send the pane waits for 0x402 (the grid's
// "command ended"), then sends only the latest values when they changed.
#include <array>
#include <memory>

#include "client/controls/skin_png_dlg.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/transparent_controls.h"
#include "video_links.h"

class CDlgPaneColor : public fdclient::CSkinPngDlg {
public:
    static constexpr portui::UINT kTemplateId = 202;
    static constexpr portui::UINT kMsgApply = 0x401;
    static constexpr portui::UINT kMsgDone = 0x402;

    // Exposure, brightness, contrast, hue, saturation: the order sent.
    using Record = std::array<int, 5>;

    explicit CDlgPaneColor(portui::CWnd* parent = nullptr);
    ~CDlgPaneColor() override;

    // The selected page of the video area, linked by the wiring once the area exists
    // and unlinked (null) before it goes; while unlinked nothing is sent.
    void Link(fdvideo::IColorTarget* target) { m_target = target; }
    bool IsLinked() const { return m_target != nullptr; }

    const Record& Current() const { return m_cur; }
    const Record& LastSent() const { return m_sent; }
    bool Pending() const { return m_bPending; }
    // A slider moved to `pos` (as WM_HSCROLL does it).
    void OnSliderPos(portui::UINT id, int pos);
    void Defaults();

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnHScroll(portui::UINT code, portui::UINT pos, portui::CWnd* bar) override;
    void DrawItems(QPainter& dc) override;

private:
    void Apply();
    void WriteEdits();

    std::array<fdui::CmySliderControl, 5> m_sliders;  // 1025, 1094, 1095, 1096, 1097
    fdui::CCxTextButton m_default;
    Record m_cur{128, 128, 0, 0, 128};
    Record m_sent{-200, -200, -200, -200, -200};
    fdvideo::IColorTarget* m_target = nullptr;
    bool m_bPending = false;
    std::array<std::unique_ptr<fdui::CImgBase>, 5> m_images;
};
