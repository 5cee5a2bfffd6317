/*
 * Runs the offline upload, the assignment and the blink timer by carrying callbacks back through
 * hidden windows. A platform callback posts WM_OFL_TASK to its task's window, whose function
 * passes it to OnMessage; that sets the result text and tells the listener. Starting a task closes
 * the old handle, renews the window and then opens the new operation, because the callbacks carry
 * the window handle as their user pointer. A message that finds its task without an open handle is
 * dropped.
 */
#include "ofl_tasks.h"

#include <cstring>

#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/helpers.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/tick.h"
#include "port/winmsg.h"

namespace fdofl {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

class CUtilWnd final : public CWnd {
public:
    explicit CUtilWnd(std::function<LRESULT(UINT, WPARAM, LPARAM)> proc) : proc_(std::move(proc)) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A task message ends here with the function's answer, while WM_TIMER also goes on to CWnd
        // after the function has seen it.
        if (proc_ && (message == WM_OFL_TASK || message == WM_TIMER)) {
            const LRESULT r = proc_(message, wParam, lParam);
            if (message == WM_OFL_TASK) return r;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::function<LRESULT(UINT, WPARAM, LPARAM)> proc_;
};

// The platform callbacks only post to the task's hidden window (the user pointer).
void PostToTask(void* user, int message, intptr_t value) {
    port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), WM_OFL_TASK, WPARAM(message), LPARAM(value));
}

void UploadMsgCB(int message, int value, void* user) { PostToTask(user, message, value); }

void AssignMsgCB(int type, void* record, void* user) {
    if (type == 1) return;  // the reply body: the assignment ignores it
    // The record argument travels as a plain number. The assigner reads it as an error code for
    // type 2 and ignores it for type 3, so nothing depends on what it points to once the callback
    // has returned.
    PostToTask(user, type, reinterpret_cast<intptr_t>(record));
}

}  // namespace

std::unique_ptr<CWnd> CreateUtilWindow(std::function<LRESULT(UINT, WPARAM, LPARAM)> proc) {
    auto w = std::make_unique<CUtilWnd>(std::move(proc));
    if (!w->Create(nullptr, QRect(0, 0, 0, 0), 0, WS_POPUP)) return nullptr;
    return w;
}

// ---- notifier ----

xCallBackNotifierBase::xCallBackNotifierBase(IOflTaskListener& listener) : listener_(listener) { RenewWindow(); }

// The window's function holds `this`, so the window must not outlive the task. Calling this from
// inside the same task's OnMessage would destroy the window whose function is still running.
void xCallBackNotifierBase::RenewWindow() {
    if (window_) window_->DestroyWindow();
    window_ = CreateUtilWindow([this](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_OFL_TASK) return 0;
        OnMessage(int(w), intptr_t(l));
        return 1;
    });
}

// Close() is virtual and the derived part is already gone here, so the uploader and the assigner
// close their handles in their own destructors.
xCallBackNotifierBase::~xCallBackNotifierBase() {
    if (window_) window_->DestroyWindow();
}

// The operation is closed before the listener is asked, so the listener finds the task without a
// handle.
int xCallBackNotifierBase::Finish(bool notify) {
    Close();
    return notify ? listener_.OnTaskFinish(this) : 0;
}

void xCallBackNotifierBase::NotifyResult(xCallBackNotifierBase* sender, const QString& text) {
    listener_.OnTaskResult(sender, text);
}

// ---- uploader ----

xOffLineFileUploader::~xOffLineFileUploader() { Close(); }

bool xOffLineFileUploader::Start(const std::string& localPath, const _tagOflUploadInfo& info) {
    Finish(false);
    RenewWindow();
    std::string path = localPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    result_.clear();
    destFileId_ = 0;
    tick_ = port::GetTickCount();
    PLATLINK_HANDLE h = 0;
    PLATLINK_ULOpenFile2SvrMD5Ex(&h);
    if (!h) {
        result_ = Tx(40103) + QString::fromStdWString(GETErrorString(kCodeFileNotOpened));
        return false;
    }
    // Kept before the upload starts, so that the Close() of a failed start has a handle to
    // release.
    handle_ = h;
    sentPath_ = path;
    uint8_t rec[_tagOflUploadInfo::kSize];
    info.Encode(rec);
    const std::wstring wide = port::Utf8ToWide(path);
    PLATLINK_ULSetFileInfoMD5ExW(h, wide.c_str(), rec);
    PLATLINK_ULSetUploadMsgCB(h, user(), &UploadMsgCB);
    if (PLATLINK_ULStartUpload(h) != 0) {
        // the file could not be read: no upload runs
        Close();
        result_ = Tx(40103) + QString::fromStdWString(GETErrorString(kCodeFileNotOpened));
        return false;
    }
    return true;
}

