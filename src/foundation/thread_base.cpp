#include "foundation/thread_base.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "foundation/log_file.h"

// Shared between the object and one run of its worker.
struct CThreadBase::State {
    explicit State(CThreadBase* o, ThreadProc cb, void* u) : owner(o), callback(cb), user(u) {}

    CThreadBase* const owner;  // used only for Run() (no callback, no function)
    const ThreadProc callback;
    void* const user;
    std::function<void()> body;
    port::Event stop{true, false};      // manual reset, clear
    port::Event finished{true, false};  // set by the worker as its last step
    // set once the object holds the thread: the work may then stop its own run
    port::Event launched{true, false};
    std::atomic<uint32_t> exitCode{0};
    std::atomic<bool> abandoned{false};
};

namespace {
// The state block of the run the current thread is working for, if any.
thread_local const void* tlsState = nullptr;  // a CThreadBase::State
}  // namespace

CThreadBase::CThreadBase() : state_(std::make_shared<State>(this, nullptr, nullptr)) {}

CThreadBase::~CThreadBase() {
    if (!thread_.joinable()) return;
    if (IsOwnThread()) {
        thread_.detach();  // the worker destroys its own object: it only leaves now
        return;
    }
    if (state_->finished.IsSet()) {
        thread_.join();  // it has ended by itself and is only leaving
        return;
    }
    // The owner did not call Stop: the worker runs on with its state block.
    state_->abandoned = true;
    thread_.detach();
    fdlog::WriteModuleLog(2, "CThreadBase: object destroyed while its thread runs; thread detached");
}

int CThreadBase::Start(ThreadProc callback, void* user) {
    if (thread_.joinable()) return 0;
    return Launch(std::make_shared<State>(this, callback, user));
}

int CThreadBase::StartFunction(std::function<void()> body) {
    if (thread_.joinable() || !body) return 0;
    auto state = std::make_shared<State>(this, nullptr, nullptr);
    state->body = std::move(body);
    return Launch(std::move(state));
}

namespace {
std::atomic<int> g_failStarts{0};
}  // namespace

void CThreadBase::FailStartsForTesting(int count) { g_failStarts.store(count); }

int CThreadBase::Launch(std::shared_ptr<State> state) {
    // A fresh block per run: an abandoned worker of an earlier run keeps its own
    // stop event set, the new run starts with a clear one.
    state_ = state;
    try {
        for (int left = g_failStarts.load(); left > 0;)
            if (g_failStarts.compare_exchange_weak(left, left - 1))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        thread_ = std::thread(&CThreadBase::ThreadMain, std::move(state));
    } catch (const std::system_error&) {
        state_->body = nullptr;  // what the work held goes now
        fdlog::WriteModuleLog(2, "CThreadBase: thread could not be created");
        return 0;
    }
    state_->launched.Set();
    return 1;
}

void CThreadBase::ThreadMain(std::shared_ptr<State> state) {
    tlsState = state.get();
    // the work may ask the object about its own thread (Stop from the worker)
    state->launched.Wait(port::kInfinite);
    uint32_t code;
    if (state->callback != nullptr) {
        code = state->callback(state->user);
    } else if (state->body) {
        state->body();
        state->body = nullptr;  // what the work captured goes on this thread, now
        code = 0;
    } else {
        code = static_cast<uint32_t>(state->owner->Run());
    }
    state->exitCode = code;
    tlsState = nullptr;
    if (state->abandoned) fdlog::WriteModuleLog(2, "CThreadBase: abandoned thread ended with code %u", code);
    state->finished.Set();
}

int CThreadBase::Stop(uint32_t ms) {
    if (!thread_.joinable()) return 0;
    state_->stop.Set();
    if (IsOwnThread()) {
        thread_.detach();  // it cannot wait for itself; it ends by itself
        return 1;
    }
    if (state_->finished.Wait(ms)) {
        thread_.join();
    } else {
        state_->abandoned = true;
        thread_.detach();
        fdlog::WriteModuleLog(2, "CThreadBase: thread did not stop within %u ms; abandoned", ms);
    }
    return 1;
}

CThreadBase::State& CThreadBase::StateForCaller() const {
    // A worker asking about its own run gets the block of that run, even when the
    // object has moved on to a newer run.
    if (tlsState != nullptr && static_cast<const State*>(tlsState)->owner == this) {
        return *const_cast<State*>(static_cast<const State*>(tlsState));
    }
    return *state_;
}

void CThreadBase::SetStop() { StateForCaller().stop.Set(); }

bool CThreadBase::IsStopping() const { return StateForCaller().stop.IsSet(); }

bool CThreadBase::WaitForStop(uint32_t ms) const {
    return StateForCaller().stop.Wait(ms);
}

std::optional<uint32_t> CThreadBase::GetExitCode() const {
    if (!thread_.joinable() || !state_->finished.IsSet()) return std::nullopt;
    return state_->exitCode.load();
}

int CThreadBase::Run() { return 0; }
