/*
 * Fetches a URL into a file with curl's multi interface on the object's own thread. Run opens the
 * file, drives the transfer and reports the end, while WriteCB judges the reply at its first piece
 * and stores the bytes. The counters and flags of a transfer belong to that thread; stop_ is
 * atomic and multi_ is guarded by multiLock_, because Stop reaches both from outside. Set the
 * callback before Start, as it is read without a lock.
 */
#include "http_down.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/log_file.h"
#include "port/event.h"

namespace {

void Log(const char* what) { fdlog::WriteModuleLog(2, "[logo]%s", what); }

bool IsHttpUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("http://") && !starts("https://")) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// Run holds this as a function static, so curl's global setup happens once, at the first download,
// even with several objects.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

// The thread uses the members, so it has to end before they are destroyed.
CHttpDown::~CHttpDown() { Stop(); }

void CHttpDown::SetProgressCallback(intptr_t user, ProgressCallback callback) {
    user_ = user;
    callback_ = callback;
}

int CHttpDown::Start(const std::string& url, const std::string& targetPath) {
    // An earlier thread is waited for first, because Run reads url_ and target_ without a lock.
    if (HasThread()) CThreadBase::Stop(port::kInfinite);
    url_ = url;
    target_ = targetPath;
    stop_ = false;
    return CThreadBase::Start(nullptr, nullptr);
}

int CHttpDown::Stop() {
    // Set before the wake-up, so that the loop in Run finds it when its poll returns. The lock
    // keeps Run from cleaning up the multi handle between the null check and the wake-up.
    stop_ = true;
    {
        std::lock_guard g(multiLock_);
        if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    CThreadBase::Stop(port::kInfinite);
    return 1;
}

void CHttpDown::Report(int state, int value) {
    if (callback_) callback_(state, value, user_);
}

size_t CHttpDown::WriteCB(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CHttpDown*>(user);
    const size_t n = size * count;
    // Any return other than the piece's size makes curl abort the transfer.
    if (self->stop_) return 0;
    if (!self->started_) {
        long code = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (code != 200) {
            Log("200");
            self->refused_ = true;
            return 0;
        }
        // curl gives -1 for an unknown length, so a reply without a stated length is refused as
        // well as an empty one.
        if (length <= 0) {
            Log("m_nFileLen =< 0");
            self->refused_ = true;
            return 0;
        }
        self->length_ = length;
        self->started_ = true;
        self->Report(2, int(std::min<int64_t>(length, INT32_MAX)));
    }
    // never more than the announced length
    const size_t take = size_t(std::min<int64_t>(int64_t(n), self->length_ - self->written_));
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again.
    while (done < take) {
        const ssize_t w = ::write(self->fd_, data + done, take - done);
        if (w <= 0) return 0;
        done += size_t(w);
    }
    self->written_ += int64_t(take);
    self->Report(0, int(std::min<int64_t>(self->written_, INT32_MAX)));
    // With 100 bytes announced and 90 written, a piece of 20 stores 10 and returns 0, which ends
    // the transfer.
    return take == n ? n : 0;
}

int CHttpDown::ProgressCB(void* user, int64_t, int64_t, int64_t, int64_t) {
    return static_cast<CHttpDown*>(user)->stop_ ? 1 : 0;
}

// The target is created or emptied before the address is checked, and it stays on disk when the
// download fails. Each way out reports state 1 once.
int CHttpDown::Run() {
    static CurlGlobal global;
    started_ = refused_ = false;
    length_ = written_ = 0;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Log("open savefile fail");
        Report(1, 0);
        return 0;
    }
    bool complete = false;
    CURL* easy = IsHttpUrl(url_) ? curl_easy_init() : nullptr;
    CURLM* multi = easy ? curl_multi_init() : nullptr;
    if (!easy || !multi) {
        Log(easy ? "exception" : "pStdioFile fail");
    } else {
        easy_ = easy;
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        // Keeps curl from using signals for its time-outs, which would not suit a worker thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kPieceSize));
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);  // reload, no cache
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpDown::WriteCB);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CHttpDown::ProgressCB);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // curl calls the progress function only when this option is 0.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard g(multiLock_);
            multi_ = multi;
        }
        int running = 1;
        CURLcode result = CURLE_OK;
        while (running && !stop_ && !IsStopping()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            // Waits for socket activity for at most a second; the wake-up from Stop ends the wait
            // early.
            if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        bool done = false;
        while (CURLMsg* m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE) result = m->data.result, done = true;
        {
            // Withdrawn before the cleanup below, so that Stop cannot wake a handle that is
            // already freed.
            std::lock_guard g(multiLock_);
            multi_ = nullptr;
        }
        if (done && result == CURLE_OK && !started_ && !refused_) {
            // a reply without a body: judge it by its status and length
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            Log(code != 200 ? "200" : "m_nFileLen =< 0");
        } else if (done && result != CURLE_OK && !refused_ && !stop_) {
            Log(started_ ? "read fail" : "pStdioFile fail");
        }
        // Success is judged by the byte count against the announced length; curl's own result
        // serves just for the log.
        complete = done && started_ && written_ == length_ && !stop_;
        curl_multi_remove_handle(multi, easy);
    }
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    easy_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    // Reported after the file is closed, so the callback finds it fully written on success.
    Report(1, complete ? 2 : 0);
    return 0;
}