void xOffLineFileUploader::OnMessage(int message, intptr_t value) {
    if (!handle_) return;
    switch (message) {
        case 1:
            // Closing comes before the notice, so the listener sees handle() as 0 when it hears of
            // the failure.
            Finish(false);
            result_ = Tx(40103) + QString::fromStdWString(GETErrorString(int(value)));
            NotifyResult(this, result_);
            break;
        case 2: {
            // The file id is read while the handle is open and stored before the listener is
            // called. The handle stays open until the next Finish, Start or destruction.
            unsigned int id = 0;
            PLATLINK_ULGetDestFileID(handle_, &id);
            destFileId_ = int32_t(id);
            result_ = Tx(40102);
            listener_.OnTaskProgress(this, 100);
            listener_.OnTaskDone(this);
            break;
        }
        case 3:
            // Progress is thinned out: the wait counts from Start, so reports 1 s and 2 s in are
            // dropped, and one at 4 s is passed on and begins a new 3 s wait.
            if (IsTickElapsed(tick_, 3000)) {
                listener_.OnTaskProgress(this, int(value));
                tick_ = port::GetTickCount();
            }
            break;
        default:
            break;
    }
}

void xOffLineFileUploader::Close() {
    if (!handle_) return;
    PLATLINK_ULCloseUpload(handle_);
    handle_ = 0;
}

// ---- assigner ----

xOffLineFileAssigner::~xOffLineFileAssigner() { Close(); }

bool xOffLineFileAssigner::Start(const std::vector<std::string>& idnos, int32_t fileId, int32_t kind) {
    Finish(false);
    RenewWindow();
    success_ = 0;
    // One zero-filled slot of 32 bytes per device: three identities take 96 bytes and begin at
    // offsets 0, 32 and 64.
    std::vector<char> array(32 * idnos.size(), 0);
    for (size_t i = 0; i < idnos.size(); ++i) port::CopyToField(array.data() + 32 * i, 32, idnos[i]);
    PLATLINK_HANDLE h = 0;
    PLATLINK_MCSetMulDevOflTask(array.empty() ? nullptr : array.data(), int(idnos.size()), unsigned(fileId),
                                unsigned(kind), user(), &AssignMsgCB, &h);
    // A callback may come before this assignment, but it only posts, so OnMessage sees the message
    // after Start has returned to the message loop.
    handle_ = h;
    return h != 0;
}

void xOffLineFileAssigner::OnMessage(int message, intptr_t value) {
    // only the running assignment's messages (one that was stopped has no handle)
    if (!handle_) return;
    switch (message) {
        case 2:
            Finish(false);
            result_ = Tx(69515) + QString::fromStdWString(GETErrorString(int(value)));
            NotifyResult(this, result_);
            success_ = 0;
            listener_.OnAssignEnd(this);
            break;
        case 3:
            result_ = Tx(69514);
            listener_.OnTaskDone(this);
            // Set between the two notices: a listener that reads success() in OnTaskDone still
            // gets 0, in OnAssignEnd it gets 1.
            success_ = 1;
            listener_.OnAssignEnd(this);
            break;
        default:
            break;
    }
}

void xOffLineFileAssigner::Close() {
    if (!handle_) return;
    PLATLINK_CMDReleaseHandle(handle_);
    handle_ = 0;
}

// ---- timer ----

xPUtilTimer::xPUtilTimer(IOflTimerListener& listener) : listener_(listener) {
    window_ = CreateUtilWindow([this](UINT message, WPARAM w, LPARAM) -> LRESULT {
        if (message == WM_TIMER && w == kTimerId) listener_.OnTimerTick(this);
        return 0;
    });
}

xPUtilTimer::~xPUtilTimer() {
    if (window_) window_->DestroyWindow();
}

void xPUtilTimer::Start(bool run) {
    // A call that asks for the present state does nothing, so a changed `period` takes effect only
    // after Start(false) and then Start(true).
    if (!window_ || run == running_) return;
    if (run) window_->SetTimer(kTimerId, period);
    else window_->KillTimer(kTimerId);
    running_ = run;
}

}  // namespace fdofl
