#pragma once
// The title bar of a video window: the window's number on the left, the channel's
// title (with countdown, recording time and receive speed) in the centre.
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFontMetrics>

#include <string>

#include "port/ui/portui.h"

class CPVFrameWnd;

class CPVTitleWnd : public portui::CWnd {
public:
    explicit CPVTitleWnd(CPVFrameWnd* owner) : m_pOwner(owner) {}

    void SetLeftText(const std::wstring& text);
    void SetCenterText(const std::wstring& text);
    const std::wstring& LeftText() const { return m_strLeft; }
    const std::wstring& CenterText() const { return m_strCenter; }
    void SetLive(bool live);
    bool IsLive() const { return m_bLive; }
    // The centre text as painted (with countdown and speed).
    std::wstring PaintedCenterText() const;

    // Where the two texts go in a title of `rc`: centred while the centre text clears
    // the left one, else side by side, shortened with an ellipsis to fit.
    struct TitleBoxes {
        QRect left, center;
        QString leftText, centerText;
        int centerFlags = 0;
    };
    static TitleBoxes LayoutTitle(const QFontMetrics& fm, const QRect& rc, const QString& left,
                                  const QString& center);
    // A local recording's elapsed time: "(%d s)", "(%02d:%02d)" or "(%02d:%02d:%02d)".
    static std::wstring RecordTimeText(int seconds);

    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    void OnRButtonDown(portui::UINT flags, QPoint p) override;
    void OnSize(portui::UINT type, int cx, int cy) override;

private:
    CPVFrameWnd* m_pOwner;
    std::wstring m_strLeft, m_strCenter;
    bool m_bLive = false;
};
