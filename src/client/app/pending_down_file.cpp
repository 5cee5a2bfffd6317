/*
 * Keeps one process-wide factory behind a mutex; creation copies it under the lock and calls the
 * copy outside, so a factory may replace itself.
 */
#include "pending_down_file.h"

#include <mutex>

namespace {
std::mutex g_mu;
DownFileFactory& Factory() {
    static DownFileFactory f;
    return f;
}
}  // namespace

void SetDownFileFactory(DownFileFactory factory) {
    std::lock_guard lock(g_mu);
    Factory() = std::move(factory);
}

std::unique_ptr<IDownFile> CreateDownFile(int sourceType) {
    DownFileFactory f;
    {
        std::lock_guard lock(g_mu);
        f = Factory();
    }
    return f ? f(sourceType) : nullptr;
}
