// Shared main of the test programs: each run gets its own data root
// (FLEETDESK_HOME) in a fresh temporary folder, removed at the end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_dir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    fdtest::TempDir home;
    ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
