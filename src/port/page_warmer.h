#pragma once
// Backs the pages of a large mapping a little ahead of the one thread that writes
// it front to back (a long download read straight into its place), on helper
// threads. The first write to a fresh page costs a page fault in which the kernel
// clears it; on a virtual machine whose host hands out memory lazily that costs
// about 10 ms a megabyte on one thread, and the faults of several threads run side
// by side. The helpers only ask the kernel to back the pages (the bytes stay as the
// writer leaves them), and never more than `ahead` bytes past what was written, so
// space that never gets written is never backed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fdport {

// Lowers the calling thread's priority a little, for helpers that must not take
// the processor from the thread they help.
void LowerThisThreadPriority();

class PageWarmer {
public:
    // Warms [begin, begin + length), which must stay mapped while the warmer lives,
    // in steps of whole huge pages; `threads` 0 picks a number from the machine.
    PageWarmer(uint8_t* begin, size_t length, size_t ahead, unsigned threads = 0);
    // Stops the helpers and waits for them.
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // The writer has written the first `written` bytes.
    void Advance(size_t written) {
        written_.store(written, std::memory_order_relaxed);
        if (written >= woken_ + kStep) Wake(written);
    }

    // Bytes the helpers have asked the kernel to back so far (tests).
    size_t Warmed() const { return warmed_.load(); }

    static constexpr size_t kStep = size_t(2) << 20;

private:
    void Wake(size_t written);
    void Run();

    uint8_t* const begin_;
    const size_t length_;
    const size_t ahead_;
    std::atomic<size_t> written_{0};
    std::atomic<size_t> next_{0};    // the next step a helper takes
    std::atomic<size_t> warmed_{0};
    size_t woken_ = 0;               // the writer's side: where it last woke the helpers
    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace fdport
