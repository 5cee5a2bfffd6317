#pragma once
// The small task objects of the offline senders: an upload of a local file to the
// central server and the assignment of an uploaded file to devices as an offline
// task. Each brings the platform client's callbacks back onto the user-interface
// thread through a hidden window of its own, turns the outcome into a result text and
// calls its owner's handlers. Also the hidden timer with which the senders blink their
// step labels.
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofl_records.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"

namespace fdofl {

inline constexpr portui::UINT WM_OFL_TASK = portui::WM_USER + 1000;

// A hidden window whose messages go to `proc`; null when it cannot be made.
std::unique_ptr<portui::CWnd> CreateUtilWindow(std::function<portui::LRESULT(portui::UINT, portui::WPARAM, portui::LPARAM)> proc);

class xCallBackNotifierBase {
public:
    // Handlers: each counts as set when it holds a function.
    std::function<void(xCallBackNotifierBase*)> onDone;
    std::function<void(xCallBackNotifierBase*, QString)> onResult;
    std::function<void(xCallBackNotifierBase*, int)> onProgress;
    std::function<int(xCallBackNotifierBase*)> onFinish;

    xCallBackNotifierBase();
    xCallBackNotifierBase(const xCallBackNotifierBase&) = delete;
    xCallBackNotifierBase& operator=(const xCallBackNotifierBase&) = delete;

    // Closes the open server operation; with `notify` calls the finish handler and
    // returns its result, else 0.
    int Finish(bool notify);
    void SetResultText(const QString& text) { result_ = text; }
    QString GetResultText() const { return result_; }
    void NotifyResult(xCallBackNotifierBase* sender, const QString& text);
    // The hidden window the platform callbacks post to (0 when none).
    portui::HWND window() const { return window_ ? window_->GetSafeHwnd() : 0; }

    virtual void OnMessage(int message, intptr_t value) { (void)message, (void)value; }
    virtual void Close() {}

protected:
    ~xCallBackNotifierBase();
    // The callbacks' user pointer: the hidden window's handle, so a callback that
    // arrives after the task is gone posts to nothing.
    void* user() const { return reinterpret_cast<void*>(uintptr_t(window())); }

    QString result_;

private:
    std::unique_ptr<portui::CWnd> window_;
};

class xOffLineFileUploader final : public xCallBackNotifierBase {
public:
    xOffLineFileUploader() = default;
    ~xOffLineFileUploader();
    // Starts the upload of `localPath` with the information record; false when the
    // platform client gave no upload object.
    bool Start(const std::string& localPath, const _tagOflUploadInfo& info);
    void OnMessage(int message, intptr_t value) override;
    void Close() override;

    PLATLINK_HANDLE handle() const { return handle_; }
    int32_t destFileId() const { return destFileId_; }
    // The path handed to the platform client by the last start.
    const std::string& sentPath() const { return sentPath_; }

private:
    PLATLINK_HANDLE handle_ = 0;
    uint32_t tick_ = 0;
    int32_t destFileId_ = 0;
    std::string sentPath_;
};

class xOffLineFileAssigner final : public xCallBackNotifierBase {
public:
    std::function<void(xOffLineFileAssigner*)> onEnd;

    xOffLineFileAssigner() = default;
    ~xOffLineFileAssigner();
    // `idnos`: 32-byte device identities. True when the platform client handed out
    // a command object.
    bool Start(const std::vector<std::string>& idnos, int32_t fileId, int32_t kind);
    void OnMessage(int message, intptr_t value) override;
    void Close() override;

    PLATLINK_HANDLE handle() const { return handle_; }
    int success() const { return success_; }

private:
    PLATLINK_HANDLE handle_ = 0;
    int success_ = 0;
};

class xPUtilTimer {
public:
    static constexpr portui::UINT_PTR kTimerId = 1001;
    uint32_t period = 1000;
    std::function<void(xPUtilTimer*)> onTick;

    xPUtilTimer();
    ~xPUtilTimer();
    xPUtilTimer(const xPUtilTimer&) = delete;
    xPUtilTimer& operator=(const xPUtilTimer&) = delete;
    void Start(bool run);
    bool running() const { return running_; }
    portui::CWnd* window() const { return window_.get(); }

private:
    bool running_ = false;
    std::unique_ptr<portui::CWnd> window_;
};

}  // namespace fdofl
