#pragma once
// The main window's toasts: small always-on-top popups in the lower right corner of
// the work area with a red bold title, a body and a close button, shown for five
// seconds. At most five are on screen; a sixth closes the oldest.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <deque>
#include <memory>
#include <string>

#include "port/ui/portui.h"

class CPopupToast : public portui::CWnd {
public:
    static constexpr int kShowMs = 5000;
    CPopupToast(const QString& body, const QString& title);

    // Lays the texts out; the window size it needs.
    QSize Layout();
    bool Expired() const { return expired_; }
    const QString& body() const { return body_; }
    const QString& title() const { return title_; }

    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;

private:
    void Expire();

    QString body_, title_;
    QRect bodyRect_, titleRect_, closeRect_;
    bool expired_ = false;
};

class CToastManager {
public:
    static constexpr size_t kMaxOnScreen = 5;
    static CToastManager& Instance();

    void Show(const std::wstring& body, const std::wstring& title);
    // Toasts on screen, oldest first.
    size_t Count();
    const CPopupToast* At(size_t i) const { return i < toasts_.size() ? toasts_[i].get() : nullptr; }
    void CloseAll();
    // Deletes the toasts whose time ran out (called after each one ends).
    void Reap();

private:
    void Place();
    std::deque<std::unique_ptr<CPopupToast>> toasts_;
};

// The body widened with tabs when the title is longer: one tab per started group
// of four characters of the difference.
std::wstring PadBodyForTitle(const std::wstring& body, const std::wstring& title);

// A toast of the program's own toast window.
void ShowPopupTip(const std::wstring& body, const std::wstring& title);
