#pragma once
// An edit box with a browse button that picks an existing file; the chosen path becomes
// the edit's text and the parent is told by a posted message.
#include <QtCore/QString>

#include <functional>
#include <optional>

#include "port/ui/portui.h"

inline constexpr portui::UINT WM_EDITBROWSE_FILECHOSEN = 0x8401;  // WM_APP + 1025, wParam 0, lParam 0

// An edit with a browse button at its right end; the button calls OnBrowse.
class CEditBrowseCtrl : public portui::CEdit {
public:
    virtual void OnBrowse() {}
    // Presses the browse button (as the operator's click).
    void PressBrowseButton() { OnBrowse(); }
    void PreSubclassWindow() override;
    int OnCreate() override;

private:
    void AddButton();
    bool hasButton_ = false;
};

class CMyEditBrowseCtrl : public CEditBrowseCtrl {
public:
    CMyEditBrowseCtrl();
    ~CMyEditBrowseCtrl() override;

    // The filter of the file dialog: description and pattern pairs separated by '|',
    // ended by "||". Returns the stored filter.
    const QString& SetFileFilter(const QString& filter);
    const QString& GetFileFilter() const { return filter_; }
    void OnBrowse() override;

    // The same filter in the file dialog's notation ("desc (pattern);;...").
    static QString ToDialogFilter(const QString& filter);
    // The file dialog: gets the dialog filter, answers the chosen existing file or
    // nothing (cancelled). Tests put their own in place; null restores the real one.
    using FileDialog = std::function<std::optional<QString>(const QString& dialogFilter)>;
    static void SetFileDialogForTesting(FileDialog dialog);

private:
    QString filter_;
};
