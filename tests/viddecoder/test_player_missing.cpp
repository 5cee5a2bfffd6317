/*
 * Takes one decoder from initialising to release and shows which calls still succeed with 0 when
 * there is no player to forward to.
 */
#include <gtest/gtest.h>

#include "viddecoder/viddecoder.h"

// This program's folder holds no player: every forwarding export answers 1.
TEST(PlayerMissing, InitialisesAndRefusesEveryPlayerCall) {
    const VIDDEC_Decoder dec = VIDDEC_Initialize(0);
    ASSERT_NE(dec, 0u);
    EXPECT_EQ(VIDDEC_GetDecHandle(), dec);
    VIDDEC_PlayHandle h = 77;
    EXPECT_EQ(VIDDEC_OpenPlayHandle(0, &h), 1);
    // The 77 set beforehand proves that a failed open leaves the caller's handle untouched.
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(VIDDEC_OpenWriter(0, &h, "/tmp/x"), 1);
    EXPECT_EQ(VIDDEC_OpenAudioPlayer(0, &h), 1);
    EXPECT_EQ(VIDDEC_SetWaterEable(0, 1), 1);
    int32_t len = 0;
    EXPECT_EQ(VIDDEC_GetFileHeadLength(0, &len), 0);
    EXPECT_EQ(VIDDEC_SetDDrawParam(0, 1), 0);
    uint32_t tag = 0;
    EXPECT_EQ(VIDDEC_GetFrmType(0, 0x63643000, &tag), 0);
    EXPECT_EQ(tag, 0x63643030u);
    EXPECT_EQ(VIDDEC_UnInitialize(0), 0);
}
