#pragma once
// Window handles and message posting for code that has no user interface of its
// own (network and media libraries, worker threads). A window handle is a 32-bit
// value from the window handle table of the user-interface library; 0 is no window.
// The delivery itself lives in libportui: without it (no window exists) every post
// fails. Free of Qt.
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

namespace port {

using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_USER = 0x0400;

// A heap record travelling with a posted message. It frees the record when it is
// destroyed unless the receiver has adopted it (AdoptRecord), so a record whose post
// failed, whose window died before delivery or whose receiver ignored it is freed,
// never leaked.
class OwnedRecord {
public:
    OwnedRecord() = default;
    template <typename T>
    explicit OwnedRecord(std::unique_ptr<T> record)
        : ptr_(record.release()), deleter_([](void* p) { delete static_cast<T*>(p); }), type_(&typeid(T)) {}
    OwnedRecord(OwnedRecord&& o) noexcept { *this = std::move(o); }
    OwnedRecord& operator=(OwnedRecord&& o) noexcept {
        if (this != &o) {
            Reset();
            ptr_ = std::exchange(o.ptr_, nullptr);
            deleter_ = std::exchange(o.deleter_, nullptr);
            type_ = std::exchange(o.type_, nullptr);
        }
        return *this;
    }
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    ~OwnedRecord() { Reset(); }

    void* get() const { return ptr_; }
    const std::type_info* type() const { return type_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Gives up ownership: the caller frees the record from now on.
    void* release() {
        deleter_ = nullptr;
        type_ = nullptr;
        return std::exchange(ptr_, nullptr);
    }
    void Reset() {
        if (ptr_ && deleter_) deleter_(ptr_);
        ptr_ = nullptr;
        deleter_ = nullptr;
        type_ = nullptr;
    }

private:
    void* ptr_ = nullptr;
    void (*deleter_)(void*) = nullptr;
    const std::type_info* type_ = nullptr;
};

// The delivery the user-interface library provides. Every copy of this code in the
// process (each library links its own) finds the same one.
struct MessageSink {
    bool (*post)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, OwnedRecord* record);
    LRESULT (*send)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool (*is_window)(HWND window);
    // The record of the message being delivered on the calling thread when it is
    // `lParam` of type `type`: ownership passes to the caller; otherwise null.
    void* (*adopt)(LPARAM lParam, const std::type_info& type);
};

// Installs the delivery for this copy explicitly (tests of libraries without a user
// interface); null returns to the process-wide one of libportui.
void InstallMessageSink(const MessageSink* sink);
const MessageSink* CurrentMessageSink();

// Posts a message to a window; callable from any thread. False for 0, a stale handle
// or when no user interface runs.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts a message whose lParam is the heap record; the receiver takes it with
// AdoptRecord<T>(lParam). False when the post fails; the record is freed then.
bool PostRecordMessage(HWND window, UINT message, WPARAM wParam, OwnedRecord record);

template <typename T>
bool PostRecord(HWND window, UINT message, WPARAM wParam, std::unique_ptr<T> record) {
    return PostRecordMessage(window, message, wParam, OwnedRecord(std::move(record)));
}

// In a message handler: takes ownership of the record posted as lParam of the message
// being handled. Null when lParam is not that message's record or not of type T.
template <typename T>
std::unique_ptr<T> AdoptRecord(LPARAM lParam) {
    const MessageSink* sink = CurrentMessageSink();
    if (!sink || !sink->adopt) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(sink->adopt(lParam, typeid(T))));
}

// Sends a message and returns its result; only on the user-interface thread.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True while the handle names a live window.
bool IsWindow(HWND window);

}  // namespace port
