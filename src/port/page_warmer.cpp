#include "port/page_warmer.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <system_error>

namespace fdport {

void LowerThisThreadPriority() {
    // On Linux the priority set for a thread id is that thread's alone.
    const id_t self = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, self, std::min(now + 5, 19));
}

PageWarmer::PageWarmer(uint8_t* begin, size_t length, size_t ahead, unsigned threads)
    : begin_(begin), length_(begin ? length : 0), ahead_(ahead) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 7u) - 1;
    if (length_ == 0) return;
    threads = unsigned(std::min<size_t>(threads, (length_ + kStep - 1) / kStep));
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer helpers, or the writer alone
        }
    }
}

PageWarmer::~PageWarmer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PageWarmer::Wake(size_t written) {
    woken_ = written;
    // the helpers test the written count under the lock: taking it orders the store
    // above before their test, so none sleeps through this call
    { std::lock_guard lock(mu_); }
    wake_.notify_all();
}

void PageWarmer::Run() {
    LowerThisThreadPriority();
    for (;;) {
        const size_t at = next_.fetch_add(kStep, std::memory_order_relaxed);
        if (at >= length_) return;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stop_ || at < written_.load(std::memory_order_relaxed) + ahead_; });
            if (stop_) return;
        }
        const size_t bytes = std::min(kStep, length_ - at);
        // Backs the pages for writing without touching their bytes, so the writer may
        // be writing the same pages meanwhile. A kernel that cannot do it says so at
        // once: the writer then backs them itself, as without helpers.
        if (madvise(begin_ + at, bytes, MADV_POPULATE_WRITE) != 0) return;
        warmed_.fetch_add(bytes, std::memory_order_relaxed);
    }
}

}  // namespace fdport
