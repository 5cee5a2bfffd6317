// The video host's posting hooks are called from the media libraries' threads while
// the session's start and end set and clear them on the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "client/video/video_host.h"

namespace {

TEST(VideoHostHooks, ACallNeverRunsAHookBeingReplaced) {
    CVideoHost& host = VideoHost();
    std::atomic<bool> stop{false};
    std::atomic<long> ran{0}, missed{0};
    // a recording's reports, as the recording library's thread sends them
    std::thread reports([&] {
        while (!stop.load()) {
            if (host.postDevicePane) {
                host.postDevicePane(0x1405u, port::WPARAM(7), port::LPARAM(0));
                ++ran;
            } else {
                ++missed;
            }
        }
    });
    // sessions start and end: each hook holds state of its own on the heap
    for (int i = 0; i < 20000; ++i) {
        auto seen = std::make_shared<std::vector<port::UINT>>(64, 0u);
        host.postDevicePane = [seen](port::UINT msg, port::WPARAM, port::LPARAM) { (*seen)[msg % 64] = msg; };
        if (i % 2) host.postDevicePane = nullptr;
    }
    host.postDevicePane = nullptr;
    stop = true;
    reports.join();
    EXPECT_GT(ran.load() + missed.load(), 0);
    EXPECT_FALSE(host.postDevicePane);
}

TEST(VideoHostHooks, WhatNoHookTookStaysTheCallers) {
    CVideoHost& host = VideoHost();
    int taken = 0;
    EXPECT_FALSE(host.postSnapshot.TryCall(static_cast<void*>(&taken)));
    host.postSnapshot = [&](void* record) { taken = *static_cast<int*>(record) + 1; };
    int record = 41;
    EXPECT_TRUE(host.postSnapshot.TryCall(static_cast<void*>(&record)));
    EXPECT_EQ(taken, 42);
    // a copy of the host (the tests' reset) copies and clears the hooks
    CVideoHost copy = host;
    host = CVideoHost{};
    EXPECT_FALSE(host.postSnapshot);
    EXPECT_TRUE(copy.postSnapshot);
}

}  // namespace
