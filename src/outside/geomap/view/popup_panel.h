#pragma once
// The popup of a map object: restricted rich text in a small framed panel.
#include <QtWidgets/QWidget>

#include "outside/geomap/view/popup_text.h"

namespace geomapview {

class PopupPanel : public QWidget {
public:
    explicit PopupPanel(QWidget* parent);
    // `html` must already be restricted (popup_text.h). Placed near `at`.
    void ShowAt(const QString& html, QPointF at);
    QString html() const { return html_; }
    QString plainText() const { return doc_.toPlainText(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    SafeDocument doc_;
    QString html_;
};

}  // namespace geomapview
