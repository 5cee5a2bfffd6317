#pragma once
// Downloads one URL (http or https) into a file on a worker thread and reports its
// progress to a callback on that thread: state 2 when the transfer starts (value:
// the content length), state 0 after every piece written (value: bytes so far),
// state 1 at the end (value 2: complete, 0: failed). Stop, from any thread, aborts
// the transfer at once, also while the connection is still being made.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/thread_base.h"

class CHttpDown : public CThreadBase {
public:
    using ProgressCallback = void (*)(int state, int value, intptr_t user);
    static constexpr long kConnectTimeoutMs = 30000;
    static constexpr size_t kPieceSize = 8192;

    CHttpDown() = default;
    ~CHttpDown() override;

    void SetProgressCallback(intptr_t user, ProgressCallback callback);
    // The result of CThreadBase::Start (1: a new thread runs). Only http:// and
    // https:// addresses are fetched; others end at once with state 1, value 0.
    int Start(const std::string& url, const std::string& targetPath);
    // Aborts a running download and waits for its thread (which ends promptly); 1.
    int Stop();

protected:
    int Run() override;

private:
    void Report(int state, int value);
    static size_t WriteCB(char* data, size_t size, size_t count, void* user);
    static int ProgressCB(void* user, int64_t total, int64_t now, int64_t, int64_t);

    ProgressCallback callback_ = nullptr;
    intptr_t user_ = 0;
    std::string url_, target_;
    int fd_ = -1;
    int64_t length_ = 0;
    int64_t written_ = 0;
    bool started_ = false;
    bool refused_ = false;  // status or length made the transfer stop
    std::atomic<bool> stop_{false};
    std::mutex multiLock_;
    void* multi_ = nullptr;  // CURLM* of the running transfer
    void* easy_ = nullptr;
};
