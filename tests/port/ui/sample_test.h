#pragma once
// The window layer's tests run with the application and the sample dialog's template,
// and every modal script a test queued must have been used by its end.
#include <gtest/gtest.h>

#include "port/ui/testing/uitest.h"
#include "sample_dialog.h"

namespace sample {

struct SampleTest : ::testing::Test {
    void SetUp() override {
        uitest::App();
        RegisterSampleTemplate();
    }
    void TearDown() override {
        EXPECT_EQ(uitest::UnusedModalScripts(), 0);
        uitest::ClearModalScripts();
        uitest::RunPosted();
    }
};

}  // namespace sample
