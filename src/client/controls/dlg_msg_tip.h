#pragma once
// The program's message box: a skinned popup with a picture, the text and one to
// three buttons by style; its size follows the text.
#include <QtGui/QImage>

#include "foundation/controls/dlg_popup_base.h"

namespace fdclient {

inline constexpr portui::UINT IDD_MSG_TIP = 283;

// Width in characters and number of lines of a tip for `text`.
struct MsgTipSize {
    int width = 30;
    int lines = 3;
};
MsgTipSize MeasureMsgTip(const QString& text);

class CDlgMsgTip : public fdui::CDlgPopupBase {
public:
    explicit CDlgMsgTip(int style, portui::CWnd* parent = nullptr);
    void SetMsg(const QString& text, const QString& caption);
    const MsgTipSize& size() const { return size_; }

    portui::BOOL OnInitDialog() override;
    void OnPaintEx(QPainter& dc) override;
    void OnOK() override;
    void OnCancel() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    void PlaceButtons();
    int style_;
    QImage picture_;
    QString caption_, text_;
    MsgTipSize size_;
};

}  // namespace fdclient
