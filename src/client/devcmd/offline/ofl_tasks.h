#pragma once
// The small task objects of the offline senders: an upload of a local file to the
// central server and the assignment of an uploaded file to devices as an offline
// task. Each brings the platform client's callbacks back onto the user-interface
// thread through a hidden window of its own, turns the outcome into a result text and
// tells its owner (the listener it was made with). Also the hidden timer with which the senders blink their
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

class xCallBackNotifierBase;
class xOffLineFileAssigner;
class xPUtilTimer;

// What the owner of a task hears of it, on the window thread. Given when the task is
// made; each handler does nothing unless the owner overrides it.
class IOflTaskListener {
public:
    virtual ~IOflTaskListener() = default;
    virtual void OnTaskProgress(xCallBackNotifierBase* task, int percent) { (void)task, (void)percent; }
    virtual void OnTaskDone(xCallBackNotifierBase* task) { (void)task; }
    virtual void OnTaskResult(xCallBackNotifierBase* task, const QString& text) { (void)task, (void)text; }
    // Asked by Finish(true); its answer is Finish's.
    virtual int OnTaskFinish(xCallBackNotifierBase* task) { return (void)task, 0; }
    // The assignment ended (success() tells how).
    virtual void OnAssignEnd(xOffLineFileAssigner* task) { (void)task; }
};

// The owner of a blinking timer.
class IOflTimerListener {
public:
    virtual ~IOflTimerListener() = default;
    virtual void OnTimerTick(xPUtilTimer* timer) = 0;
};

class xCallBackNotifierBase {
public:
    explicit xCallBackNotifierBase(IOflTaskListener& listener);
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
    // A hidden window of its own for the next run: what an earlier run (stopped or
    // ended) still posts goes to a window that is gone and never reaches this one.
    void RenewWindow();

    IOflTaskListener& listener_;
    QString result_;

private:
    std::unique_ptr<portui::CWnd> window_;
};

class xOffLineFileUploader final : public xCallBackNotifierBase {
public:
    static constexpr int kCodeFileNotOpened = 30;  // the platform's error code of an unreadable file
    explicit xOffLineFileUploader(IOflTaskListener& listener) : xCallBackNotifierBase(listener) {}
    ~xOffLineFileUploader();
    // Starts the upload of `localPath` with the information record; false (with the
    // result text) when the platform client gave no upload object or could not start it.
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
    explicit xOffLineFileAssigner(IOflTaskListener& listener) : xCallBackNotifierBase(listener) {}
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

    explicit xPUtilTimer(IOflTimerListener& listener);
    ~xPUtilTimer();
    xPUtilTimer(const xPUtilTimer&) = delete;
    xPUtilTimer& operator=(const xPUtilTimer&) = delete;
    void Start(bool run);
    bool running() const { return running_; }
    portui::CWnd* window() const { return window_.get(); }

private:
    IOflTimerListener& listener_;
    bool running_ = false;
    std::unique_ptr<portui::CWnd> window_;
};

}  // namespace fdofl
