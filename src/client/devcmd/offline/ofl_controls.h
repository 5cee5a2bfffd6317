#pragma once
// Shared pieces of the offline windows: their dialog templates, the progress bar of
// the senders, the language texts, and the history page link.
#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

#include "port/ui/portui.h"

namespace fdofl {

// Registers the offline windows' templates once.
void RegisterOfflineTemplates();

QString Tx(int id);

// A horizontal progress bar over a template control (range and position as the
// senders set them).
class COflProgress : public portui::CWnd {
public:
    void SetRange(int low, int high);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int GetUpper() const { return high_; }
    void OnPaint(QPainter& dc) override;

private:
    int low_ = 0, high_ = 100, pos_ = 0;
};

// Opens the platform's web page of offline work. Only http and https links with a
// host are opened, through the desktop's opener started with an argument vector;
// the address (it carries the session) is never logged. False when refused or
// nothing could be started.
bool OpenHistoryLink(const std::string& url);
// Tests see the program and arguments instead of a process being started.
void SetLinkRunnerForTesting(std::function<bool(const std::string&, const std::vector<std::string>&)> runner);

}  // namespace fdofl
